#pragma once

#include "fileaccess/FileSystem.h"

#include <QByteArray>
#include <QString>

namespace hitvane {

// ---------------------------------------------------------------------------
// The host file system. Typed names become host paths as HostNames.h says
// (a name on a drive that leads nowhere is a path that does not exist);
// links in them are followed as ResolvedPath.h says, in every call alike;
// host failures become file errors through the table in HostErrors.cpp.
//
// A name holding a NUL character is refused in both calls (BadFileName). A
// folder on the way that cannot be listed for want of descriptors or memory
// fails both calls (TooManyFiles for EMFILE and ENFILE) rather than count as
// holding no such name.
//
// exists: true only for a regular file, following links. There is no hidden
// or system attribute here, so no file is passed over for one (a dot-file is
// an ordinary file). A missing file or folder is "false", not a failure; a
// link the rule of ResolvedPath.h refuses is BadFileMode.
//
// open, ModeRead: the file is opened and read in 64 KiB blocks. Folders are
// refused (BadFileMode). A FIFO or device is opened without waiting for a
// writer, and a read that finds nothing yet, or a FIFO no writer has opened
// yet, waits for as long as the call is wanted (HostIo.h).
//
// identify: stat() of the name, following links; only a regular file is
// opened, and read with pread() from its start for the hash.
//
// open, ModeWrite: the file a link leads to is the one written. It is written
// one of the three ways HostFiles.h describes, with when each is taken:
// replaced by a temporary file that is made the same file in all but its
// bytes, written in place when that cannot be, or directly when it is no
// regular file. The file opened is the one checked at the moment the write
// takes effect (OpenFile::expect, checkAtName). An
// existing file that we may not write is refused (BadFileMode) even when its
// folder would let us replace it. A folder that takes no new files at all
// (ENOENT for the temporary file, as in /proc) is BadFileMode. A FIFO
// without a reader is DeviceUnavailable.
// ---------------------------------------------------------------------------
class HostFileSystem : public FileSystem {
public:
    // The host path a typed name stands for, from the current directory.
    QByteArray hostPath(const QString &name) const;

protected:
    FileError findFile(const QString &name, bool &exists, CallControl &control) override;
    FileError openFile(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file,
                       CallControl &control) override;
    FileError identifyFile(const QString &name, qint64 hashBytes, FileIdentity &identity,
                           CallControl &control) override;
    // The journals of rewrites in place that dead writers of the file left
    // (RewriteJournal.h), in its folder and in the data folder.
    FileError recoverSave(const QString &name, CutShortSave &found, CallControl &control) override;

private:
    // The host path for name, or why there is none to be had.
    FileError resolve(const QString &name, QByteArray &path, CallControl &control) const;
};

} // namespace hitvane
