// The stages of a temporary file's life, in the order TemporaryFile.h tells
// it.

#include "fileaccess/host/TemporaryFile.h"

#include "fileaccess/host/HostErrors.h"
#include "fileaccess/host/HostIo.h"
#include "fileaccess/host/Leftovers.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hitvane {

namespace {

constexpr int kNameTries = 100;

QByteArray randomChars()
{
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray out(kRandomChars, Qt::Uninitialized);
    for (char &c : out)
        c = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    return out;
}

// Removes finalName's temporary files that are dead writers' leftovers
// (Leftovers.h); the program's own, those of running writers, other users'
// and every other name stay. A folder that cannot be listed keeps them.
void removeLeftovers(int folder, const QByteArray &finalName, CallControl &control)
{
    // A replacement carries the old file's mode by now: only the owner, the
    // type and the single link are checked.
    for (const QByteArray &name : deadWritersKept(folder, keptNamePrefix(finalName), KeptKind::Temporary, control)) {
        struct stat st;
        if (openKept(folder, name, false, st).isValid())
            removeKept(folder, name, st);
    }
}

} // namespace

TemporaryFile::TemporaryFile(UniqueFd folder, QByteArray finalName)
    : m_folder(std::move(folder)), m_finalName(std::move(finalName))
{
}

TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : m_folder(std::move(other.m_folder)), m_fd(std::move(other.m_fd)),
      m_name(std::exchange(other.m_name, {})), m_finalName(std::move(other.m_finalName)),
      m_makeError(other.m_makeError)
{
}

// Made.
TemporaryFile TemporaryFile::make(int folder, const QByteArray &finalName, mode_t mode, CallControl &control)
{
    TemporaryFile temp(UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), finalName);
    if (!temp.m_folder.isValid()) {
        temp.m_makeError = errno;
        return temp;
    }
    removeLeftovers(folder, finalName, control);
    const QByteArray stem = keptNamePrefix(finalName) + writerStamp() + '-';
    for (int i = 0; i < kNameTries; ++i) {
        const QByteArray name = stem + randomChars();
        temp.m_fd = UniqueFd(::openat(folder, name.constData(),
                                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        control.progressed();
        if (temp.m_fd.isValid()) {
            temp.m_name = name;
            temp.m_makeError = 0;
            return temp;
        }
        temp.m_makeError = errno;
        if (errno != EEXIST)
            break;
    }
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

FileError TemporaryFile::readBack(QByteArray &bytes, CallControl &control) const
{
    const UniqueFd fd(::openat(m_folder.get(), m_name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    return readAt(fd.get(), 0, st.st_size, bytes, control);
}

namespace {

// Whether a rename was refused for its flags: the file system cannot keep
// a name from being replaced, or exchange two names (sshfs, older NFS).
bool flagsRefused(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

// Whether what is at name in folder, not followed, is the file st was taken
// of, with the same size and modification time.
bool holds(int folder, const QByteArray &name, const struct stat &st)
{
    struct stat at;
    return ::fstatat(folder, name.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0 && at.st_dev == st.st_dev
        && at.st_ino == st.st_ino && at.st_size == st.st_size && at.st_mtim.tv_sec == st.st_mtim.tv_sec
        && at.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
}

} // namespace

// Renamed into place, unless the call was given up: then it stays to be
// removed.
//
// The look at the name (checkAtName) comes just before, but another program
// can still put a file there in between; the rename must not take that
// file's place:
// - A new file goes in with RENAME_NOREPLACE. Where the file system refuses
//   the flag (sshfs does, with EINVAL), it gets the name by link(2), which
//   fails with EEXIST when the name is taken, and the temporary name goes;
//   a plain rename would replace whatever came. Where hard links are
//   refused too, the bytes go into a file created by the name with O_EXCL
//   (ENOTSUP tells the caller so): a reader may then see the new file
//   part-written, but nothing is ever replaced.
// - A replacement is exchanged with the file at the name (RENAME_EXCHANGE),
//   and what it took the place of is then looked at under the temporary
//   name: when that is not the file opened, as it was, the two are
//   exchanged back, so the other program's file is where it was, and the
//   write is a change (EEXIST). Where the file system cannot exchange, a
//   plain rename follows the look: nothing more can be proven there. A
//   rename away first and a link after would leave the name empty in
//   between, and a power cut there would leave no file at all, which is
//   worse than the rare loss of a file that came within one round trip.
int TemporaryFile::renameIntoPlace(const struct stat *replaced, CallControl &control)
{
    if (!control.claim())
        return ECANCELED;
    const int folder = m_folder.get();
    const char *temp = m_name.constData();
    const char *final = m_finalName.constData();
    int err = 0;
    if (!replaced) {
        err = ::renameat2(folder, temp, folder, final, RENAME_NOREPLACE) == 0 ? 0 : errno;
        if (flagsRefused(err)) {
            err = ::linkat(folder, temp, folder, final, 0) == 0 ? 0 : errno;
            control.progressed();
            if (err == EPERM || flagsRefused(err))
                return ENOTSUP; // no hard links either
            if (err == 0)
                ::unlinkat(folder, temp, 0);
        }
    } else {
        err = ::renameat2(folder, temp, folder, final, RENAME_EXCHANGE) == 0 ? 0 : errno;
        if (err == 0) {
            control.progressed();
            if (!holds(folder, m_name, *replaced)) {
                // Another file: it goes back to its name, and this one stays
                // to be removed.
                if (::renameat2(folder, temp, folder, final, RENAME_EXCHANGE) != 0) {
                    // Stuck with the other file under the temporary name:
                    // it is never removed as this one would be.
                    m_name.clear();
                }
                return EEXIST;
            }
            ::unlinkat(folder, temp, 0); // the old file
        } else if (struct stat own; err == ENOENT && ::fstatat(folder, temp, &own, AT_SYMLINK_NOFOLLOW) == 0) {
            return EEXIST; // the file was removed since the look
        } else {
            // Flags refused, or an exchange this file system will not make
            // (an overlay may refuse it where it renames): the plain rename,
            // whose own failure (a mount point at the name) then tells.
            err = ::renameat(folder, temp, folder, final) == 0 ? 0 : errno;
        }
    }
    control.progressed();
    if (err != 0)
        return err;
    m_name.clear(); // the final file now: nothing left to remove
    // Make the rename itself durable; a folder that cannot be synced still
    // holds the whole file.
    const UniqueFd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (dir.isValid())
        ::fsync(dir.get());
    return 0;
}

// Or removed.
void TemporaryFile::remove()
{
    m_fd.close();
    if (m_name.isEmpty())
        return;
    ::unlinkat(m_folder.get(), m_name.constData(), 0);
    m_name.clear();
}

} // namespace hitvane
