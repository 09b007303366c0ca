#pragma once

#include "fileaccess/CallControl.h"
#include "fileaccess/FileError.h"

#include <QByteArray>

namespace hitvane {

// ---------------------------------------------------------------------------
// The one layer through which the host files read and write descriptors.
// Every read and write here, at the descriptor's position or at an offset:
//   - runs again at once when a signal interrupted it (EINTR);
//   - waits for a descriptor that is not ready (EAGAIN) for as long as the
//     call is wanted: poll() in short slices, Abandoned once the caller gave
//     the call up. How long is too long is the caller's to judge (the file
//     threads' stall limit): nothing here keeps a clock;
//   - never lets a broken pipe end the program: SIGPIPE is held back during
//     a write, so a reader that went away is EPIPE (DeviceUnavailable);
//   - asks each read() or write() for at most 1 MiB, so that a long
//     transfer tells its progress as it goes, and stops between two of
//     them once the call was given up (Abandoned), unless it claimed its
//     effect;
//   - tells the call's control of every read and write that returned, and
//     gives a wait up (Abandoned) once the caller gave the call up
//     (CallControl.h).
// Host failures come back as file errors (HostErrors.h). Nothing else in the
// file layer retries a call.
// ---------------------------------------------------------------------------

// Reads the next bytes at hand, at most maxBytes, into bytes; bytes is empty
// at the end of the file and after a failure.
FileError readSome(int fd, QByteArray &bytes, qsizetype maxBytes, CallControl &control);

// Waits until fd, open for reading, has something to say: bytes, or the end
// a writer left behind by going away. For a FIFO that no writer has opened
// yet read() says "ended" at once while poll() says nothing, so this is how
// such a FIFO is waited for as a silent pipe is.
FileError waitReadable(int fd, CallControl &control);

// Writes all of bytes at the descriptor's position. A descriptor that takes
// no byte at all (write() returns 0) is DeviceIo.
FileError writeAll(int fd, const QByteArray &bytes, CallControl &control);

// Reads size bytes from offset into bytes; a file shorter than that gives
// what it has.
FileError readAt(int fd, qint64 offset, qint64 size, QByteArray &bytes, CallControl &control);

// Writes all of bytes from offset, as writeAll does.
FileError writeAt(int fd, qint64 offset, const QByteArray &bytes, CallControl &control);

} // namespace hitvane
