#include "fileaccess/host/HostFiles.h"

#include "fileaccess/host/HostErrors.h"
#include "fileaccess/host/HostIo.h"
#include "fileaccess/host/RewriteJournal.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hitvane {

namespace {

FileError errnoUnless(bool ok)
{
    return ok ? FileError::None : fileErrorForErrno(errno);
}

std::function<void(WriteStep)> &stepHook()
{
    static std::function<void(WriteStep)> hook;
    return hook;
}

void stepDone(WriteStep step)
{
    if (const auto &hook = stepHook())
        hook(step);
}

// The rewrite of a file in place. These steps, in this order, make it one
// that can always be taken back:
//   1. Read all the old bytes and the old length; they stay in memory to the
//      end. A file, old or new, over kLargestRewrite is refused
//      (TooLargeToRewrite) before anything is written.
//   2. Journal: the old bytes written beside the file and synced with their
//      folder (RewriteJournal.h). From here on a kill or a power cut is put
//      right by the next LOAD or SAVE of the file.
//   3. Check: the name still holds the file that was opened, unchanged since
//      step 1 and as the operator saw it (checkAtName), else Changed; and
//      the call claims its effect (CallControl::claim). The last look before
//      the file changes.
//   4. Reserve room for a longer new length (FALLOC_FL_KEEP_SIZE): a full
//      disk fails here, before a byte changed (the reservation moves the
//      file's time, so it comes after the check). The journal is marked
//      "writing" with the file's change time, synced.
//   5. Write the new bytes over the old ones from the start. The file stays
//      at least as long as it was: the old bytes past the new end stay.
//   6. Sync the file: the new bytes are on the disk. The journal is marked
//      "written" with the file's change time now, synced: from here on only
//      the cut may change the file, and recovery knows it.
//   7. Cut the file to the new length, when that is shorter, and sync again.
//   8. Remove the journal and sync its folder: the rewrite is done.
// A failure in steps 4 to 7, or a caller who gives the call up meanwhile
// (the program ends), puts the old bytes back from memory: written from the
// start, the file cut to the old length, synced; only then does the journal
// go (when that fails too, the journal stays, and the next LOAD or SAVE puts
// them back). Before step 4 the file was not touched: the journal goes, the
// file stays as it was. Never is a byte of the file zero-filled or lost.
//
// A file reached by no name (folder -1) keeps its old bytes in memory alone.
class Rewrite {
public:
    Rewrite(int fd, int folder, const QByteArray &name, const QByteArray &dataHome, const QByteArray &bytes,
            const FileIdentity *seen, CallControl &control)
        : m_fd(fd), m_folder(folder), m_name(name), m_dataHome(dataHome), m_bytes(bytes), m_seen(seen),
          m_control(control)
    {
    }

    FileError run()
    {
        if (m_bytes.size() > kLargestRewrite)
            return FileError::TooLargeToRewrite;
        FileError err = readOld();
        if (err == FileError::None && m_folder >= 0)
            err = m_journal.write(m_folder, m_name, m_fd, m_old, m_oldBytes, m_bytes, m_dataHome, m_control);
        if (err != FileError::None)
            return err;
        stepDone(WriteStep::JournalSynced);
        err = check();
        if (err != FileError::None) {
            m_journal.finish(m_control);
            return err;
        }
        err = reserveRoom();
        if (err == FileError::None)
            err = m_journal.mark(RewriteJournal::Mark::Writing, m_fd, m_control);
        if (err == FileError::None)
            err = overwrite();
        if (err != FileError::None && !putOldBytesBack())
            return err; // the journal stays for the next LOAD or SAVE
        m_journal.finish(m_control);
        stepDone(WriteStep::JournalRemoved);
        return err;
    }

private:
    // Step 1.
    FileError readOld()
    {
        if (::fstat(m_fd, &m_old) != 0)
            return fileErrorForErrno(errno);
        if (m_old.st_size > kLargestRewrite)
            return FileError::TooLargeToRewrite;
        const FileError err = readAt(m_fd, 0, m_old.st_size, m_oldBytes, m_control);
        if (err == FileError::None && m_oldBytes.size() != m_old.st_size)
            return FileError::Changed; // cut short while it was read
        if (err == FileError::None)
            stepDone(WriteStep::OldRead);
        return err;
    }

    // Step 4. A file system without fallocate is written all the same, and
    // put back on failure.
    FileError reserveRoom()
    {
        if (m_bytes.size() > m_old.st_size
            && ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(m_bytes.size())) != 0
            && errno != EOPNOTSUPP && errno != ENOSYS)
            return fileErrorForErrno(errno);
        return FileError::None;
    }

    // Step 3.
    FileError check()
    {
        struct stat now;
        if (::fstat(m_fd, &now) != 0) {
            // A share that no longer finds a file removed by its last name.
            return errno == ENOENT || errno == ESTALE ? FileError::Changed : fileErrorForErrno(errno);
        }
        if (now.st_size != m_old.st_size || now.st_mtim.tv_sec != m_old.st_mtim.tv_sec
            || now.st_mtim.tv_nsec != m_old.st_mtim.tv_nsec)
            return FileError::Changed;
        if (m_folder >= 0) {
            if (const FileError err = checkAtName(m_folder, m_name, &m_old, m_seen, m_control);
                err != FileError::None)
                return err;
        }
        return m_control.claim() ? FileError::None : FileError::Abandoned;
    }

    // Steps 5 to 7, each given up when the caller gives the call up.
    FileError overwrite()
    {
        FileError err = writeAt(m_fd, 0, m_bytes, m_control);
        if (err == FileError::None)
            stepDone(WriteStep::NewWritten);
        if (err == FileError::None && m_control.cancelled())
            err = FileError::Abandoned;
        if (err == FileError::None)
            err = errnoUnless(::fsync(m_fd) == 0);
        if (err == FileError::None)
            err = m_journal.mark(RewriteJournal::Mark::Written, m_fd, m_control);
        if (err == FileError::None)
            stepDone(WriteStep::NewSynced);
        if (err == FileError::None && m_control.cancelled())
            err = FileError::Abandoned;
        if (err == FileError::None && m_bytes.size() < m_old.st_size) {
            err = errnoUnless(::ftruncate(m_fd, off_t(m_bytes.size())) == 0);
            if (err == FileError::None)
                err = errnoUnless(::fsync(m_fd) == 0);
            if (err == FileError::None)
                stepDone(WriteStep::Cut);
        }
        return err;
    }

    // Whether the old bytes and length are back, and on the disk. They go
    // back also when the program ends: nothing gives this up.
    bool putOldBytesBack()
    {
        CallControl whatever;
        bool back = writeAt(m_fd, 0, m_oldBytes, whatever) == FileError::None
            && ::ftruncate(m_fd, m_old.st_size) == 0;
        if (back && m_bytes.size() > m_old.st_size) // give back the room taken past the old end
            (void)::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, m_old.st_size,
                              off_t(m_bytes.size() - m_old.st_size));
        return back && ::fsync(m_fd) == 0;
    }

    const int m_fd;
    const int m_folder;
    const QByteArray &m_name;
    const QByteArray &m_dataHome;
    const QByteArray &m_bytes;
    const FileIdentity *m_seen;
    CallControl &m_control;
    struct stat m_old {};
    QByteArray m_oldBytes;
    RewriteJournal m_journal;
};

} // namespace

FileIdentity identityOf(const struct stat &st)
{
    FileIdentity id;
    id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    if (id.regular) {
        id.size = qint64(st.st_size);
        id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return id;
}

FileError hashStart(int fd, qint64 hashBytes, FileIdentity &identity, CallControl &control)
{
    IdentityHash hash;
    QByteArray block;
    while (hash.bytes() < hashBytes) {
        const qint64 want = std::min<qint64>(hashBytes - hash.bytes(), kHostBlockSize);
        if (const FileError err = readAt(fd, hash.bytes(), want, block, control); err != FileError::None)
            return err;
        if (block.isEmpty())
            break; // shorter than that now: the size tells
        hash.add(block);
    }
    identity.hashedBytes = hash.bytes();
    identity.hash = hash.result();
    return FileError::None;
}

FileError checkAtName(int folder, const QByteArray &name, const struct stat *opened,
                      const FileIdentity *seen, CallControl &control)
{
    struct stat at;
    const bool there = ::fstatat(folder, name.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0;
    control.progressed();
    // Nothing there: a change when a file was there at the open, or when
    // the operator saw one (it went while a question was open).
    if (!there) {
        if (errno != ENOENT)
            return fileErrorForErrno(errno);
        return opened || (seen && seen->exists) ? FileError::Changed : FileError::None;
    }
    if (!opened || at.st_dev != opened->st_dev || at.st_ino != opened->st_ino)
        return FileError::Changed;
    if (!seen)
        return FileError::None;
    FileIdentity now = identityOf(at);
    if (seen->hashedBytes != FileIdentity::kNotHashed) {
        // Hashed through a descriptor of its own, which must be that file too.
        const UniqueFd fd(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
        struct stat st;
        if (fd.isValid() && ::fstat(fd.get(), &st) == 0 && st.st_ino == at.st_ino && st.st_dev == at.st_dev) {
            now = identityOf(st);
            if (hashStart(fd.get(), seen->hashedBytes, now, control) == FileError::Abandoned)
                return FileError::Abandoned;
        }
    }
    return now == *seen ? FileError::None : FileError::Changed;
}

void setWriteStepHook(std::function<void(WriteStep)> hook)
{
    stepHook() = std::move(hook);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

ReadFile::ReadFile(UniqueFd fd, const struct stat &opened)
    : m_fd(std::move(fd)), m_identity(identityOf(opened)),
      m_fifo(S_ISFIFO(opened.st_mode))
{
}

FileError ReadFile::readData(QByteArray &bytes, qsizetype maxBytes, CallControl &control)
{
    bytes.clear();
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    if (const FileError err = fill(control); err != FileError::None)
        return err;
    const qsizetype n = std::min(m_buffer.size() - m_pos, std::max<qsizetype>(maxBytes, 1));
    // A copy, never the block itself: shared with the caller, the block
    // would be given up at the next read for a new one, and a block of 64
    // KiB, made and freed at the top of the heap, costs more than copying
    // what was read.
    bytes = QByteArray(m_buffer.constData() + m_pos, n);
    m_pos += n;
    if (m_identity.regular)
        m_handedOut.add(bytes);
    return FileError::None;
}

FileError ReadFile::closeFile(FileIdentity &identity, CallControl &)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    const FileError err = fileErrorForErrno(m_fd.close());
    if (err == FileError::None) {
        identity = m_identity;
        if (identity.regular) {
            identity.hashedBytes = m_handedOut.bytes();
            identity.hash = m_handedOut.result();
        }
    }
    return err;
}

// Makes at least one unread byte available, or gives the end of the file or
// the failure of the read that met it, from then on without reading again.
FileError ReadFile::fill(CallControl &control)
{
    if (m_pos < m_buffer.size() || m_end != FileError::None)
        return m_end;
    m_pos = 0;
    m_end = readSome(m_fd.get(), m_buffer, kHostBlockSize, control);
    if (m_end == FileError::None && m_buffer.isEmpty() && m_fifo) {
        // No writer yet, or the end one left: poll() tells them apart.
        m_end = waitReadable(m_fd.get(), control);
        if (m_end == FileError::None)
            m_end = readSome(m_fd.get(), m_buffer, kHostBlockSize, control);
    }
    if (m_end == FileError::None && m_buffer.isEmpty())
        m_end = FileError::PastEnd;
    return m_end;
}

// ---------------------------------------------------------------------------
// Writing: what the three ways share
// ---------------------------------------------------------------------------

FileError WriteFile::buffer(int fd, const QByteArray &bytes, CallControl &control)
{
    if (!failed()) {
        m_buffer.append(bytes);
        m_written.add(bytes);
        if (m_buffer.size() >= kHostBlockSize)
            flush(fd, control);
    }
    return m_error;
}

void WriteFile::flush(int fd, CallControl &control)
{
    if (!failed())
        remember(writeAll(fd, m_buffer, control));
    m_buffer.clear();
}

void WriteFile::remember(FileError error)
{
    if (!failed())
        m_error = error;
}

void WriteFile::identify(int fd)
{
    // A file whose fstat fails (never seen on an open descriptor) keeps no
    // identity, so the next SAVE asks before it writes over it.
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return;
    m_identity = identityOf(st);
    if (m_identity.regular) {
        m_identity.hashedBytes = m_written.bytes();
        m_identity.hash = m_written.result();
    }
}

// ---------------------------------------------------------------------------
// Replacement
// ---------------------------------------------------------------------------

ReplacementFile::ReplacementFile(TemporaryFile temp, QByteArray dataHome, std::optional<FileMetadata> metadata,
                                 std::optional<struct stat> opened)
    : m_temp(std::move(temp)), m_dataHome(std::move(dataHome)), m_metadata(std::move(metadata)), m_opened(opened)
{
}

FileError ReplacementFile::writeData(const QByteArray &bytes, CallControl &control)
{
    if (!m_temp.isOpen())
        return FileError::BadFileNameOrNumber;
    return buffer(m_temp.fd(), bytes, control);
}

FileError ReplacementFile::closeFile(FileIdentity &identity, CallControl &control)
{
    if (!m_temp.isOpen())
        return FileError::BadFileNameOrNumber;
    flush(m_temp.fd(), control);
    if (!failed())
        stepDone(WriteStep::TemporaryWritten);
    // Writing may have cleared set-id bits or a file capability: the metadata
    // is given again now that the bytes are there.
    bool inPlace = !failed() && m_metadata && !m_metadata->giveTo(m_temp.fd(), control);
    if (!failed() && !inPlace) {
        remember(m_temp.sync());
        if (!failed())
            stepDone(WriteStep::TemporarySynced);
    }
    if (!failed())
        WriteFile::identify(m_temp.fd());
    remember(m_temp.close());
    if (!failed() && !inPlace) {
        // The last look before the rename: the file opened still at its
        // name and as the operator saw it, or still nothing for a new file.
        remember(checkAtName(m_temp.folder(), m_temp.finalName(), m_opened ? &*m_opened : nullptr,
                             m_seen ? &*m_seen : nullptr, control));
    }
    if (!failed() && !inPlace) {
        const int err = m_temp.renameIntoPlace(m_opened ? &*m_opened : nullptr, control);
        // A mount on the final name refuses the rename: that file is written
        // in place, as it would have been had the mount been seen at the open.
        inPlace = m_metadata && (err == EBUSY || err == EXDEV);
        if (err == ECANCELED) // the caller gave the call up
            remember(FileError::Abandoned);
        else if (err == EEXIST) // another file at the name, or none where one was
            remember(FileError::Changed);
        else if (err == ENOTSUP && !m_opened)
            remember(createByNameInstead(control));
        else if (!inPlace)
            remember(err == ENOENT ? FileError::PathNotFound : fileErrorForErrno(err));
        if (err == 0)
            stepDone(WriteStep::Renamed);
    }
    if (!failed() && inPlace)
        remember(writeInPlaceInstead(control));
    m_temp.remove(); // unless it is in place by now
    if (!failed())
        identity = m_identity;
    return m_error;
}

// A new file on a file system that can neither rename without replacing nor
// link: made by its own name, exclusively, and written there. A file that
// came at the name meanwhile is never replaced.
FileError ReplacementFile::createByNameInstead(CallControl &control)
{
    QByteArray bytes;
    if (const FileError err = m_temp.readBack(bytes, control); err != FileError::None)
        return err;
    const int folder = m_temp.folder();
    const QByteArray &name = m_temp.finalName();
    const UniqueFd fd(::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                               0666));
    if (!fd.isValid())
        return errno == EEXIST ? FileError::Changed : fileErrorForErrno(errno);
    FileError err = writeAll(fd.get(), bytes, control);
    if (err == FileError::None)
        err = errnoUnless(::fsync(fd.get()) == 0);
    struct stat made, at;
    if (err != FileError::None) {
        // Only what this made goes.
        if (::fstat(fd.get(), &made) == 0 && ::fstatat(folder, name.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0
            && at.st_ino == made.st_ino && at.st_dev == made.st_dev)
            ::unlinkat(folder, name.constData(), 0);
        return err;
    }
    const UniqueFd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (dir.isValid())
        ::fsync(dir.get());
    stepDone(WriteStep::Renamed);
    WriteFile::identify(fd.get());
    return FileError::None;
}

FileError ReplacementFile::writeInPlaceInstead(CallControl &control)
{
    QByteArray bytes;
    if (const FileError err = m_temp.readBack(bytes, control); err != FileError::None)
        return err;
    UniqueFd fd;
    FileError err = openToRewrite(m_temp.folder(), m_temp.finalName(), O_NOFOLLOW, fd);
    struct stat st;
    if (err == FileError::None && m_opened
        && (::fstat(fd.get(), &st) != 0 || st.st_ino != m_opened->st_ino || st.st_dev != m_opened->st_dev))
        err = FileError::Changed; // the mount brought another file
    if (err == FileError::None)
        err = Rewrite(fd.get(), m_temp.folder(), m_temp.finalName(), m_dataHome, bytes,
                      m_seen ? &*m_seen : nullptr, control)
                  .run();
    if (err == FileError::None)
        WriteFile::identify(fd.get()); // the file that now holds the bytes
    return err;
}

// ---------------------------------------------------------------------------
// In place
// ---------------------------------------------------------------------------

FileError openToRewrite(int folder, const QByteArray &name, int noFollow, UniqueFd &fd)
{
    fd = UniqueFd(::openat(folder, name.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | noFollow));
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (!S_ISREG(st.st_mode))
        return FileError::BadFileMode;
    return st.st_size > kLargestRewrite ? FileError::TooLargeToRewrite : FileError::None;
}

InPlaceFile::InPlaceFile(UniqueFd fd, int folder, QByteArray name, QByteArray dataHome, bool madeNew)
    : m_fd(std::move(fd)), m_madeNew(madeNew), m_folder(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), m_name(std::move(name)),
      m_dataHome(std::move(dataHome))
{
}

InPlaceFile::InPlaceFile(UniqueFd fd) : m_fd(std::move(fd)) {}

FileError InPlaceFile::writeData(const QByteArray &bytes, CallControl &)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    // Nothing is written before close(): the old file stays whole until the
    // whole new content is known.
    m_buffer.append(bytes);
    m_written.add(bytes);
    return FileError::None;
}

FileError InPlaceFile::closeFile(FileIdentity &identity, CallControl &control)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    if (!m_name.isEmpty() && !m_folder.isValid())
        remember(FileError::TooManyFiles); // no descriptor was left for the folder
    if (!failed())
        remember(Rewrite(m_fd.get(), m_name.isEmpty() ? -1 : m_folder.get(), m_name, m_dataHome, m_buffer,
                         m_seen ? &*m_seen : nullptr, control)
                     .run());
    if (!failed())
        WriteFile::identify(m_fd.get());
    m_buffer.clear();
    remember(fileErrorForErrno(m_fd.close()));
    if (!failed())
        identity = m_identity;
    return m_error;
}

// ---------------------------------------------------------------------------
// Direct
// ---------------------------------------------------------------------------

DirectFile::DirectFile(UniqueFd fd) : m_fd(std::move(fd)) {}

FileError DirectFile::writeData(const QByteArray &bytes, CallControl &control)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    return buffer(m_fd.get(), bytes, control);
}

FileError DirectFile::closeFile(FileIdentity &identity, CallControl &control)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    flush(m_fd.get(), control);
    if (!failed())
        WriteFile::identify(m_fd.get());
    remember(fileErrorForErrno(m_fd.close()));
    if (!failed())
        identity = m_identity;
    return m_error;
}

} // namespace hitvane
