#include "fileaccess/host/RewriteJournal.h"

#include "fileaccess/host/HostErrors.h"
#include "fileaccess/host/HostIo.h"
#include "fileaccess/host/Leftovers.h"

#include <QCryptographicHash>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace hitvane {

namespace {

constexpr QByteArrayView kMagic = "HITVANE REWRITE JOURNAL 2\n";
constexpr qsizetype kHashBytes = 16;
constexpr qsizetype kFields = 8;
constexpr qsizetype kHeaderBytes = 26 + kFields * 8;
constexpr qsizetype kMarkBytes = 16 + kHashBytes;
constexpr qsizetype kLongestName = 4096;
constexpr qint64 kPageBytes = 4096;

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

qint64 nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The birth time of the file open as fd, in nanoseconds; false where the
// file system keeps none. Unlike the inode number, it is not handed on when
// the file is removed and its inode made again for another file.
bool birthOf(int fd, qint64 &birth)
{
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return false;
    birth = qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    return true;
}

QByteArray markBytes(const QByteArray &bodyHash, RewriteJournal::Mark what, qint64 changed)
{
    QByteArray out;
    append64(out, quint64(what));
    append64(out, quint64(changed));
    return out + hashOf(bodyHash + out);
}

// The journal's bytes, and what they say when whole.
struct Contents {
    quint64 device = 0;
    quint64 inode = 0;
    // The file lay on the journal's own file system: its device is then
    // whatever the journal's is when it is read (a share mounted again, or a
    // disk found again after a power cut, may come under another number).
    bool onJournalsDevice = false;
    bool hasBirth = false;
    qint64 birth = 0;
    qint64 changed = 0; // the file's change time when the rewrite began
    QByteArray name;
    QByteArray oldBytes;
    QByteArray newBytes;
    // The last whole mark, 0 for none, with the change time it recorded.
    quint64 mark = 0;
    qint64 markChanged = 0;

    QByteArray encode() const
    {
        QByteArray out = kMagic.toByteArray();
        out.reserve(kHeaderBytes + name.size() + oldBytes.size() + newBytes.size() + kHashBytes);
        append64(out, device);
        append64(out, inode);
        append64(out, (hasBirth ? 1 : 0) | (onJournalsDevice ? 2 : 0));
        append64(out, quint64(birth));
        append64(out, quint64(changed));
        append64(out, quint64(oldBytes.size()));
        append64(out, quint64(newBytes.size()));
        append64(out, quint64(name.size()));
        out += name;
        out += oldBytes;
        out += newBytes;
        out += hashOf(out); // in place: a journal may be as large as two files
        return out;
    }

    // False for a journal cut short or not of this kind.
    bool decode(const QByteArray &in)
    {
        if (in.size() < kHeaderBytes + kHashBytes || !in.startsWith(kMagic))
            return false;
        qsizetype at = kMagic.size();
        device = take64(in, at);
        inode = take64(in, at + 8);
        const quint64 flags = take64(in, at + 16);
        hasBirth = flags & 1;
        onJournalsDevice = flags & 2;
        birth = qint64(take64(in, at + 24));
        changed = qint64(take64(in, at + 32));
        const quint64 oldSize = take64(in, at + 40), newSize = take64(in, at + 48), nameSize = take64(in, at + 56);
        if (oldSize > quint64(kLargestRewrite) || newSize > quint64(kLargestRewrite) || nameSize > quint64(kLongestName))
            return false;
        const qsizetype body = kHeaderBytes + qsizetype(nameSize + oldSize + newSize);
        if (in.size() < body + kHashBytes)
            return false;
        const QByteArray bodyHash = hashOf(QByteArrayView(in).first(body));
        if (bodyHash != in.mid(body, kHashBytes))
            return false;
        at = kHeaderBytes;
        name = in.mid(at, qsizetype(nameSize));
        oldBytes = in.mid(at + qsizetype(nameSize), qsizetype(oldSize));
        newBytes = in.mid(at + qsizetype(nameSize + oldSize), qsizetype(newSize));
        // The marks: the last whole one counts; one cut short by a kill was
        // never followed by the step it announces.
        for (at = body + kHashBytes; at + kMarkBytes <= in.size(); at += kMarkBytes) {
            const QByteArray m = in.mid(at, kMarkBytes);
            if (hashOf(bodyHash + m.first(16)) != m.mid(16))
                break;
            mark = take64(m, 0);
            markChanged = qint64(take64(m, 8));
        }
        return true;
    }
};

void syncFolder(int folder, CallControl &control)
{
    const UniqueFd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (dir.isValid())
        ::fsync(dir.get());
    control.progressed();
}

// The folder journals go to when the file's own takes none, in home (the
// program's folder in the data home): made on demand, the user's alone.
// Invalid when there is no data home.
UniqueFd dataFolder(const QByteArray &home, bool make)
{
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

// Whether err, of making a journal in a folder, is a failure the SAVE ends
// with; any other says the folder takes no new names or cannot remove them
// again, and the journal is kept elsewhere.
bool failsTheSave(int err)
{
    return err != EACCES && err != EPERM && err != EROFS && err != ENAMETOOLONG && err != ENOENT;
}

FileError readWhole(int fd, const struct stat &st, QByteArray &bytes, CallControl &control)
{
    const FileError err = readAt(fd, 0, st.st_size, bytes, control);
    return err == FileError::None && bytes.size() != st.st_size ? FileError::Changed : err;
}

// How much each finding weighs: the box tells the heaviest.
int weight(CutShortSave s)
{
    switch (s) {
    case CutShortSave::None:
        return 0;
    case CutShortSave::NewKept:
        return 1;
    case CutShortSave::OldPutBack:
        return 2;
    case CutShortSave::LeftAsFound:
        return 3;
    case CutShortSave::LeftWithJournal:
        return 4;
    }
    return 0;
}

void found(CutShortSave &recovered, CutShortSave now)
{
    if (weight(now) > weight(recovered))
        recovered = now;
}

// Whether the file open as fd (its fstat st) is the one the journal (whose
// fstat is journalSt) was written for.
bool isJournalsFile(int fd, const struct stat &st, const Contents &journal, const struct stat &journalSt)
{
    const quint64 device = journal.onJournalsDevice ? quint64(journalSt.st_dev) : journal.device;
    if (!S_ISREG(st.st_mode) || quint64(st.st_dev) != device || quint64(st.st_ino) != journal.inode
        || nanoseconds(st.st_ctim) < journal.changed)
        return false;
    qint64 birth = 0;
    const bool hasBirth = birthOf(fd, birth);
    return hasBirth == journal.hasBirth && (!hasBirth || birth == journal.birth);
}

// Whether now (the bytes of the journal's file, whose fstat is st) is a
// state the rewrite leaves when cut short, other than the old or the new
// bytes whole: see the header.
bool isTornWrite(const QByteArray &now, const struct stat &st, const Contents &journal)
{
    const QByteArray &oldBytes = journal.oldBytes;
    const QByteArray &newBytes = journal.newBytes;
    const qsizetype length = now.size();
    const qint64 changed = nanoseconds(st.st_ctim);
    // The new bytes over the old ones, the old tail not yet cut.
    QByteArray written = newBytes;
    if (oldBytes.size() > newBytes.size())
        written += QByteArrayView(oldBytes).sliced(newBytes.size());
    // The change time is a bound, not an equality: a share's server may set
    // it itself (a power cut there, or its cache), so it only tells that
    // nothing older stands at the name.
    if (journal.mark == 0 || changed < journal.markChanged)
        return false; // nothing was written before the first mark
    if (journal.mark == quint64(RewriteJournal::Mark::Written))
        return now == written; // only the cut was still to come
    if (journal.mark != quint64(RewriteJournal::Mark::Writing))
        return false;
    const bool grows = newBytes.size() > oldBytes.size();
    if (length != oldBytes.size() && !(grows && length > oldBytes.size() && length <= newBytes.size()))
        return false;
    for (qsizetype page = 0; page < length; page += kPageBytes) {
        const qsizetype end = std::min<qsizetype>(page + kPageBytes, length);
        qsizetype at = page;
        while (at < end && at < written.size() && now[at] == written[at])
            ++at;
        for (; at < end; ++at) {
            if (at >= oldBytes.size() || now[at] != oldBytes[at])
                return false;
        }
    }
    return true;
}

// The old bytes, for the operator, beside the file: true when they are
// there now (made new, or found there already exactly so).
bool keepBeside(int folder, const QByteArray &name, const QByteArray &oldBytes, CallControl &control)
{
    const QByteArray kept = keptBeforeSaveName(name);
    UniqueFd fd(::openat(folder, kept.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    control.progressed();
    if (!fd.isValid()) {
        if (errno != EEXIST)
            return false;
        // Kept by an earlier try whose journal could not go: the same bytes.
        struct stat st;
        const UniqueFd there = openKept(folder, kept, false, st);
        const UniqueFd readable(there.isValid() ? ::openat(folder, kept.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1);
        QByteArray bytes;
        struct stat rst;
        return readable.isValid() && ::fstat(readable.get(), &rst) == 0 && rst.st_ino == st.st_ino
            && rst.st_size == oldBytes.size() && readWhole(readable.get(), rst, bytes, control) == FileError::None
            && bytes == oldBytes;
    }
    struct stat st {};
    const bool written = ::fstat(fd.get(), &st) == 0 && writeAll(fd.get(), oldBytes, control) == FileError::None
        && ::fsync(fd.get()) == 0 && fd.close() == 0;
    if (!written) {
        removeKept(folder, kept, st);
        return false;
    }
    syncFolder(folder, control);
    return true;
}

// Puts the file named name in folder right by the journal, or leaves it
// (see the header). gone: the journal may go now.
FileError recoverOne(int folder, const QByteArray &name, const Contents &journal, const struct stat &journalSt,
                     CutShortSave &recovered, bool &gone, CallControl &control)
{
    gone = false;
    const UniqueFd fd(::openat(folder, name.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    control.progressed();
    if (!fd.isValid() && errno != ENOENT && errno != ELOOP && errno != EACCES && errno != EPERM
        && errno != ENXIO && errno != EISDIR && errno != ETXTBSY && errno != EROFS)
        return fileErrorForErrno(errno); // the file may be there still: asked again next time
    struct stat st;
    if (fd.isValid() && ::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (fd.isValid() && isJournalsFile(fd.get(), st, journal, journalSt)
        && st.st_size <= std::max(journal.oldBytes.size(), journal.newBytes.size())) {
        QByteArray now;
        const FileError read = readWhole(fd.get(), st, now, control);
        if (read != FileError::None && read != FileError::Changed)
            return read;
        const bool isNew = now == journal.newBytes;
        const bool isOld = !isNew && now == journal.oldBytes;
        const bool torn = !isNew && !isOld && isTornWrite(now, st, journal);
        // A file that changes while it is read is someone else's write.
        if (read == FileError::None && (isNew || isOld || torn)) {
            if (!control.claim())
                return FileError::Abandoned;
            FileError err = FileError::None;
            if (torn) {
                err = writeAt(fd.get(), 0, journal.oldBytes, control);
                if (err == FileError::None && ::ftruncate(fd.get(), off_t(journal.oldBytes.size())) != 0)
                    err = fileErrorForErrno(errno);
            }
            if (err == FileError::None && ::fsync(fd.get()) != 0)
                err = fileErrorForErrno(errno);
            if (err != FileError::None)
                return err;
            found(recovered, isNew ? CutShortSave::NewKept : CutShortSave::OldPutBack);
            gone = true;
            return FileError::None;
        }
    }
    // Not proven this rewrite's own: left as it is.
    if (!control.claim())
        return FileError::Abandoned;
    gone = keepBeside(folder, name, journal.oldBytes, control);
    found(recovered, gone ? CutShortSave::LeftAsFound : CutShortSave::LeftWithJournal);
    return FileError::None;
}

// Recovers by the dead writers' journals in journals (a folder) whose names
// begin with prefix.
FileError recoverFrom(int journals, const QByteArray &prefix, int folder, const QByteArray &name,
                      CutShortSave &recovered, CallControl &control)
{
    const QList<QByteArray> candidates = deadWritersKept(journals, prefix, KeptKind::Journal, control);

    FileError failure = FileError::None;
    for (const QByteArray &entry : candidates) {
        // Read from the descriptor that was checked, never again by name.
        struct stat st;
        const UniqueFd fd = openKept(journals, entry, true, st);
        control.progressed();
        if (!fd.isValid() || st.st_size > 2 * kLargestRewrite + kHeaderBytes + kLongestName + 4096)
            continue; // not one of ours: left alone
        QByteArray bytes;
        const FileError read = readWhole(fd.get(), st, bytes, control);
        if (read == FileError::Abandoned)
            return read;
        if (read != FileError::None)
            continue;
        Contents journal;
        bool gone = true; // a journal cut short: the file was not touched yet
        if (journal.decode(bytes)) {
            if (journal.name != name)
                continue; // another file's, whose name begins alike
            const FileError err = recoverOne(folder, name, journal, st, recovered, gone, control);
            if (err == FileError::Abandoned)
                return err;
            if (err != FileError::None) {
                failure = err; // kept for the next try
                continue;
            }
        } else if (!control.claim()) {
            return FileError::Abandoned;
        }
        if (gone && removeKept(journals, entry, st))
            syncFolder(journals, control);
    }
    return failure;
}

} // namespace

QByteArray keptBeforeSaveName(const QByteArray &name)
{
    return name + ".before-save";
}

bool folderKeepsItsNames(int folder)
{
    const UniqueFd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    int flags = 0;
    return dir.isValid() && ::ioctl(dir.get(), FS_IOC_GETFLAGS, &flags) == 0
        && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
}

FileError RewriteJournal::write(int folder, const QByteArray &name, int fileFd, const struct stat &file,
                                const QByteArray &oldBytes, const QByteArray &newBytes, const QByteArray &dataHome,
                                CallControl &control)
{
    Contents contents;
    contents.device = quint64(file.st_dev);
    contents.inode = quint64(file.st_ino);
    contents.hasBirth = birthOf(fileFd, contents.birth);
    contents.changed = nanoseconds(file.st_ctim);
    contents.name = name;
    contents.oldBytes = oldBytes;
    contents.newBytes = newBytes;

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
        if (!fd.isValid() && failsTheSave(errno))
            return fileErrorForErrno(errno);
    }
    if (!fd.isValid()) {
        m_folder = dataFolder(dataHome, true);
        m_name = dataKey(folder, name) + ".hitvane-" + tail;
        if (m_folder.isValid()) {
            fd = UniqueFd(::openat(m_folder.get(), m_name.constData(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            control.progressed();
            if (!fd.isValid() && failsTheSave(errno))
                return fileErrorForErrno(errno);
        }
    }
    if (!fd.isValid()) { // nowhere to keep it: memory alone
        m_folder = UniqueFd();
        m_name.clear();
        return FileError::None;
    }
    m_fd = std::move(fd);
    FileError err = ::fstat(m_fd.get(), &m_st) == 0 ? FileError::None : fileErrorForErrno(errno);
    contents.onJournalsDevice = m_st.st_dev == file.st_dev;
    const QByteArray bytes = contents.encode();
    // The mode asked for may have been narrowed by the umask, never widened;
    // a journal must be found 0600 to be trusted.
    if (err == FileError::None && (m_st.st_mode & 07777) != 0600 && ::fchmod(m_fd.get(), 0600) != 0)
        err = fileErrorForErrno(errno);
    if (err == FileError::None)
        err = writeAll(m_fd.get(), bytes, control);
    if (err == FileError::None && ::fsync(m_fd.get()) != 0)
        err = fileErrorForErrno(errno);
    control.progressed();
    if (err != FileError::None) {
        finish(control);
        return err;
    }
    m_end = bytes.size();
    m_bodyHash = bytes.right(kHashBytes);
    syncFolder(m_folder.get(), control);
    return FileError::None;
}

FileError RewriteJournal::mark(Mark what, int fileFd, CallControl &control)
{
    if (!m_fd.isValid())
        return FileError::None; // kept in memory alone
    struct stat st;
    if (::fstat(fileFd, &st) != 0)
        return fileErrorForErrno(errno);
    const QByteArray bytes = markBytes(m_bodyHash, what, nanoseconds(st.st_ctim));
    FileError err = writeAt(m_fd.get(), m_end, bytes, control);
    if (err == FileError::None && ::fdatasync(m_fd.get()) != 0)
        err = fileErrorForErrno(errno);
    control.progressed();
    if (err == FileError::None)
        m_end += bytes.size();
    return err;
}

void RewriteJournal::finish(CallControl &control)
{
    m_fd.close();
    if (m_name.isEmpty())
        return;
    if (m_st.st_ino != 0)
        removeKept(m_folder.get(), m_name, m_st);
    else // made by this call (O_EXCL), and never looked at
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
    control.progressed();
    syncFolder(m_folder.get(), control);
    m_name.clear();
}

FileError recoverRewrites(int folder, const QByteArray &name, const QByteArray &dataHome, CutShortSave &recovered,
                          CallControl &control)
{
    recovered = CutShortSave::None;
    FileError err = recoverFrom(folder, keptNamePrefix(name), folder, name, recovered, control);
    if (err == FileError::Abandoned)
        return err;
    if (const UniqueFd data = dataFolder(dataHome, false); data.isValid()) {
        const FileError dataErr =
            recoverFrom(data.get(), dataKey(folder, name) + ".hitvane-", folder, name, recovered, control);
        if (err == FileError::None || dataErr == FileError::Abandoned)
            err = dataErr;
    }
    return err;
}

} // namespace hitvane
