// The stages of a temporary file's life, in the order TemporaryFile.h tells
// it.

#include "fileaccess/TemporaryFile.h"

#include "fileaccess/CallControl.h"
#include "fileaccess/HostErrors.h"
#include "fileaccess/HostNames.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hitvane {

namespace {

constexpr qsizetype kNameBytes = 64;
constexpr qsizetype kRandomChars = 6;

// What the names of finalPath's temporary files begin with.
QByteArray prefixFor(const QByteArray &finalPath)
{
    return "." + baseNameOf(finalPath).left(kNameBytes) + ".hitvane-";
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The writer's pid when entryName (a name in finalPath's folder) is one of
// finalPath's temporary files; 0 when it is any other name.
pid_t writerOf(const QByteArray &entryName, const QByteArray &finalPath)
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

// Whether a process of that id runs (also one of another user).
bool processRuns(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes the regular files among finalPath's temporary files whose writer
// no longer runs; this process's own and every other name stay.
void removeLeftovers(const QByteArray &finalPath)
{
    DIR *dir = ::opendir(parentOf(finalPath).constData());
    if (!dir)
        return;
    const pid_t me = ::getpid();
    while (const dirent *e = ::readdir(dir)) {
        reportProgress();
        const pid_t writer = writerOf(QByteArray(e->d_name), finalPath);
        if (writer == 0 || writer == me || processRuns(writer))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

TemporaryFile::TemporaryFile(QByteArray finalPath) : m_finalPath(std::move(finalPath)) {}

TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : m_fd(std::move(other.m_fd)), m_path(std::exchange(other.m_path, {})),
      m_finalPath(std::move(other.m_finalPath)), m_makeError(other.m_makeError)
{
}

// Made.
TemporaryFile TemporaryFile::make(const QByteArray &finalPath)
{
    removeLeftovers(finalPath);
    TemporaryFile temp(finalPath);
    QByteArray path = parentOf(finalPath) + '/' + prefixFor(finalPath)
        + QByteArray::number(::getpid()) + '-' + QByteArray(kRandomChars, 'X');
    temp.m_fd = UniqueFd(::mkostemp(path.data(), O_CLOEXEC));
    if (temp.m_fd.isValid())
        temp.m_path = path;
    else
        temp.m_makeError = errno;
    return temp;
}

// Synced.
FileError TemporaryFile::sync()
{
    return ::fsync(m_fd.get()) == 0 ? FileError::None : fileErrorForErrno(errno);
}

FileError TemporaryFile::close()
{
    return fileErrorForErrno(m_fd.close());
}

// Renamed into place, unless the call was given up: then it is removed.
FileError TemporaryFile::renameIntoPlace()
{
    if (!claimEffect())
        return FileError::Abandoned;
    if (::rename(m_path.constData(), m_finalPath.constData()) != 0)
        return hostFailure(errno, m_finalPath);
    m_path.clear(); // the final file now: nothing left to remove
    // Make the rename itself durable; a folder that cannot be synced still
    // holds the whole file.
    const QByteArray folderPath = parentOf(m_finalPath);
    const UniqueFd folder(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isValid())
        ::fsync(folder.get());
    return FileError::None;
}

// Or removed.
void TemporaryFile::remove()
{
    m_fd.close();
    if (m_path.isEmpty())
        return;
    ::unlink(m_path.constData());
    m_path.clear();
}

} // namespace hitvane
