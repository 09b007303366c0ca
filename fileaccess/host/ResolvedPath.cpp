#include "fileaccess/host/ResolvedPath.h"

#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace hitvane {

namespace {

constexpr int kMaxLinks = 40; // as the kernel allows

// The parts of a path, without the empty ones and ".".
QList<QByteArray> partsOf(const QByteArray &path)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    return parts;
}

// Each call below that asks the file system is a step of the walk: once it
// returned, the walk has moved (CallControl.h), however it answered.
UniqueFd openFolder(int at, const char *name, CallControl &control)
{
    UniqueFd fd(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    control.progressed();
    return fd;
}

// The rule of fs.protected_symlinks=1 for a link in folder.
bool mayFollow(int folder, const struct stat &link)
{
    if (link.st_uid == ::geteuid())
        return true;
    struct stat dir;
    if (::fstat(folder, &dir) != 0)
        return false;
    if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return dir.st_uid == link.st_uid;
}

bool onProc(int fd)
{
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// What the link open as fd (O_PATH) says; 0 or an errno.
int readLink(int fd, const struct stat &st, QByteArray &target, CallControl &control)
{
    target.resize(st.st_size > 0 ? st.st_size + 1 : 256);
    for (;;) {
        const ssize_t n = ::readlinkat(fd, "", target.data(), size_t(target.size()));
        control.progressed();
        if (n < 0)
            return errno;
        if (n < target.size()) {
            target.truncate(n);
            return target.isEmpty() ? ENOENT : 0; // as the kernel has it
        }
        target.resize(target.size() * 2);
    }
}

} // namespace

int ResolvedPath::noFollow() const
{
    return kernelFollows ? 0 : O_NOFOLLOW;
}

UniqueFd openWithoutLinks(const QByteArray &path, int flags, CallControl &control)
{
    open_how how{};
    how.flags = unsigned(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    UniqueFd fd(int(::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how)));
    control.progressed();
    return fd;
}

int resolvePath(const QByteArray &path, ResolvedPath &place, CallControl &control)
{
    // The usual path has no link on the way to its folder: the kernel finds
    // that folder in one call, refusing any link (ELOOP), and the walk below
    // takes only the last part. Any link on the way, a kernel without
    // openat2 (ENOSYS) or a sandbox that forbids it (EPERM) leave the whole
    // path to the walk.
    UniqueFd folder;
    QList<QByteArray> rest;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray lastPart = path.mid(slash + 1);
    if (slash >= 0 && !lastPart.isEmpty() && lastPart != "." && lastPart != "..") {
        folder = openWithoutLinks(slash == 0 ? QByteArray("/") : path.left(slash),
                                  O_PATH | O_DIRECTORY | O_CLOEXEC, control);
        if (folder.isValid())
            rest.append(lastPart);
        else if (errno == ENOENT || errno == ENOTDIR || errno == EACCES)
            return errno;
    }
    if (!folder.isValid()) {
        folder = openFolder(AT_FDCWD, path.startsWith('/') ? "/" : ".", control);
        if (!folder.isValid())
            return errno;
        rest = partsOf(path);
        if (rest.isEmpty())
            rest.append(".");
    }

    int links = 0;
    while (!rest.isEmpty()) {
        const QByteArray name = rest.takeFirst();
        const bool last = rest.isEmpty();
        auto found = [&](bool there, bool kernelFollows) {
            place.folder = std::move(folder);
            place.name = name;
            place.kernelFollows = kernelFollows;
            place.found = there;
            return 0;
        };
        struct stat st;
        if (last) {
            const int statted = ::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW);
            control.progressed();
            if (statted != 0)
                return errno == ENOENT ? found(false, false) : errno;
            if (!S_ISLNK(st.st_mode)) {
                place.st = st;
                return found(true, false);
            }
        } else {
            // A folder on the way: one call when it is a folder indeed.
            UniqueFd next = openFolder(folder.get(), name.constData(), control);
            if (next.isValid()) {
                folder = std::move(next);
                continue;
            }
            if (errno != ENOTDIR)
                return errno;
        }

        // A link, or no folder where one should be.
        const UniqueFd entry(::openat(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        control.progressed();
        if (!entry.isValid() || ::fstat(entry.get(), &st) != 0)
            return errno;
        if (!S_ISLNK(st.st_mode)) {
            if (!last)
                return ENOTDIR;
            place.st = st; // it was a link a moment ago
            return found(true, false);
        }
        if (++links > kMaxLinks)
            return ELOOP;
        if (!mayFollow(folder.get(), st))
            return EACCES;
        if (onProc(entry.get())) {
            if (last)
                return found(false, true);
            UniqueFd next(::openat(folder.get(), name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            control.progressed();
            if (!next.isValid())
                return errno;
            folder = std::move(next);
            continue;
        }
        QByteArray target;
        if (const int err = readLink(entry.get(), st, target, control))
            return err;
        if (target.startsWith('/')) {
            folder = openFolder(AT_FDCWD, "/", control);
            if (!folder.isValid())
                return errno;
        }
        QList<QByteArray> more = partsOf(target);
        if (more.isEmpty() && last)
            more.append("."); // a link to "/" or ".": the folder itself
        rest = more + rest;
    }
    return ENOENT; // not reached: the last part ends the walk
}

} // namespace hitvane
