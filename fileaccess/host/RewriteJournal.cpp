#include "fileaccess/host/RewriteJournal.h"

#include "fileaccess/host/HostErrors.h"
#include "fileaccess/host/HostIo.h"
#include "fileaccess/host/HostNames.h"
#include "fileaccess/host/Leftovers.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace hitvane {

namespace {

constexpr QByteArrayView kMagic = "HITVANE REWRITE JOURNAL 1\n";
constexpr qsizetype kHashBytes = 16;
constexpr qsizetype kHeaderBytes = 26 + 3 * 8 + 2 * kHashBytes;

QByteArray hashOf(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

void append64(QByteArray &out, quint64 value)
{
    char le[8];
    qToLittleEndian(value, le);
    out.append(le, 8);
}

quint64 take64(const QByteArray &in, qsizetype at)
{
    return qFromLittleEndian<quint64>(in.constData() + at);
}

// The journal's bytes, and what they say when whole.
struct Contents {
    quint64 inode = 0;
    qint64 oldSize = 0;
    qint64 newSize = 0;
    QByteArray oldHash;
    QByteArray newHash;
    QByteArray oldBytes;

    QByteArray encode() const
    {
        QByteArray out = kMagic.toByteArray();
        append64(out, inode);
        append64(out, quint64(oldSize));
        append64(out, quint64(newSize));
        out += oldHash + newHash + oldBytes;
        return out + hashOf(out);
    }

    // False for a journal cut short or not of this kind.
    bool decode(const QByteArray &in)
    {
        if (in.size() < kHeaderBytes + kHashBytes || !in.startsWith(kMagic))
            return false;
        const qsizetype body = in.size() - kHashBytes;
        if (hashOf(QByteArrayView(in).first(body)) != in.mid(body))
            return false;
        qsizetype at = kMagic.size();
        inode = take64(in, at);
        oldSize = qint64(take64(in, at + 8));
        newSize = qint64(take64(in, at + 16));
        at += 24;
        oldHash = in.mid(at, kHashBytes);
        newHash = in.mid(at + kHashBytes, kHashBytes);
        oldBytes = in.mid(kHeaderBytes, body - kHeaderBytes);
        return oldSize == oldBytes.size() && hashOf(oldBytes) == oldHash;
    }
};

void syncFolder(int folder, CallControl &control)
{
    const UniqueFd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (dir.isValid())
        ::fsync(dir.get());
    control.progressed();
}

// The folder journals go to when the file's own takes none: made on demand,
// the user's alone. Invalid when there is no data home.
UniqueFd dataFolder(bool make)
{
    const QByteArray home = DriveMap::forThisUser().drivesFolder;
    if (home.isEmpty())
        return UniqueFd();
    const QByteArray path = home + "/journals";
    if (make) {
        ::mkdir(home.constData(), 0700);
        ::mkdir(path.constData(), 0700);
    }
    return UniqueFd(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// What a journal in the data folder is named by: the file's folder (its path
// as the kernel tells it) and its name.
QByteArray dataKey(int folder, const QByteArray &name)
{
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + QByteArray::number(folder)).constData(), path,
                                 sizeof path);
    const QByteArray where = n > 0 ? QByteArray(path, n) : QByteArray::number(folder);
    return hashOf(where + '/' + name).toHex();
}

// Where a journal can be made there: a folder that takes new names and can
// remove them again.
bool takesJournals(int err)
{
    return err != EACCES && err != EPERM && err != EROFS && err != ENAMETOOLONG && err != ENOENT;
}

FileError readWhole(int fd, QByteArray &bytes, CallControl &control)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fileErrorForErrno(errno);
    return readAt(fd, 0, st.st_size, bytes, control);
}

// Puts the file named name in folder right by the journal: see the header.
FileError recoverOne(int folder, const QByteArray &name, const Contents &journal,
                     CutShortSave &recovered, CallControl &control)
{
    const UniqueFd fd(::openat(folder, name.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        return errno == ENOENT || errno == ELOOP ? FileError::None : fileErrorForErrno(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (!S_ISREG(st.st_mode) || quint64(st.st_ino) != journal.inode)
        return FileError::None; // another file now: not this journal's
    QByteArray now;
    if (const FileError err = readWhole(fd.get(), now, control); err != FileError::None)
        return err;
    if (now.size() == journal.newSize && hashOf(now) == journal.newHash) {
        recovered = CutShortSave::NewKept;
        return ::fsync(fd.get()) == 0 ? FileError::None : fileErrorForErrno(errno);
    }
    recovered = CutShortSave::OldPutBack;
    if (now == journal.oldBytes)
        return FileError::None;
    FileError err = writeAt(fd.get(), 0, journal.oldBytes, control);
    if (err == FileError::None && ::ftruncate(fd.get(), off_t(journal.oldSize)) != 0)
        err = fileErrorForErrno(errno);
    if (err == FileError::None && ::fsync(fd.get()) != 0)
        err = fileErrorForErrno(errno);
    return err;
}

// Recovers by the dead writers' journals in journals (a folder) whose names
// begin with prefix.
FileError recoverFrom(int journals, const QByteArray &prefix, int folder, const QByteArray &name,
                      CutShortSave &recovered, CallControl &control)
{
    const int listFd = ::openat(journals, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return FileError::None;
    }
    QList<QByteArray> found;
    while (const dirent *e = ::readdir(dir)) {
        control.progressed();
        QByteArray stamp;
        const QByteArray entry(e->d_name);
        if (keptKind(entry, prefix, &stamp) == KeptKind::Journal && isDeadWritersFile(journals, entry, stamp))
            found.append(entry);
    }
    ::closedir(dir);

    FileError failure = FileError::None;
    for (const QByteArray &entry : found) {
        const UniqueFd fd(::openat(journals, entry.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        QByteArray bytes;
        if (!fd.isValid() || readWhole(fd.get(), bytes, control) != FileError::None)
            continue;
        Contents journal;
        FileError err = FileError::None;
        if (journal.decode(bytes))
            err = recoverOne(folder, name, journal, recovered, control);
        if (err != FileError::None) {
            failure = err; // kept for the next try
            continue;
        }
        ::unlinkat(journals, entry.constData(), 0);
        syncFolder(journals, control);
    }
    return failure;
}

} // namespace

bool folderKeepsItsNames(int folder)
{
    const UniqueFd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    int flags = 0;
    return dir.isValid() && ::ioctl(dir.get(), FS_IOC_GETFLAGS, &flags) == 0
        && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
}

FileError RewriteJournal::write(int folder, const QByteArray &name, const struct stat &file,
                                const QByteArray &oldBytes, const QByteArray &newBytes, CallControl &control)
{
    Contents contents;
    contents.inode = quint64(file.st_ino);
    contents.oldSize = oldBytes.size();
    contents.newSize = newBytes.size();
    contents.oldHash = hashOf(oldBytes);
    contents.newHash = hashOf(newBytes);
    contents.oldBytes = oldBytes;

    // Beside the file where its folder lets it be made and removed again,
    // else in the data folder.
    const QByteArray tail = writerStamp() + "-journal";
    UniqueFd fd;
    if (!folderKeepsItsNames(folder)) {
        m_folder = UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        m_name = keptNamePrefix(name) + tail;
        fd = UniqueFd(::openat(folder, m_name.constData(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        control.progressed();
        if (!fd.isValid() && takesJournals(errno))
            return fileErrorForErrno(errno);
    }
    if (!fd.isValid()) {
        m_folder = dataFolder(true);
        m_name = dataKey(folder, name) + ".hitvane-" + tail;
        if (m_folder.isValid()) {
            fd = UniqueFd(::openat(m_folder.get(), m_name.constData(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            control.progressed();
            if (!fd.isValid() && takesJournals(errno))
                return fileErrorForErrno(errno);
        }
    }
    if (!fd.isValid()) { // nowhere to keep it: memory alone
        m_folder = UniqueFd();
        m_name.clear();
        return FileError::None;
    }
    FileError err = writeAll(fd.get(), contents.encode(), control);
    if (err == FileError::None && ::fsync(fd.get()) != 0)
        err = fileErrorForErrno(errno);
    control.progressed();
    if (err == FileError::None)
        err = fileErrorForErrno(fd.close());
    if (err != FileError::None) {
        finish(control);
        return err;
    }
    syncFolder(m_folder.get(), control);
    return FileError::None;
}

void RewriteJournal::finish(CallControl &control)
{
    if (m_name.isEmpty())
        return;
    ::unlinkat(m_folder.get(), m_name.constData(), 0);
    control.progressed();
    syncFolder(m_folder.get(), control);
    m_name.clear();
}

FileError recoverRewrites(int folder, const QByteArray &name, CutShortSave &recovered, CallControl &control)
{
    recovered = CutShortSave::None;
    FileError err = recoverFrom(folder, keptNamePrefix(name), folder, name, recovered, control);
    if (const UniqueFd data = dataFolder(false); data.isValid()) {
        const FileError dataErr =
            recoverFrom(data.get(), dataKey(folder, name) + ".hitvane-", folder, name, recovered, control);
        if (err == FileError::None)
            err = dataErr;
    }
    return err;
}

} // namespace hitvane
