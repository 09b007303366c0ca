#include "fileaccess/host/HostFiles.h"

#include "fileaccess/host/HostErrors.h"
#include "fileaccess/host/HostIo.h"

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

// The rewrite of a file in place, step by step as HostFiles.h tells it.
class Rewrite {
public:
    Rewrite(int fd, const QByteArray &bytes, CallControl &control) : m_fd(fd), m_bytes(bytes), m_control(control) {}

    // The first write takes effect: it is claimed first (CallControl.h), so
    // nothing is written for a caller who gave the call up already, and the
    // caller waits for the rest; what fails from there on gets the old bytes
    // back.
    FileError run()
    {
        FileError err = keepOldBytes();
        if (err == FileError::None)
            err = reserveRoom();
        if (err == FileError::None && !m_control.claim())
            err = FileError::Abandoned;
        if (err == FileError::None) {
            err = overwrite();
            if (err != FileError::None)
                putOldBytesBack();
        }
        return err;
    }

private:
    // The old length, and the old bytes that the new ones cover; those after
    // them stay where they are until the last step.
    FileError keepOldBytes()
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return fileErrorForErrno(errno);
        m_oldSize = st.st_size;
        return readAt(m_fd, 0, std::min<qint64>(m_oldSize, m_bytes.size()), m_oldBytes, m_control);
    }

    // Room for the new length before anything changes. A file system without
    // fallocate is written all the same and put back on failure.
    FileError reserveRoom()
    {
        if (m_bytes.size() > m_oldSize
            && ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(m_bytes.size())) != 0
            && errno != EOPNOTSUPP && errno != ENOSYS)
            return fileErrorForErrno(errno);
        return FileError::None;
    }

    // The new bytes from the start, then the new length, then the disk.
    FileError overwrite()
    {
        FileError err = writeAt(m_fd, 0, m_bytes, m_control);
        if (err == FileError::None)
            err = errnoUnless(::ftruncate(m_fd, off_t(m_bytes.size())) == 0);
        if (err == FileError::None)
            err = errnoUnless(::fsync(m_fd) == 0);
        return err;
    }

    // As far as the disk lets them be put back.
    void putOldBytesBack()
    {
        (void)writeAt(m_fd, 0, m_oldBytes, m_control);
        (void)::ftruncate(m_fd, off_t(m_oldSize));
        if (m_bytes.size() > m_oldSize) // give back the room taken past the old end
            (void)::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(m_oldSize),
                              off_t(m_bytes.size() - m_oldSize));
        (void)::fsync(m_fd);
    }

    const int m_fd;
    const QByteArray &m_bytes;
    CallControl &m_control;
    qint64 m_oldSize = 0;
    QByteArray m_oldBytes; // those the new bytes cover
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

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

ReadFile::ReadFile(UniqueFd fd, const struct stat &opened)
    : m_fd(std::move(fd)), m_identity(identityOf(opened)),
      m_fifo(S_ISFIFO(opened.st_mode))
{
}

FileError ReadFile::read(QByteArray &bytes, qsizetype maxBytes, CallControl &control)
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

FileError ReadFile::close(FileIdentity &identity, CallControl &)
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

ReplacementFile::ReplacementFile(TemporaryFile temp, std::optional<FileLooks> looks)
    : m_temp(std::move(temp)), m_looks(std::move(looks))
{
}

FileError ReplacementFile::write(const QByteArray &bytes, CallControl &control)
{
    if (!m_temp.isOpen())
        return FileError::BadFileNameOrNumber;
    return buffer(m_temp.fd(), bytes, control);
}

FileError ReplacementFile::close(FileIdentity &identity, CallControl &control)
{
    if (!m_temp.isOpen())
        return FileError::BadFileNameOrNumber;
    flush(m_temp.fd(), control);
    // Writing may have cleared set-id bits or a file capability: the looks
    // are given again now that the bytes are there.
    bool inPlace = !failed() && m_looks && !m_looks->giveTo(m_temp.fd(), control);
    if (!failed() && !inPlace)
        remember(m_temp.sync());
    if (!failed())
        WriteFile::identify(m_temp.fd());
    remember(m_temp.close());
    if (!failed() && !inPlace) {
        const int err = m_temp.renameIntoPlace(control);
        // A mount on the final name refuses the rename: that file is written
        // in place, as it would have been had the mount been seen at the open.
        inPlace = m_looks && (err == EBUSY || err == EXDEV);
        if (err == ECANCELED) // the caller gave the call up
            remember(FileError::Abandoned);
        else if (!inPlace)
            remember(err == ENOENT ? FileError::PathNotFound : fileErrorForErrno(err));
    }
    if (!failed() && inPlace)
        remember(writeInPlaceInstead(control));
    m_temp.remove(); // unless it is in place by now
    if (!failed())
        identity = m_identity;
    return m_error;
}

FileError ReplacementFile::writeInPlaceInstead(CallControl &control)
{
    QByteArray bytes;
    if (const FileError err = m_temp.readBack(bytes, control); err != FileError::None)
        return err;
    UniqueFd fd;
    FileError err = openToRewrite(m_temp.folder(), m_temp.finalName(), O_NOFOLLOW, fd);
    if (err == FileError::None)
        err = Rewrite(fd.get(), bytes, control).run();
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
    return S_ISREG(st.st_mode) ? FileError::None : FileError::BadFileMode;
}

InPlaceFile::InPlaceFile(UniqueFd fd) : m_fd(std::move(fd)) {}

FileError InPlaceFile::write(const QByteArray &bytes, CallControl &)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    // Nothing is written before close(): the old file stays whole until the
    // whole new content is known.
    m_buffer.append(bytes);
    m_written.add(bytes);
    return FileError::None;
}

FileError InPlaceFile::close(FileIdentity &identity, CallControl &control)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    remember(Rewrite(m_fd.get(), m_buffer, control).run());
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

FileError DirectFile::write(const QByteArray &bytes, CallControl &control)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    return buffer(m_fd.get(), bytes, control);
}

FileError DirectFile::close(FileIdentity &identity, CallControl &control)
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
