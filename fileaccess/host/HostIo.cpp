#include "fileaccess/host/HostIo.h"

#include "fileaccess/host/HostErrors.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace hitvane {

namespace {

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

// How often a wait for a descriptor looks whether its call is still wanted.
constexpr int kSliceMs = 10;

// Waits until fd is ready for events (or has hung up or failed: the next
// read or write tells which): None; Abandoned once the caller gave the call
// up.
FileError waitReady(int fd, short events, CallControl &control)
{
    for (;;) {
        if (control.cancelled())
            return FileError::Abandoned;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, kSliceMs);
        if (n > 0)
            return FileError::None;
        // An interrupted poll is a slice that ended early.
        if (n < 0 && errno != EINTR)
            return fileErrorForErrno(errno);
    }
}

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

// Bytes to move between memory and a descriptor: size bytes at data, read
// from fd or written to it, at offset or at the descriptor's position.
struct Span {
    int fd;
    Direction direction;
    char *data;
    qsizetype size;
    qint64 offset = kAtPosition;

    // What is left after the first n bytes.
    Span after(qsizetype n) const
    {
        return {fd, direction, data + n, size - n, offset == kAtPosition ? offset : offset + n};
    }
};

// The most one read() or write() is asked to move. A call's progress is
// told once per system call, and the stall clock hears nothing else: a
// whole huge span in one call to a slow share would stand still for as long
// as it takes.
constexpr qsizetype kMostPerCall = 1024 * 1024;

// One read(), write(), pread() or pwrite() of the span, at most
// kMostPerCall bytes of it.
ssize_t once(const Span &s)
{
    const size_t n = size_t(std::min(s.size, kMostPerCall));
    if (s.direction == Direction::Read)
        return s.offset == kAtPosition ? ::read(s.fd, s.data, n)
                                       : ::pread(s.fd, s.data, n, off_t(s.offset));
    return withoutSigpipe([&] {
        return s.offset == kAtPosition ? ::write(s.fd, s.data, n)
                                       : ::pwrite(s.fd, s.data, n, off_t(s.offset));
    });
}

// Moves the first bytes of the span in one call, waiting while the
// descriptor is not ready; moved is 0 at the end of a file being read.
FileError transfer(const Span &s, CallControl &control, qsizetype &moved)
{
    const short events = s.direction == Direction::Read ? POLLIN : POLLOUT;
    for (;;) {
        const ssize_t n = uninterrupted([&] { return once(s); });
        if (n >= 0) {
            control.progressed();
            moved = n;
            return FileError::None;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fileErrorForErrno(errno);
        if (const FileError err = waitReady(s.fd, events, control); err != FileError::None)
            return err;
    }
}

// Moves the whole span; a read stops early at the end of the file (done
// tells how far it came), a write that moves nothing is DeviceIo. A call
// given up stops before its next system call (Abandoned), unless it claimed
// its effect: then it goes on to the end.
FileError transferAll(const Span &s, CallControl &control, qsizetype &done)
{
    for (done = 0; done < s.size;) {
        if (control.cancelled() && !control.claimed())
            return FileError::Abandoned;
        qsizetype n = 0;
        if (const FileError err = transfer(s.after(done), control, n); err != FileError::None)
            return err;
        if (n == 0)
            return s.direction == Direction::Read ? FileError::None : FileError::DeviceIo;
        done += n;
    }
    return FileError::None;
}

// The span a write takes its bytes from; write() and pwrite() only read them.
Span toWrite(int fd, const QByteArray &bytes, qint64 offset)
{
    return {fd, Direction::Write, const_cast<char *>(bytes.constData()), bytes.size(), offset};
}

} // namespace

FileError readSome(int fd, QByteArray &bytes, qsizetype maxBytes, CallControl &control)
{
    bytes.resize(maxBytes);
    qsizetype n = 0;
    const FileError err = transfer({fd, Direction::Read, bytes.data(), maxBytes}, control, n);
    bytes.resize(err == FileError::None ? n : 0);
    return err;
}

FileError waitReadable(int fd, CallControl &control)
{
    return waitReady(fd, POLLIN, control);
}

FileError writeAll(int fd, const QByteArray &bytes, CallControl &control)
{
    qsizetype done = 0;
    return transferAll(toWrite(fd, bytes, kAtPosition), control, done);
}

FileError readAt(int fd, qint64 offset, qint64 size, QByteArray &bytes, CallControl &control)
{
    bytes.resize(size);
    qsizetype done = 0;
    const FileError err = transferAll({fd, Direction::Read, bytes.data(), size, offset}, control, done);
    bytes.truncate(done);
    return err;
}

FileError writeAt(int fd, qint64 offset, const QByteArray &bytes, CallControl &control)
{
    qsizetype done = 0;
    return transferAll(toWrite(fd, bytes, offset), control, done);
}

} // namespace hitvane
