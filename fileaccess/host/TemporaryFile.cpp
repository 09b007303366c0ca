// The stages of a temporary file's life, in the order TemporaryFile.h tells
// it.

#include "fileaccess/host/TemporaryFile.h"

#include "fileaccess/host/HostErrors.h"
#include "fileaccess/host/HostIo.h"

#include <QRandomGenerator>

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
constexpr int kNameTries = 100;

// What the names of finalName's temporary files begin with.
QByteArray prefixFor(const QByteArray &finalName)
{
    return "." + finalName.left(kNameBytes) + ".hitvane-";
}

QByteArray randomChars()
{
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray out(kRandomChars, Qt::Uninitialized);
    for (char &c : out)
        c = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    return out;
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The writer's pid when entryName (a name in finalName's folder) is one of
// finalName's temporary files; 0 when it is any other name.
pid_t writerOf(const QByteArray &entryName, const QByteArray &finalName)
{
    const QByteArray prefix = prefixFor(finalName);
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

// Removes the regular files among finalName's temporary files whose writer
// no longer runs; this process's own and every other name stay. A folder
// that cannot be listed keeps them.
void removeLeftovers(int folder, const QByteArray &finalName, CallControl &control)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const pid_t me = ::getpid();
    while (const dirent *e = ::readdir(dir)) {
        control.progressed();
        const pid_t writer = writerOf(QByteArray(e->d_name), finalName);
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
    const QByteArray stem = prefixFor(finalName) + QByteArray::number(::getpid()) + '-';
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
int TemporaryFile::renameIntoPlace(CallControl &control)
{
    if (!control.claim())
        return ECANCELED;
    const int renamed = ::renameat(m_folder.get(), m_name.constData(), m_folder.get(), m_finalName.constData());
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
