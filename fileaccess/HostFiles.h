#pragma once

#include "fileaccess/FileSystem.h"
#include "fileaccess/HostWaiting.h"
#include "fileaccess/TemporaryFile.h"
#include "fileaccess/UniqueFd.h"

#include <QByteArray>

#include <sys/stat.h>

namespace hitvane {

// The size of the blocks the host files read and write in.
inline constexpr qsizetype kHostBlockSize = 64 * 1024;

// The identity of what st describes (see FileIdentity), without a hash.
FileIdentity identityOf(const struct stat &st);

// A file opened for reading, read in blocks. The descriptor is non-blocking:
// a pipe or terminal with nothing to read is waited for as HostWaiting says,
// and so is a FIFO that no writer has opened yet (read() would call it ended
// at once). Once the file ended or a read failed, every later read hands that
// back.
// Its identity is the file as it was opened (opened: its fstat), with the
// hash of every byte read() handed out when it is a regular file.
class ReadFile : public OpenFile {
public:
    ReadFile(UniqueFd fd, const struct stat &opened, HostWaiting waiting = {});

    FileError write(const QByteArray &) override { return FileError::BadFileMode; }
    FileError read(QByteArray &bytes, qsizetype maxBytes) override;
    FileError close(FileIdentity &identity) override;

private:
    FileError fill();

    UniqueFd m_fd;
    HostWaiting m_waiting;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    FileError m_end = FileError::None; // PastEnd, or the failure of a read
    FileIdentity m_identity;
    bool m_fifo = false;
    IdentityHash m_handedOut;
};

// ---------------------------------------------------------------------------
// The three ways of writing a file. Which file takes which way is the open
// policy's choice (HostFileSystem.h); this is what each way does.
//
// Replacement (ReplacementFile), for a regular file or a new one: the bytes
// go to a temporary file next to the final one; close() flushes it to disk
// and renames it over the final name, and any failure, or abandoning the
// file, removes it instead (TemporaryFile.h tells that life, and what a kill
// leaves). A reader sees either the old file or the whole new one.
//
// In place (InPlaceFile), for a regular file that cannot be replaced: the
// bytes stay in memory until close(), which keeps the old bytes the new ones
// will cover, makes sure the disk has room for the new length, writes the
// new bytes over the old ones from the start, cuts the file to their length
// last and syncs. On any failure the old bytes and the old length are put
// back. Abandoning the file leaves it untouched.
//
// Direct (DirectFile), for a device or a FIFO: written as it is, never
// replaced or synced. A device with no room is waited for as HostWaiting
// says, and a reader that went away gives DeviceUnavailable, never a
// SIGPIPE (HostIo.h).
//
// Writes are buffered, so a failure shows at the latest at close(); the
// first failure is the one reported, at every later write and at close().
// A close without failure reports the identity of the file written: the
// fstat of the written file (for a replacement, of the temporary file once
// its bytes are on the disk: the rename changes neither its inode nor its
// time) and the hash of every byte written; a device or FIFO by its fstat.
//
// This and not QSaveFile: the error dialog needs the exact errno of a failed
// open, write, sync or rename to pick its message, which QFileDevice folds
// into a few broad errors; QSaveFile would replace a device or FIFO instead
// of writing to it; and a replacement here keeps the old file's owner, group
// and permission bits, where QSaveFile's temporary file has its own.
// ---------------------------------------------------------------------------

// What the three ways share: nothing to read, a buffer, and the first
// failure kept.
class WriteFile : public OpenFile {
public:
    FileError read(QByteArray &bytes, qsizetype) override
    {
        bytes.clear();
        return FileError::BadFileMode;
    }

protected:
    // Adds bytes to the buffer, which goes out through fd once a block is
    // full; after a failure nothing is added.
    FileError buffer(int fd, const QByteArray &bytes, const HostWaiting &waiting = {});
    // Writes the buffer out through fd, unless a write failed before.
    void flush(int fd, const HostWaiting &waiting = {});
    void remember(FileError error);
    bool failed() const { return m_error != FileError::None; }
    // Takes the identity of the file open as fd, with the hash of what was
    // written when it is a regular file.
    void identify(int fd);

    QByteArray m_buffer;
    FileError m_error = FileError::None;
    IdentityHash m_written;
    FileIdentity m_identity;
};

class ReplacementFile : public WriteFile {
public:
    // temp is open; destroying the file removes it unless it is in place.
    explicit ReplacementFile(TemporaryFile temp);

    FileError write(const QByteArray &bytes) override;
    FileError close(FileIdentity &identity) override;

private:
    TemporaryFile m_temp;
};

class InPlaceFile : public WriteFile {
public:
    // fd must be open for reading and writing: the old bytes are read back.
    explicit InPlaceFile(UniqueFd fd);

    FileError write(const QByteArray &bytes) override;
    FileError close(FileIdentity &identity) override;

private:
    FileError keepOldBytes();
    FileError reserveRoom();
    FileError overwrite();
    void putOldBytesBack();

    UniqueFd m_fd;
    qint64 m_oldSize = 0;
    QByteArray m_oldBytes; // those the new bytes cover
};

class DirectFile : public WriteFile {
public:
    explicit DirectFile(UniqueFd fd, HostWaiting waiting = {});

    FileError write(const QByteArray &bytes) override;
    FileError close(FileIdentity &identity) override;

private:
    UniqueFd m_fd;
    HostWaiting m_waiting;
};

} // namespace hitvane
