#include "fileaccess/HostFiles.h"

#include "fileaccess/HostErrors.h"
#include "fileaccess/HostIo.h"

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
    Rewrite(int fd, const QByteArray &bytes) : m_fd(fd), m_bytes(bytes) {}

    FileError run()
    {
        FileError err = keepOldBytes();
        if (err == FileError::None)
            err = reserveRoom();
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
        return readAt(m_fd, 0, std::min<qint64>(m_oldSize, m_bytes.size()), m_oldBytes);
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
        FileError err = writeAt(m_fd, 0, m_bytes);
        if (err == FileError::None)
            err = errnoUnless(::ftruncate(m_fd, off_t(m_bytes.size())) == 0);
        if (err == FileError::None)
            err = errnoUnless(::fsync(m_fd) == 0);
        return err;
    }

    // As far as the disk lets them be put back.
    void putOldBytesBack()
    {
        (void)writeAt(m_fd, 0, m_oldBytes);
        (void)::ftruncate(m_fd, off_t(m_oldSize));
        if (m_bytes.size() > m_oldSize) // give back the room taken past the old end
            (void)::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(m_oldSize),
                              off_t(m_bytes.size() - m_oldSize));
        (void)::fsync(m_fd);
    }

    const int m_fd;
    const QByteArray &m_bytes;
    qint64 m_oldSize = 0;
    QByteArray m_oldBytes; // those the new bytes cover
};

} // namespace

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

ReadFile::ReadFile(UniqueFd fd, HostWaiting waiting)
    : m_fd(std::move(fd)), m_waiting(std::move(waiting))
{
}

FileError ReadFile::read(QByteArray &bytes, qsizetype maxBytes)
{
    bytes.clear();
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    if (const FileError err = fill(); err != FileError::None)
        return err;
    const qsizetype n = std::min(m_buffer.size() - m_pos, std::max<qsizetype>(maxBytes, 1));
    bytes = m_buffer.mid(m_pos, n);
    m_pos += n;
    return FileError::None;
}

FileError ReadFile::close()
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    return fileErrorForErrno(m_fd.close());
}

// Makes at least one unread byte available, or gives the end of the file or
// the failure of the read that met it, from then on without reading again.
FileError ReadFile::fill()
{
    if (m_pos < m_buffer.size() || m_end != FileError::None)
        return m_end;
    m_pos = 0;
    m_end = readSome(m_fd.get(), m_buffer, kHostBlockSize, m_waiting);
    if (m_end == FileError::None && m_buffer.isEmpty())
        m_end = FileError::PastEnd;
    return m_end;
}

// ---------------------------------------------------------------------------
// Writing: what the three ways share
// ---------------------------------------------------------------------------

FileError WriteFile::buffer(int fd, const QByteArray &bytes, const HostWaiting &waiting)
{
    if (!failed()) {
        m_buffer.append(bytes);
        if (m_buffer.size() >= kHostBlockSize)
            flush(fd, waiting);
    }
    return m_error;
}

void WriteFile::flush(int fd, const HostWaiting &waiting)
{
    if (!failed())
        remember(writeAll(fd, m_buffer, waiting));
    m_buffer.clear();
}

void WriteFile::remember(FileError error)
{
    if (!failed())
        m_error = error;
}

// ---------------------------------------------------------------------------
// Replacement
// ---------------------------------------------------------------------------

ReplacementFile::ReplacementFile(TemporaryFile temp, std::optional<FileLooks> looks)
    : m_temp(std::move(temp)), m_looks(std::move(looks))
{
}

FileError ReplacementFile::write(const QByteArray &bytes)
{
    if (!m_temp.isOpen())
        return FileError::BadFileNameOrNumber;
    return buffer(m_temp.fd(), bytes);
}

FileError ReplacementFile::close()
{
    if (!m_temp.isOpen())
        return FileError::BadFileNameOrNumber;
    flush(m_temp.fd());
    // Writing may have cleared set-id bits or a file capability: the looks
    // are given again now that the bytes are there.
    bool inPlace = !failed() && m_looks && !m_looks->giveTo(m_temp.fd());
    if (!failed() && !inPlace)
        remember(m_temp.sync());
    remember(m_temp.close());
    if (!failed() && !inPlace) {
        const int err = m_temp.renameIntoPlace();
        // A mount on the final name refuses the rename: that file is written
        // in place, as it would have been had the mount been seen at the open.
        inPlace = m_looks && (err == EBUSY || err == EXDEV);
        if (!inPlace)
            remember(err == ENOENT ? FileError::PathNotFound : fileErrorForErrno(err));
    }
    if (!failed() && inPlace)
        remember(writeInPlaceInstead());
    m_temp.remove(); // unless it is in place by now
    return m_error;
}

FileError ReplacementFile::writeInPlaceInstead()
{
    QByteArray bytes;
    if (const FileError err = m_temp.readBack(bytes); err != FileError::None)
        return err;
    const UniqueFd fd(::openat(m_temp.folder(), m_temp.finalName().constData(),
                               O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0)
        return fileErrorForErrno(errno);
    if (!S_ISREG(st.st_mode))
        return FileError::BadFileMode;
    return Rewrite(fd.get(), bytes).run();
}

// ---------------------------------------------------------------------------
// In place
// ---------------------------------------------------------------------------

InPlaceFile::InPlaceFile(UniqueFd fd) : m_fd(std::move(fd)) {}

FileError InPlaceFile::write(const QByteArray &bytes)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    // Nothing is written before close(): the old file stays whole until the
    // whole new content is known.
    m_buffer.append(bytes);
    return FileError::None;
}

FileError InPlaceFile::close()
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    remember(Rewrite(m_fd.get(), m_buffer).run());
    m_buffer.clear();
    remember(fileErrorForErrno(m_fd.close()));
    return m_error;
}

// ---------------------------------------------------------------------------
// Direct
// ---------------------------------------------------------------------------

DirectFile::DirectFile(UniqueFd fd, HostWaiting waiting)
    : m_fd(std::move(fd)), m_waiting(std::move(waiting))
{
}

FileError DirectFile::write(const QByteArray &bytes)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    return buffer(m_fd.get(), bytes, m_waiting);
}

FileError DirectFile::close()
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    flush(m_fd.get(), m_waiting);
    remember(fileErrorForErrno(m_fd.close()));
    return m_error;
}

} // namespace hitvane
