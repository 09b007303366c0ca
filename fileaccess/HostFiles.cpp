#include "fileaccess/HostFiles.h"

#include "fileaccess/HostErrors.h"
#include "fileaccess/HostIo.h"
#include "fileaccess/HostNames.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hitvane {

namespace {

FileError errnoUnless(bool ok)
{
    return ok ? FileError::None : fileErrorForErrno(errno);
}

// Rewrites a regular file in place with bytes, or leaves its old bytes and
// length as they were (as far as the disk lets them be put back).
FileError rewriteInPlace(int fd, const QByteArray &bytes)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fileErrorForErrno(errno);
    const qint64 oldSize = st.st_size;
    const qint64 newSize = bytes.size();

    // The old bytes that the new ones cover; those after them stay where
    // they are until the last step.
    QByteArray old;
    if (const FileError err = readAt(fd, 0, std::min(oldSize, newSize), old); err != FileError::None)
        return err;
    // Room for the new length before anything changes. A file system
    // without fallocate is written all the same and put back on failure.
    const bool grows = newSize > oldSize;
    if (grows && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(newSize)) != 0 && errno != EOPNOTSUPP
        && errno != ENOSYS)
        return fileErrorForErrno(errno);

    FileError err = writeAt(fd, 0, bytes);
    if (err == FileError::None)
        err = errnoUnless(::ftruncate(fd, off_t(newSize)) == 0);
    if (err == FileError::None)
        err = errnoUnless(::fsync(fd) == 0);
    if (err != FileError::None) {
        (void)writeAt(fd, 0, old);
        (void)::ftruncate(fd, off_t(oldSize));
        if (grows) // give back the room taken past the old end
            (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(oldSize),
                              off_t(newSize - oldSize));
        (void)::fsync(fd);
    }
    return err;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

HostReadFile::HostReadFile(UniqueFd fd, HostWaiting waiting)
    : m_fd(std::move(fd)), m_waiting(std::move(waiting))
{
}

FileError HostReadFile::read(QByteArray &bytes, qsizetype maxBytes)
{
    bytes.clear();
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    if (!fill())
        return m_error != FileError::None ? m_error : FileError::PastEnd;
    const qsizetype n = std::min(m_buffer.size() - m_pos, std::max<qsizetype>(maxBytes, 1));
    bytes = m_buffer.mid(m_pos, n);
    m_pos += n;
    return FileError::None;
}

FileError HostReadFile::close()
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    return fileErrorForErrno(m_fd.close());
}

// Makes at least one unread byte available; false at the end or after a read
// failure (kept in m_error).
bool HostReadFile::fill()
{
    if (m_pos < m_buffer.size())
        return true;
    if (!m_fd.isValid() || m_ended)
        return false;
    m_pos = 0;
    m_error = readSome(m_fd.get(), m_buffer, kHostBlockSize, m_waiting);
    m_ended = m_buffer.isEmpty();
    return !m_ended;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

HostWriteFile::HostWriteFile(Way way, UniqueFd fd, QByteArray tempPath, QByteArray finalPath,
                             HostWaiting waiting)
    : m_way(way), m_fd(std::move(fd)), m_tempPath(std::move(tempPath)),
      m_finalPath(std::move(finalPath)), m_waiting(std::move(waiting))
{
}

std::unique_ptr<HostWriteFile> HostWriteFile::replacement(UniqueFd fd, QByteArray tempPath,
                                                          QByteArray finalPath)
{
    return std::unique_ptr<HostWriteFile>(new HostWriteFile(
        Way::Replacement, std::move(fd), std::move(tempPath), std::move(finalPath), {}));
}

std::unique_ptr<HostWriteFile> HostWriteFile::inPlace(UniqueFd fd)
{
    return std::unique_ptr<HostWriteFile>(new HostWriteFile(Way::InPlace, std::move(fd), {}, {}, {}));
}

std::unique_ptr<HostWriteFile> HostWriteFile::direct(UniqueFd fd, HostWaiting waiting)
{
    return std::unique_ptr<HostWriteFile>(
        new HostWriteFile(Way::Direct, std::move(fd), {}, {}, std::move(waiting)));
}

HostWriteFile::~HostWriteFile()
{
    cancelWriting();
}

FileError HostWriteFile::write(const QByteArray &bytes)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    if (m_error == FileError::None) {
        m_buffer.append(bytes);
        // In place, nothing is written before close(): the old file stays
        // whole until the whole new content is known.
        if (m_way != Way::InPlace && m_buffer.size() >= kHostBlockSize)
            flush();
    }
    return m_error;
}

FileError HostWriteFile::commit()
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    if (m_way == Way::InPlace) {
        if (m_error == FileError::None)
            remember(rewriteInPlace(m_fd.get(), m_buffer));
        m_buffer.clear();
    } else {
        flush();
    }
    if (m_error == FileError::None && m_way == Way::Replacement && ::fsync(m_fd.get()) != 0)
        remember(fileErrorForErrno(errno));
    remember(fileErrorForErrno(m_fd.close()));
    if (m_way == Way::Replacement && m_error == FileError::None
        && ::rename(m_tempPath.constData(), m_finalPath.constData()) != 0)
        remember(hostFailure(errno, m_finalPath));
    if (m_error != FileError::None) {
        cancelWriting();
        return m_error;
    }
    if (m_way == Way::Replacement) {
        m_tempPath.clear(); // in place now: nothing left to remove
        // Make the rename itself durable; a folder that cannot be synced
        // still holds the whole file.
        const UniqueFd folder(
            ::open(parentOf(m_finalPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.isValid())
            ::fsync(folder.get());
    }
    return FileError::None;
}

void HostWriteFile::cancelWriting()
{
    m_fd.close();
    m_buffer.clear();
    if (!m_tempPath.isEmpty()) {
        ::unlink(m_tempPath.constData());
        m_tempPath.clear();
    }
}

void HostWriteFile::flush()
{
    if (m_error == FileError::None)
        remember(writeAll(m_fd.get(), m_buffer, m_waiting));
    m_buffer.clear();
}

void HostWriteFile::remember(FileError error)
{
    if (m_error == FileError::None)
        m_error = error;
}

// ---------------------------------------------------------------------------
// Temporary files
// ---------------------------------------------------------------------------

namespace {

constexpr qsizetype kNameBytes = 64;
constexpr qsizetype kRandomChars = 6;

QByteArray prefixFor(const QByteArray &finalPath)
{
    return "." + baseNameOf(finalPath).left(kNameBytes) + ".hitvane-";
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

UniqueFd createTemporary(const QByteArray &finalPath, QByteArray &tempPath)
{
    tempPath = parentOf(finalPath) + '/' + prefixFor(finalPath) + QByteArray::number(::getpid())
        + '-' + QByteArray(kRandomChars, 'X');
    return UniqueFd(::mkostemp(tempPath.data(), O_CLOEXEC));
}

pid_t temporaryWriter(const QByteArray &entryName, const QByteArray &finalPath)
{
    const QByteArray prefix = prefixFor(finalPath);
    if (!entryName.startsWith(prefix))
        return 0;
    // "<pid>-XXXXXX": a pid without leading zeros, a dash, six random characters.
    const QByteArray rest = entryName.mid(prefix.size());
    const qsizetype dash = rest.size() - kRandomChars - 1;
    if (dash < 1 || dash > 10 || rest[dash] != '-' || rest[0] == '0')
        return 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (i < dash ? !(c >= '0' && c <= '9') : i > dash && !isAlnum(c))
            return 0;
    }
    const qint64 pid = rest.left(dash).toLongLong();
    return pid > 0 && pid <= 0x7fffffff ? pid_t(pid) : 0;
}

bool processRuns(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

void removeLeftovers(const QByteArray &finalPath, bool (*runs)(pid_t))
{
    const QByteArray folder = parentOf(finalPath);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const pid_t me = ::getpid();
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        const pid_t writer = temporaryWriter(name, finalPath);
        if (writer == 0 || writer == me || runs(writer))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace hitvane
