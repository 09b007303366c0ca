#include "fileaccess/HostFileSystem.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace hitvane {

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

int fileErrorNumberForErrno(int err)
{
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
        return ErrorFileNotFound;
    case ENOTDIR:
    case ELOOP:
        return 76;
    case ENAMETOOLONG:
        return 64;
    case EINVAL:
    case EILSEQ:
        return 52;
    case ENXIO:
    case ENODEV:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNRESET:
    case ECONNABORTED:
    case ETIMEDOUT:
    case ESTALE:
    case EBUSY:
    case EAGAIN:
        return 68;
    case ENOMEDIUM:
        return 71;
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EFBIG:
        return 57;
    case EMFILE:
    case ENFILE:
        return ErrorTooManyFiles;
    case EACCES:
    case EROFS:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return 54;
    default:
        return 54;
    }
}

namespace {

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray baseNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int hostFailureNumber(int err, const QByteArray &path)
{
    if (err == ENOENT && !isFolder(parentOf(path)))
        return 76;
    return fileErrorNumberForErrno(err);
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

bool HostNameLookup::present(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

std::optional<QList<QByteArray>> HostNameLookup::entries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    QList<QByteArray> names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

QByteArray resolveHostName(const QString &typed, const QByteArray &workingDir,
                           NameLookup &lookup)
{
    QStringView rest(typed);
    QByteArray path;
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':')
        && ((rest[0] >= u'A' && rest[0] <= u'Z') || (rest[0] >= u'a' && rest[0] <= u'z'))) {
        path = "/";
        rest = rest.mid(2);
    } else if (!rest.isEmpty() && (rest[0] == u'\\' || rest[0] == u'/')) {
        path = "/";
    } else {
        path = workingDir.isEmpty() ? QByteArrayLiteral(".") : workingDir;
    }

    qsizetype start = 0;
    while (start <= rest.size()) {
        qsizetype end = start;
        while (end < rest.size() && rest[end] != u'\\' && rest[end] != u'/')
            ++end;
        const QString part = rest.mid(start, end - start).toString();
        start = end + 1;
        if (part.isEmpty())
            continue;

        const QByteArray typedPart = QFile::encodeName(part);
        const QByteArray folder = path;
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        if (part == u"." || part == u".." || lookup.present(prefix + typedPart)) {
            path = prefix + typedPart;
            continue;
        }
        std::optional<QByteArray> best;
        if (const auto names = lookup.entries(folder)) {
            const QString wanted = part.toUpper();
            for (const QByteArray &name : *names) {
                if ((!best || name < *best) && QFile::decodeName(name).toUpper() == wanted)
                    best = name;
            }
        }
        path = prefix + (best ? *best : typedPart);
    }
    return path;
}

// ---------------------------------------------------------------------------
// Open files
// ---------------------------------------------------------------------------

namespace {

constexpr qsizetype BlockSize = 64 * 1024;

int closeDescriptor(int fd)
{
    // After EINTR the descriptor is gone on Linux; do not close it twice.
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

class HostReadFile : public OpenFile {
public:
    explicit HostReadFile(int fd) : fd_(fd) {}
    ~HostReadFile() override
    {
        if (fd_ >= 0)
            closeDescriptor(fd_);
    }

    int writeLine(const QByteArray &) override { return 54; }

    bool atEnd() override { return !fill(); }

    int readLine(QByteArray &line) override { return readLineLimited(line, DefaultMaxLineBytes); }

    int readLineLimited(QByteArray &line, qsizetype maxBytes) override
    {
        line.clear();
        if (fd_ < 0)
            return ErrorBadFileNumber;
        maxBytes = std::max<qsizetype>(maxBytes, 1);
        if (!fill())
            return error_ ? fileErrorNumberForErrno(error_) : ErrorPastEnd;
        while (fill()) {
            const qsizetype room = maxBytes - line.size();
            const qsizetype avail = std::min(buffer_.size() - pos_, room);
            const char *begin = buffer_.constData() + pos_;
            const char *stop = std::find_if(begin, begin + avail,
                                            [](char c) { return c == '\r' || c == '\n'; });
            line.append(begin, stop - begin);
            pos_ += stop - begin;
            if (stop != begin + avail) {
                skipLineEnd();
                return 0;
            }
            if (line.size() == maxBytes) {
                // A line of exactly maxBytes keeps its line end; a longer one
                // goes on in the next call.
                if (fill() && (buffer_[pos_] == '\r' || buffer_[pos_] == '\n'))
                    skipLineEnd();
                break;
            }
        }
        return error_ ? fileErrorNumberForErrno(error_) : 0;
    }

    int close() override
    {
        if (fd_ < 0)
            return ErrorBadFileNumber;
        const int err = closeDescriptor(fd_);
        fd_ = -1;
        return fileErrorNumberForErrno(err);
    }

private:
    // Makes at least one unread byte available; false at the end or after a
    // read failure (kept in error_).
    bool fill()
    {
        if (pos_ < buffer_.size())
            return true;
        if (fd_ < 0 || ended_)
            return false;
        buffer_.resize(BlockSize);
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data(), size_t(BlockSize));
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n < 0)
                error_ = errno;
            ended_ = true;
            buffer_.clear();
            pos_ = 0;
            return false;
        }
        buffer_.resize(n);
        pos_ = 0;
        return true;
    }

    // At a CR or LF: steps over it, and over the LF of a CR LF.
    void skipLineEnd()
    {
        const char c = buffer_[pos_++];
        if (c == '\r' && fill() && buffer_[pos_] == '\n')
            ++pos_;
    }

    int fd_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool ended_ = false;
    int error_ = 0;
};

// Writes through a buffer to a descriptor. With a temporary name it is a
// replacement: close() renames it over the final name, and abandoning it
// removes it. Without one it writes the file itself.
class HostWriteFile : public OpenFile {
public:
    HostWriteFile(int fd, QByteArray tempPath, QByteArray finalPath, bool syncOnClose)
        : fd_(fd), tempPath_(std::move(tempPath)), finalPath_(std::move(finalPath)),
          syncOnClose_(syncOnClose)
    {
    }

    ~HostWriteFile() override
    {
        if (fd_ >= 0) {
            closeDescriptor(fd_);
            if (!tempPath_.isEmpty())
                ::unlink(tempPath_.constData());
        }
    }

    int writeLine(const QByteArray &bytes) override
    {
        if (fd_ < 0)
            return ErrorBadFileNumber;
        if (error_)
            return fileErrorNumberForErrno(error_);
        buffer_.append(bytes);
        buffer_.append("\r\n", 2);
        if (buffer_.size() >= BlockSize)
            flush();
        return fileErrorNumberForErrno(error_);
    }

    bool atEnd() override { return true; }
    int readLine(QByteArray &line) override
    {
        line.clear();
        return 54;
    }

    int close() override
    {
        if (fd_ < 0)
            return ErrorBadFileNumber;
        flush();
        if (!error_ && syncOnClose_ && ::fsync(fd_) != 0)
            error_ = errno;
        const int closeErr = closeDescriptor(fd_);
        fd_ = -1;
        if (!error_)
            error_ = closeErr;
        if (!tempPath_.isEmpty()) {
            if (!error_ && ::rename(tempPath_.constData(), finalPath_.constData()) != 0)
                error_ = errno;
            if (error_) {
                ::unlink(tempPath_.constData());
            } else {
                // Make the rename itself durable; a folder that cannot be
                // synced still holds the whole file.
                const int dir = ::open(parentOf(finalPath_).constData(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (dir >= 0) {
                    ::fsync(dir);
                    ::close(dir);
                }
            }
        }
        return fileErrorNumberForErrno(error_);
    }

private:
    void flush()
    {
        qsizetype done = 0;
        while (!error_ && done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.constData() + done, size_t(buffer_.size() - done));
            if (n < 0) {
                if (errno != EINTR)
                    error_ = errno;
            } else if (n == 0) {
                error_ = EIO;
            } else {
                done += n;
            }
        }
        buffer_.clear();
    }

    int fd_;
    QByteArray tempPath_;
    QByteArray finalPath_;
    bool syncOnClose_;
    QByteArray buffer_;
    int error_ = 0;
};

// Clears O_NONBLOCK, which was only there so that opening a FIFO or a device
// does not wait.
void makeBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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

// Creates a temporary file next to finalPath; -1 with errno on failure.
int createTemporary(const QByteArray &finalPath, QByteArray &tempPath)
{
    tempPath = parentOf(finalPath) + "/." + baseNameOf(finalPath).left(64) + ".tmp-XXXXXX";
    return ::mkostemp(tempPath.data(), O_CLOEXEC);
}

int openForWriting(const QByteArray &typedPath, std::unique_ptr<OpenFile> &file)
{
    QByteArray path = typedPath;
    if (const int err = followLinks(path))
        return hostFailureNumber(err, path);

    const int fd = ::open(path.constData(),
                          O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0 && errno != ENOENT)
        return hostFailureNumber(errno, path);

    if (fd < 0) {
        // A new file: written under a temporary name, then renamed.
        if (!isFolder(parentOf(path)))
            return hostFailureNumber(ENOENT, path);
        QByteArray temp;
        const int tfd = createTemporary(path, temp);
        if (tfd < 0)
            return hostFailureNumber(errno, temp);
        ::fchmod(tfd, 0666 & ~currentUmask());
        file = std::make_unique<HostWriteFile>(tfd, temp, path, true);
        return 0;
    }

    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        closeDescriptor(fd);
        return fileErrorNumberForErrno(err);
    }
    if (!S_ISREG(st.st_mode)) {
        // A device or FIFO is written as it is; replacing it would destroy it.
        makeBlocking(fd);
        file = std::make_unique<HostWriteFile>(fd, QByteArray(), path, false);
        return 0;
    }

    // Empties the file and writes it in place, for when it cannot be
    // replaced but may be written.
    auto writeInPlace = [&]() {
        makeBlocking(fd);
        if (::ftruncate(fd, 0) != 0) {
            const int err = errno;
            closeDescriptor(fd);
            return fileErrorNumberForErrno(err);
        }
        file = std::make_unique<HostWriteFile>(fd, QByteArray(), path, true);
        return 0;
    };

    // In a folder with the sticky bit (like /tmp) only the owner of a file or
    // of the folder may rename over it: the replacement would fail at close.
    struct stat folder;
    const uid_t me = ::geteuid();
    if (me != 0 && ::stat(parentOf(path).constData(), &folder) == 0
        && (folder.st_mode & S_ISVTX) && st.st_uid != me && folder.st_uid != me)
        return writeInPlace();

    QByteArray temp;
    const int tfd = createTemporary(path, temp);
    if (tfd < 0) {
        const int err = errno;
        // The folder takes no new file, but the file itself may be written.
        if (err == EACCES || err == EPERM)
            return writeInPlace();
        closeDescriptor(fd);
        return hostFailureNumber(err, temp);
    }
    closeDescriptor(fd);

    // The replacement looks like the file it replaces. Changing the owner
    // needs privileges we may not have; the permissions are set after it,
    // since a change of owner clears the set-id bits.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        (void)::fchown(tfd, st.st_uid, st.st_gid);
    ::fchmod(tfd, st.st_mode & 07777);
    file = std::make_unique<HostWriteFile>(tfd, temp, path, true);
    return 0;
}

int openForReading(const QByteArray &path, std::unique_ptr<OpenFile> &file)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return hostFailureNumber(errno, path);
    struct stat st;
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    if (!err && S_ISDIR(st.st_mode))
        err = EISDIR;
    if (err) {
        closeDescriptor(fd);
        return fileErrorNumberForErrno(err);
    }
    makeBlocking(fd);
    file = std::make_unique<HostReadFile>(fd);
    return 0;
}

QByteArray currentDirectory()
{
    QByteArray dir(4096, Qt::Uninitialized);
    while (!::getcwd(dir.data(), size_t(dir.size()))) {
        if (errno != ERANGE)
            return QByteArrayLiteral(".");
        dir.resize(dir.size() * 2);
    }
    dir.truncate(qstrlen(dir.constData()));
    return dir;
}

} // namespace

// ---------------------------------------------------------------------------
// The host file system
// ---------------------------------------------------------------------------

HostFileSystem::HostFileSystem() = default;

QByteArray HostFileSystem::hostPath(const QString &name) const
{
    HostNameLookup lookup;
    return resolveHostName(name, currentDirectory(), lookup);
}

namespace {

// A NUL would end the name early on its way into the system and so name
// another file than the one typed.
constexpr int ErrorBadFileName = 64;
bool hasNul(const QString &name)
{
    return name.contains(QChar(0));
}

} // namespace

int HostFileSystem::exists(const QString &name, bool &exists)
{
    exists = false;
    if (hasNul(name))
        return ErrorBadFileName;
    const QByteArray path = hostPath(name);
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return 0;
        return fileErrorNumberForErrno(errno);
    }
    exists = S_ISREG(st.st_mode);
    return 0;
}

int HostFileSystem::open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file)
{
    file.reset();
    if (hasNul(name))
        return ErrorBadFileName;
    const QByteArray path = hostPath(name);
    return mode == ModeWrite ? openForWriting(path, file) : openForReading(path, file);
}

} // namespace hitvane
