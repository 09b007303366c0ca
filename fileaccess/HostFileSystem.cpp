#include "fileaccess/HostFileSystem.h"

#include "fileaccess/HostErrors.h"
#include "fileaccess/HostFiles.h"
#include "fileaccess/HostNames.h"
#include "fileaccess/HostPlace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace hitvane {

namespace {

// The mode a temporary file is created with: a new file gets what the umask
// or the folder's default ACL make of 0666, as any new file does; the
// replacement of a file is its owner's alone until it looks like the old
// file.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kReplacementMode = 0600;

constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// In a folder with the sticky bit (like /tmp) only the owner of a file or of
// the folder (or root) may rename over it: a replacement would fail at close.
bool renameRefusedBySticky(const HostPlace &place, const struct stat &file)
{
    struct stat dir;
    const uid_t me = ::geteuid();
    return me != 0 && ::fstat(place.folder.get(), &dir) == 0 && (dir.st_mode & S_ISVTX)
        && file.st_uid != me && dir.st_uid != me;
}

// The temporary file for a file in place could not be made. Its name was
// new, so ENOENT means a folder that takes no new files (like /proc), unless
// the folder itself is gone.
FileError temporaryFailure(int err, const HostPlace &place)
{
    struct stat dir;
    if (err == ENOENT)
        return ::fstat(place.folder.get(), &dir) == 0 && dir.st_nlink > 0 ? FileError::BadFileMode
                                                                          : FileError::PathNotFound;
    return fileErrorForErrno(err);
}

// Writes a regular file in place (see HostFiles.h). It is opened again
// for reading as well: the old bytes are read back to be put back on failure,
// so a file that may be written but not read is refused.
FileError writeInPlace(const HostPlace &place, std::unique_ptr<OpenFile> &file)
{
    UniqueFd fd(::openat(place.folder.get(), place.name.constData(), O_RDWR | kOpenFlags | place.noFollow()));
    if (!fd.isValid())
        return fileErrorForErrno(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (!S_ISREG(st.st_mode)) // replaced by something else since the first look
        return FileError::BadFileMode;
    file = std::make_unique<InPlaceFile>(std::move(fd));
    return FileError::None;
}

// The replacement looks like the file it replaces. Changing the owner needs
// privileges we may not have; the permissions are set after it, since a
// change of owner clears the set-id bits.
void takeLooks(int fd, const struct stat &old)
{
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
        (void)::fchown(fd, old.st_uid, old.st_gid);
    ::fchmod(fd, old.st_mode & 07777);
}

// A new file: a replacement for nothing.
FileError writeNewFile(const HostPlace &place, std::unique_ptr<OpenFile> &file)
{
    TemporaryFile temp = TemporaryFile::make(place.folder.get(), place.name, kNewFileMode);
    if (!temp.isOpen())
        return temporaryFailure(temp.makeError(), place);
    file = std::make_unique<ReplacementFile>(std::move(temp));
    return FileError::None;
}

// Writes a replacement for the regular file old. When the folder takes no
// new file but the old file may be written (it was opened for writing), or
// the temporary file's name is too long, that file is written in place.
FileError writeRegularFile(const HostPlace &place, const struct stat &old,
                           std::unique_ptr<OpenFile> &file)
{
    if (place.kernelFollows || renameRefusedBySticky(place, old))
        return writeInPlace(place, file);
    TemporaryFile temp = TemporaryFile::make(place.folder.get(), place.name, kReplacementMode);
    if (!temp.isOpen()) {
        const int err = temp.makeError();
        if (err == EACCES || err == EPERM || err == ENAMETOOLONG)
            return writeInPlace(place, file);
        return temporaryFailure(err, place);
    }
    takeLooks(temp.fd(), old);
    file = std::make_unique<ReplacementFile>(std::move(temp));
    return FileError::None;
}

FileError openForWriting(const QByteArray &path, const HostWaiting &waiting,
                         std::unique_ptr<OpenFile> &file)
{
    HostPlace place;
    if (const int err = findPlace(path, place))
        return placeFailure(err);

    UniqueFd fd(::openat(place.folder.get(), place.name.constData(), O_WRONLY | kOpenFlags | place.noFollow()));
    if (!fd.isValid())
        return errno == ENOENT ? writeNewFile(place, file) : fileErrorForErrno(errno);

    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (!S_ISREG(st.st_mode)) {
        // A device or FIFO is written as it is; replacing it would destroy it.
        file = std::make_unique<DirectFile>(std::move(fd), waiting);
        return FileError::None;
    }
    fd.close();
    return writeRegularFile(place, st, file);
}

FileError openForReading(const QByteArray &path, const HostWaiting &waiting,
                         std::unique_ptr<OpenFile> &file)
{
    UniqueFd fd = openWithoutLinks(path, O_RDONLY | kOpenFlags);
    if (!fd.isValid()) {
        HostPlace place;
        if (const int err = findPlace(path, place))
            return placeFailure(err);
        fd = UniqueFd(::openat(place.folder.get(), place.name.constData(), O_RDONLY | kOpenFlags | place.noFollow()));
        if (!fd.isValid())
            return fileErrorForErrno(errno);
    }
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
    if (path.isEmpty()) // a drive that leads nowhere
        return FileError::None;
    HostPlace place;
    int err = findPlace(path, place);
    if (err == 0 && place.kernelFollows
        && ::fstatat(place.folder.get(), place.name.constData(), &place.st, 0) == 0)
        place.found = true;
    else if (err == 0 && place.kernelFollows)
        err = errno;
    if (err == ENOENT || err == ENOTDIR)
        return FileError::None;
    if (err != 0)
        return fileErrorForErrno(err);
    exists = place.found && S_ISREG(place.st.st_mode);
    return FileError::None;
}

FileError HostFileSystem::open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file)
{
    file.reset();
    if (hasNul(name))
        return FileError::BadFileName;
    const QByteArray path = hostPath(name);
    if (path.isEmpty()) // a drive that leads nowhere
        return FileError::PathNotFound;
    return mode == ModeWrite ? openForWriting(path, m_waiting, file)
                             : openForReading(path, m_waiting, file);
}

} // namespace hitvane
