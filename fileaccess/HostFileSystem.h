#pragma once

#include "fileaccess/FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace hitvane {

// ---------------------------------------------------------------------------
// Names. The operator types Windows-style names ("C:\WINDOWS\COUNTER.INI")
// and the prompt upper-cases them, while the host file system is
// case-sensitive. A typed name is turned into a host path like this:
//   - a leading drive, a letter and a colon, stands for the root "/";
//     a name starting with "\" or "/" starts at the root too; any other name
//     is taken from the working directory;
//   - "\" and "/" both separate folders (empty parts are skipped);
//   - each part is used as typed when something of exactly that name is
//     there; otherwise the folder's entries are compared after upper-casing
//     both sides (QString::toUpper, as the prompt does), and when several
//     match, the first in byte order is taken; "." and ".." stay as they are;
//   - a part that matches nothing keeps the spelling typed, so a new file is
//     created as named and a missing folder stays missing.
// ---------------------------------------------------------------------------

// What the resolution needs to know about the file system.
class NameLookup {
public:
    virtual ~NameLookup() = default;
    // Whether something (of any kind, link or not) has exactly this path.
    virtual bool present(const QByteArray &path) = 0;
    // The names in a folder, without "." and ".."; nullopt when the folder
    // cannot be listed.
    virtual std::optional<QList<QByteArray>> entries(const QByteArray &folder) = 0;
};

// The host's own lookup (lstat and readdir).
class HostNameLookup : public NameLookup {
public:
    bool present(const QByteArray &path) override;
    std::optional<QList<QByteArray>> entries(const QByteArray &folder) override;
};

// The host path for a typed name; depends on nothing but its arguments.
QByteArray resolveHostName(const QString &typed, const QByteArray &workingDir,
                           NameLookup &lookup);

// ---------------------------------------------------------------------------
// Errors. Every host failure (an errno value) becomes a file error number
// through this one table:
//   ENOENT 53 (file not found, no message; see hostFailureNumber for a
//   missing folder), ENOTDIR and ELOOP 76, ENAMETOOLONG 64, EINVAL and
//   EILSEQ 52 (a name this file system does not take),
//   ENXIO ENODEV ENOTCONN EHOSTDOWN EHOSTUNREACH ENETDOWN ENETUNREACH
//   ECONNRESET ECONNABORTED ETIMEDOUT ESTALE EBUSY EAGAIN 68 (device
//   unavailable, the operator may retry), ENOMEDIUM 71, ENOSPC EDQUOT EIO
//   EFBIG 57, EMFILE ENFILE 67 (too many files, no message),
//   EACCES EROFS EPERM EISDIR ETXTBSY 54, and every other value 54 as well,
//   so that no unforeseen failure passes without a word.
// ---------------------------------------------------------------------------
int fileErrorNumberForErrno(int err);

// The same, except that ENOENT for a path whose folder is missing (or is no
// folder) becomes 76, path not found.
int hostFailureNumber(int err, const QByteArray &path);

// ---------------------------------------------------------------------------
// The host file system.
//
// A name holding a NUL character is refused in both calls (64).
//
// exists: true only for a regular file, following links. There is no hidden
// or system attribute here, so no file is passed over for one (a dot-file is
// an ordinary file). A missing file or folder is "false", not a failure.
//
// open, ModeRead: the file is opened and read in 64 KiB blocks. Folders are
// refused (54). A FIFO or device is opened without waiting for a writer.
//
// open, ModeWrite: links are followed to their target, which is what gets
// written. Then:
//   - a regular file, or a missing one, is written as a replacement: the
//     lines go to a temporary file in the same folder, which is flushed to
//     disk and renamed over the file only when close() succeeds, so a reader
//     sees either the old file or the whole new one. The replacement takes
//     the old file's permission bits and, where allowed, its owner and group;
//     a new file gets 0666 less the umask. A failed write or close removes
//     the temporary file and leaves the old file whole. An existing file that
//     we may not write is refused (54) even when its folder would let us
//     replace it.
//   - when the folder refuses the temporary file (EACCES, EPERM) but the
//     existing file is writable, the file is emptied and written in place;
//     so is a file of another user in a folder with the sticky bit (like
//     /tmp), where the rename would be refused.
//   - anything that is not a regular file (a device, a FIFO) is opened and
//     written directly and never replaced; a folder is refused (54).
// Writes are buffered; their failures show at the latest at close() (for
// example ENOSPC from /dev/full gives 57).
// ---------------------------------------------------------------------------
class HostFileSystem : public FileSystem {
public:
    HostFileSystem();

    int exists(const QString &name, bool &exists) override;
    int open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file) override;

    // The host path a typed name stands for, from the current directory.
    QByteArray hostPath(const QString &name) const;
};

} // namespace hitvane
