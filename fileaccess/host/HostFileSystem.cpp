#include "fileaccess/host/HostFileSystem.h"

#include "fileaccess/host/HostErrors.h"
#include "fileaccess/host/HostFiles.h"
#include "fileaccess/host/HostIo.h"
#include "fileaccess/host/HostNames.h"
#include "fileaccess/host/ResolvedPath.h"
#include "fileaccess/host/RewriteJournal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace hitvane {

namespace {

// The mode a temporary file is created with: a new file gets what the umask
// or the folder's default ACL make of 0666, as any new file does; the
// replacement of a file is its owner's alone until it has the old file's
// metadata.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kReplacementMode = 0600;

constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// Whether the file open as fd is mounted on its name (a file bound over
// another, as containers do with their configuration): the name cannot be
// renamed over (EBUSY).
bool isMountPoint(int fd, int folder, const struct stat &file, const struct stat &dir)
{
    if (file.st_dev != dir.st_dev)
        return true;
    struct statx fx, dx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &fx) != 0)
        return false;
    if ((fx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (fx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return true;
    return (fx.stx_mask & STATX_MNT_ID) && ::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &dx) == 0
        && (dx.stx_mask & STATX_MNT_ID) && dx.stx_mnt_id != fx.stx_mnt_id;
}

// In a folder with the sticky bit (like /tmp) only the owner of a file or of
// the folder (or root) may rename over it.
bool renameRefusedBySticky(const struct stat &file, const struct stat &dir)
{
    const uid_t me = ::geteuid();
    return me != 0 && (dir.st_mode & S_ISVTX) && file.st_uid != me && dir.st_uid != me;
}

// Whether the regular file open as fd must be written in place whatever
// happens to its metadata (HostFiles.h says why each).
bool staysInPlace(const ResolvedPath &place, int fd, const struct stat &file)
{
    struct stat dir;
    if (file.st_nlink > 1 || ::fstat(place.folder.get(), &dir) != 0)
        return true;
    return isMountPoint(fd, place.folder.get(), file, dir) || renameRefusedBySticky(file, dir)
        || folderKeepsItsNames(place.folder.get());
}

// The temporary file could not be made. Its name was new, so ENOENT means a
// folder that takes no new files (like /proc), unless the folder itself is
// gone.
FileError temporaryFailure(int err, const ResolvedPath &place)
{
    struct stat dir;
    if (err == ENOENT)
        return ::fstat(place.folder.get(), &dir) == 0 && dir.st_nlink > 0 ? FileError::BadFileMode
                                                                          : FileError::PathNotFound;
    return fileErrorForErrno(err);
}

// A temporary file that cannot be made by the file's name for these reasons
// leaves the file written in place.
bool inPlaceInstead(int makeError)
{
    return makeError == EACCES || makeError == EPERM || makeError == ENAMETOOLONG;
}

// Writes a regular file in place (see HostFiles.h). It is opened again
// for reading as well (openToRewrite).
FileError writeInPlace(const ResolvedPath &place, const QByteArray &dataHome, std::unique_ptr<OpenFile> &file)
{
    UniqueFd fd;
    if (const FileError err = openToRewrite(place.folder.get(), place.name, place.noFollow(), fd);
        err != FileError::None)
        return err;
    file = place.kernelFollows ? std::make_unique<InPlaceFile>(std::move(fd))
                               : std::make_unique<InPlaceFile>(std::move(fd), place.folder.get(), place.name, dataHome);
    return FileError::None;
}

// Makes a new file by its own name and writes it in place. The file is
// there from now on: the call claims its effect (CallControl.h), and a
// caller who gave the call up first gets none.
FileError createInPlace(const ResolvedPath &place, const QByteArray &dataHome, std::unique_ptr<OpenFile> &file,
                        CallControl &control)
{
    if (!control.claim())
        return FileError::Abandoned;
    UniqueFd fd(::openat(place.folder.get(), place.name.constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, kNewFileMode));
    if (!fd.isValid())
        return errno == EEXIST ? FileError::Changed : fileErrorForErrno(errno);
    file = std::make_unique<InPlaceFile>(std::move(fd), place.folder.get(), place.name, dataHome, true);
    return FileError::None;
}

// A new file: a replacement for nothing.
FileError writeNewFile(const ResolvedPath &place, const QByteArray &dataHome, std::unique_ptr<OpenFile> &file,
                       CallControl &control)
{
    if (folderKeepsItsNames(place.folder.get()))
        return createInPlace(place, dataHome, file, control);
    TemporaryFile temp = TemporaryFile::make(place.folder.get(), place.name, kNewFileMode, control);
    if (!temp.isOpen()) {
        if (temp.makeError() == ENAMETOOLONG)
            return createInPlace(place, dataHome, file, control);
        return temporaryFailure(temp.makeError(), place);
    }
    file = std::make_unique<ReplacementFile>(std::move(temp), dataHome, std::nullopt);
    return FileError::None;
}

// The regular file open as old (for writing): replaced when the replacement
// can be the same file in all but its bytes, else written in place.
FileError writeRegularFile(const ResolvedPath &place, const QByteArray &dataHome, const UniqueFd &old,
                           const struct stat &st, std::unique_ptr<OpenFile> &file, CallControl &control)
{
    FileMetadata metadata;
    if (place.kernelFollows || staysInPlace(place, old.get(), st) || !metadata.read(old.get(), st, control))
        return writeInPlace(place, dataHome, file);
    TemporaryFile temp = TemporaryFile::make(place.folder.get(), place.name, kReplacementMode, control);
    if (!temp.isOpen()) {
        if (inPlaceInstead(temp.makeError()))
            return writeInPlace(place, dataHome, file);
        return temporaryFailure(temp.makeError(), place);
    }
    if (!metadata.giveTo(temp.fd(), control)) {
        temp.remove();
        return writeInPlace(place, dataHome, file);
    }
    file = std::make_unique<ReplacementFile>(std::move(temp), dataHome, std::move(metadata), st);
    return FileError::None;
}

FileError openForWriting(const QByteArray &path, std::unique_ptr<OpenFile> &file, CallControl &control)
{
    ResolvedPath place;
    if (const int err = resolvePath(path, place, control))
        return placeFailure(err);
    // Where a rewrite in place keeps its journal when the file's folder
    // takes none.
    const QByteArray dataHome = DriveMap::forThisUser().drivesFolder;

    UniqueFd fd(::openat(place.folder.get(), place.name.constData(), O_WRONLY | kOpenFlags | place.noFollow()));
    if (!fd.isValid())
        return errno == ENOENT ? writeNewFile(place, dataHome, file, control) : fileErrorForErrno(errno);

    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (!S_ISREG(st.st_mode)) {
        // A device or FIFO is written as it is; replacing it would destroy it.
        file = std::make_unique<DirectFile>(std::move(fd));
        return FileError::None;
    }
    return writeRegularFile(place, dataHome, fd, st, file, control);
}

FileError openForReading(const QByteArray &path, std::unique_ptr<OpenFile> &file, CallControl &control)
{
    UniqueFd fd = openWithoutLinks(path, O_RDONLY | kOpenFlags, control);
    if (!fd.isValid()) {
        ResolvedPath place;
        if (const int err = resolvePath(path, place, control))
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
    file = std::make_unique<ReadFile>(std::move(fd), st);
    return FileError::None;
}

// The device of the nearest folder on path that exists (0 when none can be
// looked at): the file system a name that leads to nothing lies on. Only
// looked at, never opened, so the links on the way are simply followed.
quint64 deviceOfNearestFolder(QByteArray path)
{
    for (;;) {
        const qsizetype slash = path.lastIndexOf('/');
        path = slash > 0 ? path.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
        struct stat st;
        if (::stat(path.constData(), &st) == 0)
            return quint64(st.st_dev);
        if (path == "/" || path == ".")
            return 0;
    }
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
    return resolveHostName(name, folderForNamesWithoutOne(), lookup);
}

FileError HostFileSystem::resolve(const QString &name, QByteArray &path, CallControl &control) const
{
    if (hasNul(name))
        return FileError::BadFileName;
    HostNameLookup lookup(control);
    path = resolveHostName(name, folderForNamesWithoutOne(), lookup);
    // Longer than the system takes a path (ENAMETOOLONG): the walk could
    // still find its way a folder at a time, but the names on the way could
    // not be looked up, so the name is refused as the system refuses it.
    if (path.size() >= PATH_MAX)
        return FileError::BadFileName;
    return fileErrorForErrno(lookup.resourceFailure());
}

FileError HostFileSystem::findFile(const QString &name, bool &exists, CallControl &control)
{
    FileIdentity identity;
    const FileError err = identify(name, FileIdentity::kNotHashed, identity, control);
    exists = identity.exists && identity.regular;
    return err;
}

FileError HostFileSystem::identifyFile(const QString &name, qint64 hashBytes, FileIdentity &identity,
                                       CallControl &control)
{
    identity = FileIdentity{};
    QByteArray path;
    if (const FileError err = resolve(name, path, control); err != FileError::None)
        return err;
    if (path.isEmpty()) // a drive or a folder that leads nowhere
        return FileError::None;
    // Found as every other call finds it: through its folder, held open, with
    // links followed by the program's rule.
    ResolvedPath place;
    int err = resolvePath(path, place, control);
    if (err == 0 && place.kernelFollows
        && ::fstatat(place.folder.get(), place.name.constData(), &place.st, 0) == 0)
        place.found = true;
    else if (err == 0 && place.kernelFollows)
        err = errno;
    if (err == ENOENT || err == ENOTDIR) {
        identity.device = deviceOfNearestFolder(path);
        return FileError::None;
    }
    if (err != 0)
        return fileErrorForErrno(err);
    if (!place.found) {
        struct stat folder;
        if (::fstat(place.folder.get(), &folder) == 0)
            identity.device = quint64(folder.st_dev);
        return FileError::None;
    }
    identity = identityOf(place.st);
    // Only a regular file is opened: opening a device can do things (a tape
    // rewinds), and a FIFO is read by whoever holds it.
    if (!identity.regular || hashBytes == FileIdentity::kNotHashed)
        return FileError::None;
    const UniqueFd fd(::openat(place.folder.get(), place.name.constData(),
                               O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | place.noFollow()));
    if (!fd.isValid())
        return FileError::None; // may not be read: no hash
    // What was opened is what counts, should the name have changed since.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return FileError::None;
    identity = identityOf(st);
    // A file that cannot be read has no hash; a call given up while it
    // hashed is no identity at all.
    if (identity.regular && hashStart(fd.get(), hashBytes, identity, control) == FileError::Abandoned)
        return FileError::Abandoned;
    return FileError::None;
}

FileError HostFileSystem::recoverSave(const QString &name, CutShortSave &found,
                                      CallControl &control)
{
    found = CutShortSave::None;
    QByteArray path;
    if (const FileError err = resolve(name, path, control); err != FileError::None || path.isEmpty())
        return err;
    ResolvedPath place;
    if (resolvePath(path, place, control) != 0 || place.kernelFollows)
        return FileError::None; // the open that follows tells why
    return recoverRewrites(place.folder.get(), place.name, DriveMap::forThisUser().drivesFolder, found,
                           control);
}

FileError HostFileSystem::openFile(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file,
                                   CallControl &control)
{
    file.reset();
    QByteArray path;
    if (const FileError err = resolve(name, path, control); err != FileError::None)
        return err;
    if (path.isEmpty()) // a drive or a folder that leads nowhere
        return FileError::PathNotFound;
    return mode == ModeWrite ? openForWriting(path, file, control) : openForReading(path, file, control);
}

} // namespace hitvane
