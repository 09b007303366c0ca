#pragma once

#include "fileaccess/FileSystem.h"
#include "fileaccess/HostWaiting.h"

#include <QByteArray>
#include <QString>

namespace hitvane {

// ---------------------------------------------------------------------------
// The host file system. Typed names become host paths as HostNames.h says;
// host failures become file errors through the table in HostErrors.cpp.
//
// A name holding a NUL character is refused in both calls (BadFileName).
//
// exists: true only for a regular file, following links. There is no hidden
// or system attribute here, so no file is passed over for one (a dot-file is
// an ordinary file). A missing file or folder is "false", not a failure.
//
// open, ModeRead: the file is opened and read in 64 KiB blocks. Folders are
// refused (BadFileMode). A FIFO or device is opened without waiting for a
// writer, and a read that finds nothing yet waits as HostWaiting says.
//
// open, ModeWrite: links are followed to their target, which is what gets
// written. Then the write takes one of three ways:
//   - replace: a regular file, or a missing one, is written as a replacement
//     (see HostWriteFile) that takes the old file's permission bits and,
//     where allowed, its owner and group; a new file gets 0666 less the
//     umask. An existing file that we may not write is refused (BadFileMode)
//     even when its folder would let us replace it. Before the temporary
//     file is made, the leftovers of killed writers of this file are removed
//     (HostFiles.h). A folder that takes no new files at all (ENOENT
//     for the temporary file, as in /proc) is BadFileMode.
//   - in place: when the folder refuses the temporary file (EACCES, EPERM)
//     but the existing file may be read and written, the file is rewritten
//     where it is at close, keeping the old bytes on failure; so is a file
//     of another user in a folder with the sticky bit (like /tmp), where the
//     rename would be refused. A file we may write but not read is refused
//     there (BadFileMode): its old bytes could not be put back.
//   - direct: anything that is not a regular file (a device, a FIFO) is
//     opened and written as it is and never replaced; a folder is refused.
//     A FIFO without a reader is DeviceUnavailable.
// Writes are buffered; their failures show at the latest at close() (for
// example ENOSPC from /dev/full gives DeviceIo).
// ---------------------------------------------------------------------------
class HostFileSystem : public FileSystem {
public:
    explicit HostFileSystem(HostWaiting waiting = {});

    FileError exists(const QString &name, bool &exists) override;
    FileError open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file) override;

    // The host path a typed name stands for, from the current directory.
    QByteArray hostPath(const QString &name) const;

private:
    HostWaiting m_waiting;
};

} // namespace hitvane
