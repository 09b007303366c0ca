#pragma once

#include "fileaccess/host/FileLooks.h"
#include "fileaccess/FileSystem.h"
#include "fileaccess/host/TemporaryFile.h"
#include "fileaccess/host/UniqueFd.h"

#include <QByteArray>
#include <functional>
#include <optional>

#include <sys/stat.h>

namespace hitvane {

// The size of the blocks the host files read and write in.
inline constexpr qsizetype kHostBlockSize = 64 * 1024;

// The identity of what st describes (see FileIdentity), without a hash.
FileIdentity identityOf(const struct stat &st);

// Hashes the first hashBytes bytes of the regular file open as fd into
// identity; a read that fails leaves it without a hash.
void hashStart(int fd, qint64 hashBytes, FileIdentity &identity, CallControl &control);

// The look at a file's name immediately before a write takes effect there.
// None when name in folder holds the file opened (its fstat; nullptr for a
// write that makes a new file: then nothing may be there) and, when seen is
// given, that file is still what the operator saw (FileIdentity, hashed as
// far as seen was); Changed when not; or the failure of the look. The name is
// never followed: a link put in the file's place is a change.
FileError checkAtName(int folder, const QByteArray &name, const struct stat *opened,
                      const FileIdentity *seen, CallControl &control);

// The steps of writing a regular file, each reported once it is done.
enum class WriteStep {
    // replacement
    TemporaryWritten, // the bytes are in the temporary file
    TemporarySynced,  // and on the disk
    Renamed,          // it took the file's name; the folder is synced
    // in place
    OldRead,        // the old bytes are in memory
    JournalSynced,  // and beside the file on the disk
    NewWritten,     // the new bytes are over the old ones
    NewSynced,      // and on the disk
    Cut,            // the file was cut to the new length and synced
    JournalRemoved, // the rewrite is done
};

// For tests: runs hook on the writing thread after each step (empty: none).
// A hook that kills the process is a kill at that step; one that gives the
// call up is a caller who gives up there.
void setWriteStepHook(std::function<void(WriteStep)> hook);

// A file opened for reading, read in blocks. The descriptor is non-blocking:
// a pipe or terminal with nothing to read is waited for (HostIo.h),
// and so is a FIFO that no writer has opened yet (read() would call it ended
// at once). Once the file ended or a read failed, every later read hands that
// back.
// Its identity is the file as it was opened (opened: its fstat), with the
// hash of every byte read() handed out when it is a regular file.
class ReadFile : public OpenFile {
public:
    ReadFile(UniqueFd fd, const struct stat &opened);

    FileError write(const QByteArray &, CallControl &) override { return FileError::BadFileMode; }
    FileError read(QByteArray &bytes, qsizetype maxBytes, CallControl &control) override;
    FileError close(FileIdentity &identity, CallControl &control) override;

private:
    FileError fill(CallControl &control);

    UniqueFd m_fd;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    FileError m_end = FileError::None; // PastEnd, or the failure of a read
    FileIdentity m_identity;
    bool m_fifo = false;
    IdentityHash m_handedOut;
};

// ---------------------------------------------------------------------------
// The three ways of writing a file, what each keeps of the file, and when
// each is taken. The open policy (HostFileSystem.cpp) makes the choice as
// told here; links have been followed before (HostPlace.h), so the file
// meant is the link's target.
//
// Replacement (ReplacementFile): the bytes go to a temporary file next to the
// final one; close() flushes it to disk and renames it over the final name,
// and any failure, abandoning the file, or a caller who gave the call up
// (CallControl.h) removes it instead (TemporaryFile.h tells that life, and
// what a kill leaves). A reader sees either the old file
// or the whole new one. The new file is another file (another inode) that
// takes everything of the old one but its bytes: owner, group, permission
// bits, ACL and every extended attribute (FileLooks.h), and it is given them
// again after the bytes are written, as writing may clear set-id bits and a
// file capability. A new file is always made this way, created with mode
// 0666 so that it gets what any new file gets in its folder: the umask, or
// the folder's default ACL.
//   Taken for a regular file only when the new file can be made the same
//   file in all but its bytes: one name only (the other names of a hard link
//   would keep the old bytes); not a mount point of its own (a file bound
//   over another cannot be renamed over); a folder that lets the temporary
//   file be renamed and removed (not append-only or immutable; no sticky bit
//   barring the rename over another user's file); a temporary file that can
//   be made there; the owner, group, permission bits, ACL and attributes all
//   given to it and read back the same. Otherwise the file is written in
//   place. A rename refused at close because the name turned out to be a
//   mount point (EBUSY, EXDEV) writes the file in place then, instead of
//   failing.
//
// In place (InPlaceFile): the file itself is rewritten, so it stays the same
// file, and keeps everything but its bytes and its times (its inode, every
// name, owner, group, mode, ACL, attributes, a mount on it). The bytes stay
// in memory until close(), which rewrites the file in steps that can always
// be taken back (told once, at class Rewrite in HostFiles.cpp): all the old
// bytes kept, in memory and in a journal on the disk (RewriteJournal.h), the
// new bytes written and synced before the file is cut to their length. On
// any failure, and when the caller gave the call up (CallControl.h) before
// the rewrite was over, the old bytes and the old length are put back as they
// were; a kill or a power cut is put right by the next LOAD or SAVE. Nothing
// is written for a caller who gave up before it began, nor when the check
// before the first write finds the file changed (expect()). Abandoning the
// file leaves it untouched. The old bytes are read back, so a file that may
// be written but not read is refused (BadFileMode).
//   Taken for a regular file that cannot be replaced as above and may be
//   read and written, and for a regular file reached through a link of /proc.
//   A new file is created in place, by its own name, only where a temporary
//   file cannot serve: a folder that keeps its names (append-only), or a
//   temporary name too long for the file system; it is then there, empty,
//   from the open on (made with O_EXCL: a file another program put there
//   since the create question is Changed).
//
// Direct (DirectFile), for anything that is not a regular file: a device or
// a FIFO, written as it is, never replaced or synced. A device with no room
// is waited for (HostIo.h), and a reader that went away gives
// DeviceUnavailable, never a SIGPIPE (HostIo.h). Folders are refused.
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
// of writing to it; and a replacement here keeps all the old file is, where
// QSaveFile's temporary file has its own owner, mode and attributes.
// ---------------------------------------------------------------------------

// What the three ways share: nothing to read, a buffer, and the first
// failure kept.
class WriteFile : public OpenFile {
public:
    FileError read(QByteArray &bytes, qsizetype, CallControl &) override
    {
        bytes.clear();
        return FileError::BadFileMode;
    }

protected:
    // Adds bytes to the buffer, which goes out through fd once a block is
    // full; after a failure nothing is added.
    FileError buffer(int fd, const QByteArray &bytes, CallControl &control);
    // Writes the buffer out through fd, unless a write failed before.
    void flush(int fd, CallControl &control);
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
    // temp is open, and has the looks of the file it replaces (none for a
    // new file), whose fstat is opened; destroying the file removes it unless
    // it is in place.
    ReplacementFile(TemporaryFile temp, std::optional<FileLooks> looks,
                    std::optional<struct stat> opened = std::nullopt);

    void expect(const FileIdentity &seen) override { m_seen = seen; }
    FileError write(const QByteArray &bytes, CallControl &control) override;
    FileError close(FileIdentity &identity, CallControl &control) override;

private:
    FileError writeInPlaceInstead(CallControl &control);

    TemporaryFile m_temp;
    std::optional<FileLooks> m_looks;
    std::optional<struct stat> m_opened;
    std::optional<FileIdentity> m_seen;
};

// Opens name in folder (a descriptor) for reading and writing, with noFollow
// added to the flags, for InPlaceFile: the old bytes are read back to be put
// back on failure, so a file that may be written but not read is refused, and
// so is one that is no regular file (replaced by something else since the
// first look).
FileError openToRewrite(int folder, const QByteArray &name, int noFollow, UniqueFd &fd);

class InPlaceFile : public WriteFile {
public:
    // fd must be open for reading and writing: the old bytes are read back.
    // It is name in folder (a descriptor, which the file keeps a copy of);
    // madeNew: it was created by the open, as the operator agreed to, so
    // expect() has nothing to add.
    InPlaceFile(UniqueFd fd, int folder, QByteArray name, bool madeNew = false);
    // A file reached by no name it could be found by again (a link of /proc
    // the kernel followed): its old bytes are kept in memory alone, and no
    // name is checked.
    explicit InPlaceFile(UniqueFd fd);

    void expect(const FileIdentity &seen) override
    {
        if (!m_madeNew)
            m_seen = seen;
    }
    FileError write(const QByteArray &bytes, CallControl &control) override;
    FileError close(FileIdentity &identity, CallControl &control) override;

private:
    UniqueFd m_fd;
    bool m_madeNew = false;
    UniqueFd m_folder;
    QByteArray m_name;
    std::optional<FileIdentity> m_seen;
};

class DirectFile : public WriteFile {
public:
    explicit DirectFile(UniqueFd fd);

    FileError write(const QByteArray &bytes, CallControl &control) override;
    FileError close(FileIdentity &identity, CallControl &control) override;

private:
    UniqueFd m_fd;
};

} // namespace hitvane
