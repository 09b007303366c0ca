#include "fileaccess/HostIo.h"

#include "fileaccess/HostErrors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace hitvane {

namespace {

using Clock = std::chrono::steady_clock;

// Where a transfer takes place: at the descriptor's position, or at an offset.
constexpr qint64 kAtPosition = -1;

enum class Direction { Read, Write };

// Runs call again for as long as a signal interrupts it: the file layer's
// only answer to EINTR.
template <class Call>
auto uninterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// Waits for a descriptor that is not ready. The stall limit counts from the
// first wait.
class ReadyWait {
public:
    explicit ReadyWait(const HostWaiting &waiting) : m_waiting(waiting) {}

    // None once fd is ready for events (or has hung up or failed: the next
    // read or write tells which); DeviceUnavailable after the stall limit;
    // Abandoned when the hook says so.
    FileError wait(int fd, short events)
    {
        if (m_deadline == kNotWaiting)
            m_deadline = Clock::now() + m_waiting.stallLimit;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
            if (left.count() <= 0)
                return FileError::DeviceUnavailable;
            pollfd p{fd, events, 0};
            const int slice = int(std::max<qint64>(1, std::min<qint64>(left.count(), m_waiting.slice.count())));
            const int n = ::poll(&p, 1, slice);
            if (n > 0)
                return FileError::None;
            // An interrupted poll is a slice that ended early.
            if (n < 0 && errno != EINTR)
                return fileErrorForErrno(errno);
            if (m_waiting.between && !m_waiting.between())
                return FileError::Abandoned;
        }
    }

private:
    static constexpr Clock::time_point kNotWaiting = Clock::time_point::max();
    const HostWaiting &m_waiting;
    Clock::time_point m_deadline = kNotWaiting;
};

// Runs a write with SIGPIPE held back: a pipe whose reader went away gives
// EPIPE and never a signal that ends the program, whatever the process does
// with SIGPIPE. A SIGPIPE that was already pending stays pending.
template <class Write>
ssize_t withoutSigpipe(Write write)
{
    sigset_t pipeOnly, old, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    const ssize_t n = write();
    const int err = errno;
    if (n < 0 && err == EPIPE && !wasPending) {
        const timespec now{0, 0};
        uninterrupted([&] { return ::sigtimedwait(&pipeOnly, nullptr, &now); });
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
}

// One read(), write(), pread() or pwrite() of size bytes at data.
ssize_t once(int fd, Direction direction, char *data, qsizetype size, qint64 offset)
{
    const size_t n = size_t(size);
    if (direction == Direction::Read)
        return offset == kAtPosition ? ::read(fd, data, n) : ::pread(fd, data, n, off_t(offset));
    return withoutSigpipe([&] {
        return offset == kAtPosition ? ::write(fd, data, n) : ::pwrite(fd, data, n, off_t(offset));
    });
}

// Moves up to size bytes in one call, waiting while the descriptor is not
// ready; moved is 0 at the end of a file being read.
FileError transfer(int fd, Direction direction, char *data, qsizetype size, qint64 offset,
                   const HostWaiting &waiting, qsizetype &moved)
{
    ReadyWait ready(waiting);
    for (;;) {
        const ssize_t n = uninterrupted([&] { return once(fd, direction, data, size, offset); });
        if (n >= 0) {
            moved = n;
            return FileError::None;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fileErrorForErrno(errno);
        if (const FileError err = ready.wait(fd, direction == Direction::Read ? POLLIN : POLLOUT);
            err != FileError::None)
            return err;
    }
}

// Moves all of size bytes; a read stops early at the end of the file (done
// tells how far it came), a write that moves nothing is DeviceIo. The stall
// limit counts afresh after each call that moved bytes.
FileError transferAll(int fd, Direction direction, char *data, qsizetype size, qint64 offset,
                      const HostWaiting &waiting, qsizetype &done)
{
    for (done = 0; done < size;) {
        qsizetype n = 0;
        const qint64 at = offset == kAtPosition ? kAtPosition : offset + done;
        if (const FileError err = transfer(fd, direction, data + done, size - done, at, waiting, n);
            err != FileError::None)
            return err;
        if (n == 0)
            return direction == Direction::Read ? FileError::None : FileError::DeviceIo;
        done += n;
    }
    return FileError::None;
}

// The bytes a write takes from; write() and pwrite() only read them.
char *source(const QByteArray &bytes)
{
    return const_cast<char *>(bytes.constData());
}

} // namespace

FileError readSome(int fd, QByteArray &bytes, qsizetype maxBytes, const HostWaiting &waiting)
{
    bytes.resize(maxBytes);
    qsizetype n = 0;
    const FileError err =
        transfer(fd, Direction::Read, bytes.data(), maxBytes, kAtPosition, waiting, n);
    bytes.resize(err == FileError::None ? n : 0);
    return err;
}

FileError writeAll(int fd, const QByteArray &bytes, const HostWaiting &waiting)
{
    qsizetype done = 0;
    return transferAll(fd, Direction::Write, source(bytes), bytes.size(), kAtPosition, waiting,
                       done);
}

FileError readAt(int fd, qint64 offset, qint64 size, QByteArray &bytes)
{
    bytes.resize(size);
    qsizetype done = 0;
    const FileError err = transferAll(fd, Direction::Read, bytes.data(), size, offset, {}, done);
    bytes.truncate(done);
    return err;
}

FileError writeAt(int fd, qint64 offset, const QByteArray &bytes)
{
    qsizetype done = 0;
    return transferAll(fd, Direction::Write, source(bytes), bytes.size(), offset, {}, done);
}

} // namespace hitvane
