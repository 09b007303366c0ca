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
// writer, and a read that finds nothing yet, or a FIFO no writer has opened
// yet, waits as HostWaiting says.
//
// identify: stat() of the name, following links; only a regular file is
// opened, and read with pread() from its start for the hash.
//
// open, ModeWrite: links are followed to their target, which is what gets
// written. Then the file takes one of the three ways of writing, which
// HostFiles.h describes:
//   - replacement, for a regular file or a missing one. The replacement
//     takes the old file's permission bits and, where allowed, its owner and
//     group; a new file gets 0666 less the umask. An existing file that we
//     may not write is refused (BadFileMode) even when its folder would let
//     us replace it. A folder that takes no new files at all (ENOENT for the
//     temporary file, as in /proc) is BadFileMode.
//   - in place, for a regular file that cannot be replaced but may be read
//     and written: its folder refuses the temporary file (EACCES, EPERM), or
//     it belongs to another user in a folder with the sticky bit (like /tmp),
//     where the rename would be refused. A file we may write but not read is
//     refused there (BadFileMode): its old bytes could not be put back.
//   - direct, for anything that is not a regular file (a device, a FIFO); a
//     folder is refused. A FIFO without a reader is DeviceUnavailable.
// ---------------------------------------------------------------------------
class HostFileSystem : public FileSystem {
public:
    explicit HostFileSystem(HostWaiting waiting = {});

    FileError exists(const QString &name, bool &exists) override;
    FileError open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file) override;
    FileError identify(const QString &name, qint64 hashBytes, FileIdentity &identity) override;

    // The host path a typed name stands for, from the current directory.
    QByteArray hostPath(const QString &name) const;

private:
    HostWaiting m_waiting;
};

} // namespace hitvane
