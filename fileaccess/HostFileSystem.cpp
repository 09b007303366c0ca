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

// Clears O_NONBLOCK, which was only there so that opening a FIFO or a device
// does not wait.
void makeBlocking(const UniqueFd &fd)
{
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
}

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

// Creates a temporary file next to finalPath; invalid with errno on failure.
UniqueFd createTemporary(const QByteArray &finalPath, QByteArray &tempPath)
{
    tempPath = parentOf(finalPath) + "/." + baseNameOf(finalPath).left(64) + ".tmp-XXXXXX";
    return UniqueFd(::mkostemp(tempPath.data(), O_CLOEXEC));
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

FileError writeInPlace(UniqueFd fd, std::unique_ptr<OpenFile> &file)
{
    makeBlocking(fd);
    if (::ftruncate(fd.get(), 0) != 0)
        return fileErrorForErrno(errno);
    file = HostWriteFile::direct(std::move(fd), true);
    return FileError::None;
}

FileError writeNewFile(const QByteArray &path, std::unique_ptr<OpenFile> &file)
{
    if (!isFolder(parentOf(path)))
        return hostFailure(ENOENT, path);
    QByteArray temp;
    UniqueFd tfd = createTemporary(path, temp);
    if (!tfd.isValid())
        return hostFailure(errno, temp);
    ::fchmod(tfd.get(), 0666 & ~currentUmask());
    file = HostWriteFile::replacement(std::move(tfd), temp, path);
    return FileError::None;
}

// Picks the way an existing regular file is written: replaced, or in place
// when it cannot be replaced but may be written. fd, open for writing, shows
// that the file may be written; a replacement has no more use for it.
FileError writeExistingFile(const QByteArray &path, UniqueFd fd, const struct stat &st,
                            std::unique_ptr<OpenFile> &file)
{
    if (renameRefusedBySticky(path, st))
        return writeInPlace(std::move(fd), file);

    QByteArray temp;
    UniqueFd tfd = createTemporary(path, temp);
    if (!tfd.isValid()) {
        const int err = errno;
        // The folder takes no new file, but the file itself may be written.
        if (err == EACCES || err == EPERM)
            return writeInPlace(std::move(fd), file);
        return hostFailure(err, temp);
    }

    // The replacement looks like the file it replaces. Changing the owner
    // needs privileges we may not have; the permissions are set after it,
    // since a change of owner clears the set-id bits.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        (void)::fchown(tfd.get(), st.st_uid, st.st_gid);
    ::fchmod(tfd.get(), st.st_mode & 07777);
    file = HostWriteFile::replacement(std::move(tfd), temp, path);
    return FileError::None;
}

FileError openForWriting(const QByteArray &typedPath, std::unique_ptr<OpenFile> &file)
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
        makeBlocking(fd);
        file = HostWriteFile::direct(std::move(fd), false);
        return FileError::None;
    }
    return writeExistingFile(path, std::move(fd), st, file);
}

FileError openForReading(const QByteArray &path, std::unique_ptr<OpenFile> &file)
{
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        return hostFailure(errno, path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (S_ISDIR(st.st_mode))
        return fileErrorForErrno(EISDIR);
    makeBlocking(fd);
    file = std::make_unique<HostReadFile>(std::move(fd));
    return FileError::None;
}

// A NUL would end the name early on its way into the system and so name
// another file than the one typed.
bool hasNul(const QString &name)
{
    return name.contains(QChar(0));
}

} // namespace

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
    return mode == ModeWrite ? openForWriting(path, file) : openForReading(path, file);
}

} // namespace hitvane
