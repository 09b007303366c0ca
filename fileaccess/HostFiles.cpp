#include "fileaccess/HostFiles.h"

#include "fileaccess/HostErrors.h"
#include "fileaccess/HostNames.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace hitvane {

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

HostReadFile::HostReadFile(UniqueFd fd) : m_fd(std::move(fd)) {}

bool HostReadFile::atEnd()
{
    return !fill();
}

FileError HostReadFile::readLine(QByteArray &line, qsizetype maxBytes)
{
    line.clear();
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    maxBytes = std::max<qsizetype>(maxBytes, 1);
    if (!fill())
        return m_error ? fileErrorForErrno(m_error) : FileError::PastEnd;
    while (fill()) {
        const qsizetype room = maxBytes - line.size();
        const qsizetype avail = std::min(m_buffer.size() - m_pos, room);
        const char *begin = m_buffer.constData() + m_pos;
        const char *stop =
            std::find_if(begin, begin + avail, [](char c) { return c == '\r' || c == '\n'; });
        line.append(begin, stop - begin);
        m_pos += stop - begin;
        if (stop != begin + avail) {
            skipLineEnd();
            return FileError::None;
        }
        if (line.size() == maxBytes) {
            // A line of exactly maxBytes keeps its line end; a longer one
            // goes on in the next call.
            if (fill() && (m_buffer[m_pos] == '\r' || m_buffer[m_pos] == '\n'))
                skipLineEnd();
            break;
        }
    }
    return fileErrorForErrno(m_error);
}

FileError HostReadFile::read(QByteArray &bytes, qsizetype maxBytes)
{
    bytes.clear();
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    if (!fill())
        return m_error ? fileErrorForErrno(m_error) : FileError::PastEnd;
    const qsizetype n = std::min(m_buffer.size() - m_pos, std::max<qsizetype>(maxBytes, 1));
    bytes = m_buffer.mid(m_pos, n);
    m_pos += n;
    return FileError::None;
}

FileError HostReadFile::close()
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    return fileErrorForErrno(m_fd.close());
}

// Makes at least one unread byte available; false at the end or after a read
// failure (kept in m_error).
bool HostReadFile::fill()
{
    if (m_pos < m_buffer.size())
        return true;
    if (!m_fd.isValid() || m_ended)
        return false;
    m_buffer.resize(kHostBlockSize);
    ssize_t n;
    do {
        n = ::read(m_fd.get(), m_buffer.data(), size_t(kHostBlockSize));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0)
            m_error = errno;
        m_ended = true;
        m_buffer.clear();
        m_pos = 0;
        return false;
    }
    m_buffer.resize(n);
    m_pos = 0;
    return true;
}

// At a CR or LF: steps over it, and over the LF of a CR LF.
void HostReadFile::skipLineEnd()
{
    const char c = m_buffer[m_pos++];
    if (c == '\r' && fill() && m_buffer[m_pos] == '\n')
        ++m_pos;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

HostWriteFile::HostWriteFile(UniqueFd fd, QByteArray tempPath, QByteArray finalPath, bool sync)
    : m_fd(std::move(fd)), m_tempPath(std::move(tempPath)), m_finalPath(std::move(finalPath)),
      m_sync(sync)
{
}

std::unique_ptr<HostWriteFile> HostWriteFile::replacement(UniqueFd fd, QByteArray tempPath,
                                                          QByteArray finalPath)
{
    return std::unique_ptr<HostWriteFile>(
        new HostWriteFile(std::move(fd), std::move(tempPath), std::move(finalPath), true));
}

std::unique_ptr<HostWriteFile> HostWriteFile::direct(UniqueFd fd, bool sync)
{
    return std::unique_ptr<HostWriteFile>(
        new HostWriteFile(std::move(fd), QByteArray(), QByteArray(), sync));
}

HostWriteFile::~HostWriteFile()
{
    cancelWriting();
}

FileError HostWriteFile::writeLine(const QByteArray &bytes)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    if (m_error == 0) {
        m_buffer.append(bytes);
        m_buffer.append("\r\n", 2);
        if (m_buffer.size() >= kHostBlockSize)
            flush();
    }
    return fileErrorForErrno(m_error);
}

FileError HostWriteFile::write(const QByteArray &bytes)
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    if (m_error == 0) {
        m_buffer.append(bytes);
        if (m_buffer.size() >= kHostBlockSize)
            flush();
    }
    return fileErrorForErrno(m_error);
}

FileError HostWriteFile::commit()
{
    if (!m_fd.isValid())
        return FileError::BadFileNameOrNumber;
    flush();
    if (m_error == 0 && m_sync && ::fsync(m_fd.get()) != 0)
        remember(errno);
    remember(m_fd.close());
    if (!m_tempPath.isEmpty() && m_error == 0
        && ::rename(m_tempPath.constData(), m_finalPath.constData()) != 0)
        remember(errno);
    if (m_error != 0) {
        cancelWriting();
        return fileErrorForErrno(m_error);
    }
    if (!m_tempPath.isEmpty()) {
        m_tempPath.clear(); // in place now: nothing left to remove
        // Make the rename itself durable; a folder that cannot be synced
        // still holds the whole file.
        const UniqueFd folder(
            ::open(parentOf(m_finalPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.isValid())
            ::fsync(folder.get());
    }
    return FileError::None;
}

void HostWriteFile::cancelWriting()
{
    m_fd.close();
    m_buffer.clear();
    if (!m_tempPath.isEmpty()) {
        ::unlink(m_tempPath.constData());
        m_tempPath.clear();
    }
}

void HostWriteFile::flush()
{
    qsizetype done = 0;
    while (m_error == 0 && done < m_buffer.size()) {
        const ssize_t n =
            ::write(m_fd.get(), m_buffer.constData() + done, size_t(m_buffer.size() - done));
        if (n < 0) {
            if (errno != EINTR)
                remember(errno);
        } else if (n == 0) {
            remember(EIO);
        } else {
            done += n;
        }
    }
    m_buffer.clear();
}

void HostWriteFile::remember(int err)
{
    if (m_error == 0)
        m_error = err;
}

} // namespace hitvane
