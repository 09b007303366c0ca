// The stages of a temporary file's life, in the order TemporaryFile.h tells
// it.

#include "fileaccess/host/TemporaryFile.h"

#include "fileaccess/host/HostErrors.h"
#include "fileaccess/host/HostIo.h"
#include "fileaccess/host/Leftovers.h"

#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hitvane {

namespace {

constexpr qsizetype kRandomChars = 6;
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
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const QByteArray prefix = keptNamePrefix(finalName);
    while (const dirent *e = ::readdir(dir)) {
        control.progressed();
        const QByteArray name(e->d_name);
        QByteArray stamp;
        // A replacement carries the old file's mode by now: only the owner,
        // the type and the single link are checked.
        struct stat st;
        if (keptKind(name, prefix, &stamp) == KeptKind::Temporary && writerIsDead(stamp)
            && openKept(::dirfd(dir), name, false, st).isValid())
            removeKept(::dirfd(dir), name, st);
    }
    ::closedir(dir);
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

// Renamed into place, unless the call was given up: then it stays to be
// removed.
int TemporaryFile::renameIntoPlace(bool replace, CallControl &control)
{
    if (!control.claim())
        return ECANCELED;
    int renamed = ::renameat2(m_folder.get(), m_name.constData(), m_folder.get(), m_finalName.constData(),
                              replace ? 0 : RENAME_NOREPLACE);
    if (renamed != 0 && !replace && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // A file system that cannot refuse to replace: the name was just
        // looked at and found free.
        renamed = ::renameat(m_folder.get(), m_name.constData(), m_folder.get(), m_finalName.constData());
    }
    control.progressed();
    if (renamed != 0)
        return errno;
    m_name.clear(); // the final file now: nothing left to remove
    // Make the rename itself durable; a folder that cannot be synced still
    // holds the whole file.
    const UniqueFd folder(::openat(m_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (folder.isValid())
        ::fsync(folder.get());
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
