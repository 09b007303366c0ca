#include "fileaccess/HostFileSystem.h"

#include "fileaccess/HostErrors.h"
#include "fileaccess/HostFiles.h"
#include "fileaccess/HostIo.h"
#include "fileaccess/HostNames.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace hitvane {

namespace {

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Follows symbolic links to what they finally name (which need not exist).
int followLinks(QByteArray &path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 256) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return errno;
        if (n >= target.size())
            continue; // the link changed under us; look again
        target.truncate(n);
        path = target.startsWith('/') ? target : parentOf(path) + '/' + target;
    }
    return ELOOP;
}

// The temporary file for path could not be made. Its name was new, so
// ENOENT in a folder that is there means a folder that takes no new files
// (like /proc); where the folder is missing, the path is.
FileError temporaryFailure(int err, const QByteArray &path)
{
    if (err == ENOENT && isFolder(parentOf(path)))
        return FileError::BadFileMode;
    return hostFailure(err, path);
}

// In a folder with the sticky bit (like /tmp) only the owner of a file or of
// the folder may rename over it: a replacement would fail at close.
bool renameRefusedBySticky(const QByteArray &path, const struct stat &file)
{
    struct stat folder;
    const uid_t me = ::geteuid();
    return me != 0 && ::stat(parentOf(path).constData(), &folder) == 0
        && (folder.st_mode & S_ISVTX) && file.st_uid != me && folder.st_uid != me;
}

// Writes a regular file in place (see HostFiles.h). It is opened again
// for reading as well: the old bytes are read back to be put back on failure,
// so a file that may be written but not read is refused.
FileError writeInPlace(const QByteArray &path, std::unique_ptr<OpenFile> &file)
{
    UniqueFd fd(::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.isValid())
        return hostFailure(errno, path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (!S_ISREG(st.st_mode)) // replaced by something else since the first look
        return FileError::BadFileMode;
    file = std::make_unique<InPlaceFile>(std::move(fd));
    return FileError::None;
}

// The replacement looks like the file it replaces (old), or like any new
// file. Changing the owner needs privileges we may not have; the permissions
// are set after it, since a change of owner clears the set-id bits.
void takeLooks(int fd, const struct stat *old)
{
    if (!old) {
        ::fchmod(fd, 0666 & ~currentUmask());
        return;
    }
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
        (void)::fchown(fd, old->st_uid, old->st_gid);
    ::fchmod(fd, old->st_mode & 07777);
}

// Writes a replacement for path; old is the file it replaces, nullptr for a
// new file. When the folder takes no new file but the old file may be
// written (it was opened for writing), that file is written in place.
FileError writeReplacement(const QByteArray &path, const struct stat *old,
                           std::unique_ptr<OpenFile> &file)
{
    TemporaryFile temp = TemporaryFile::make(path);
    if (!temp.isOpen()) {
        const int err = temp.makeError();
        if (old && (err == EACCES || err == EPERM))
            return writeInPlace(path, file);
        return temporaryFailure(err, path);
    }
    takeLooks(temp.fd(), old);
    file = std::make_unique<ReplacementFile>(std::move(temp));
    return FileError::None;
}

FileError openForWriting(const QByteArray &typedPath, const HostWaiting &waiting,
                         std::unique_ptr<OpenFile> &file)
{
    QByteArray path = typedPath;
    if (const int err = followLinks(path))
        return hostFailure(err, path);

    UniqueFd fd(::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.isValid())
        return errno == ENOENT ? writeReplacement(path, nullptr, file) : hostFailure(errno, path);

    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (!S_ISREG(st.st_mode)) {
        // A device or FIFO is written as it is; replacing it would destroy it.
        file = std::make_unique<DirectFile>(std::move(fd), waiting);
        return FileError::None;
    }
    fd.close();
    if (renameRefusedBySticky(path, st))
        return writeInPlace(path, file);
    return writeReplacement(path, &st, file);
}

FileError openForReading(const QByteArray &path, const HostWaiting &waiting,
                         std::unique_ptr<OpenFile> &file)
{
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        return hostFailure(errno, path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (S_ISDIR(st.st_mode))
        return fileErrorForErrno(EISDIR);
    file = std::make_unique<ReadFile>(std::move(fd), st, waiting);
    return FileError::None;
}

// Hashes the first hashBytes bytes of the regular file open as fd into
// identity; a read that fails leaves it without a hash.
void hashStart(int fd, qint64 hashBytes, FileIdentity &identity)
{
    IdentityHash hash;
    QByteArray block;
    while (hash.bytes() < hashBytes) {
        const qint64 want = std::min<qint64>(hashBytes - hash.bytes(), kHostBlockSize);
        if (readAt(fd, hash.bytes(), want, block) != FileError::None)
            return;
        if (block.isEmpty())
            break; // shorter than that now: the size tells
        hash.add(block);
    }
    identity.hashedBytes = hash.bytes();
    identity.hash = hash.result();
}

// A NUL would end the name early on its way into the system and so name
// another file than the one typed.
bool hasNul(const QString &name)
{
    return name.contains(QChar(0));
}

} // namespace

HostFileSystem::HostFileSystem(HostWaiting waiting) : m_waiting(std::move(waiting)) {}

QByteArray HostFileSystem::hostPath(const QString &name) const
{
    HostNameLookup lookup;
    return resolveHostName(name, currentDirectory(), lookup);
}

FileError HostFileSystem::exists(const QString &name, bool &exists)
{
    FileIdentity identity;
    const FileError err = identify(name, FileIdentity::kNotHashed, identity);
    exists = identity.exists && identity.regular;
    return err;
}

FileError HostFileSystem::identify(const QString &name, qint64 hashBytes, FileIdentity &identity)
{
    identity = FileIdentity{};
    if (hasNul(name))
        return FileError::BadFileName;
    const QByteArray path = hostPath(name);
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileError::None;
        return fileErrorForErrno(errno);
    }
    identity = identityOf(st);
    // Only a regular file is opened: opening a device can do things (a tape
    // rewinds), and a FIFO is read by whoever holds it.
    if (!identity.regular || hashBytes == FileIdentity::kNotHashed)
        return FileError::None;
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        return FileError::None; // may not be read: no hash
    // What was opened is what counts, should the name have changed since.
    if (::fstat(fd.get(), &st) != 0)
        return FileError::None;
    identity = identityOf(st);
    if (identity.regular)
        hashStart(fd.get(), hashBytes, identity);
    return FileError::None;
}

FileError HostFileSystem::open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file)
{
    file.reset();
    if (hasNul(name))
        return FileError::BadFileName;
    const QByteArray path = hostPath(name);
    return mode == ModeWrite ? openForWriting(path, m_waiting, file)
                             : openForReading(path, m_waiting, file);
}

} // namespace hitvane
