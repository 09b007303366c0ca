#include "fileaccess/HostFileSystem.h"

#include "fileaccess/HostErrors.h"
#include "fileaccess/HostFiles.h"
#include "fileaccess/HostNames.h"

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

// The temporary file could not be made. Its name is new and its folder was
// there, so ENOENT means a folder that takes no new files (like /proc).
FileError temporaryFailure(int err, const QByteArray &tempPath)
{
    if (err == ENOENT && isFolder(parentOf(tempPath)))
        return FileError::BadFileMode;
    return hostFailure(err, tempPath);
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

FileError writeNewFile(const QByteArray &path, std::unique_ptr<OpenFile> &file)
{
    if (!isFolder(parentOf(path)))
        return hostFailure(ENOENT, path);
    removeLeftovers(path);
    QByteArray temp;
    UniqueFd tfd = createTemporary(path, temp);
    if (!tfd.isValid())
        return temporaryFailure(errno, temp);
    ::fchmod(tfd.get(), 0666 & ~currentUmask());
    file = std::make_unique<ReplacementFile>(std::move(tfd), temp, path);
    return FileError::None;
}

// Picks the way an existing regular file is written: replaced, or in place
// when it cannot be replaced but may be written. That the file could be
// opened for writing shows that it may be written.
FileError writeExistingFile(const QByteArray &path, const struct stat &st,
                            std::unique_ptr<OpenFile> &file)
{
    if (renameRefusedBySticky(path, st))
        return writeInPlace(path, file);

    removeLeftovers(path);
    QByteArray temp;
    UniqueFd tfd = createTemporary(path, temp);
    if (!tfd.isValid()) {
        const int err = errno;
        // The folder takes no new file, but the file itself may be written.
        if (err == EACCES || err == EPERM)
            return writeInPlace(path, file);
        return temporaryFailure(err, temp);
    }

    // The replacement looks like the file it replaces. Changing the owner
    // needs privileges we may not have; the permissions are set after it,
    // since a change of owner clears the set-id bits.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        (void)::fchown(tfd.get(), st.st_uid, st.st_gid);
    ::fchmod(tfd.get(), st.st_mode & 07777);
    file = std::make_unique<ReplacementFile>(std::move(tfd), temp, path);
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
        return errno == ENOENT ? writeNewFile(path, file) : hostFailure(errno, path);

    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (!S_ISREG(st.st_mode)) {
        // A device or FIFO is written as it is; replacing it would destroy it.
        file = std::make_unique<DirectFile>(std::move(fd), waiting);
        return FileError::None;
    }
    fd.close();
    return writeExistingFile(path, st, file);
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
    file = std::make_unique<ReadFile>(std::move(fd), waiting);
    return FileError::None;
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
    exists = false;
    if (hasNul(name))
        return FileError::BadFileName;
    const QByteArray path = hostPath(name);
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileError::None;
        return fileErrorForErrno(errno);
    }
    exists = S_ISREG(st.st_mode);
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
