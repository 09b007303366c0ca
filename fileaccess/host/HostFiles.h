#pragma once

#include "fileaccess/host/FileMetadata.h"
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
// identity; a read that fails leaves it without a hash and says why
// (Abandoned when the call was given up).
FileError hashStart(int fd, qint64 hashBytes, FileIdentity &identity, CallControl &control);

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

protected:
    FileError writeData(const QByteArray &, CallControl &) override { return FileError::BadFileMode; }
    FileError readData(QByteArray &bytes, qsizetype maxBytes, CallControl &control) override;
    FileError closeFile(FileIdentity &identity, CallControl &control) override;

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
// The three ways of writing a file. The open policy (HostFileSystem.cpp)
// takes the first that fits; links were followed before (ResolvedPath.h).
//
// | way                           | taken for                                   | keeps of the file                  | a reader sees            |
// |-------------------------------|---------------------------------------------|------------------------------------|--------------------------|
// | Replacement (ReplacementFile) | a regular file with one name, no mount of   | owner, group, mode, ACL, every     | the old file or the new  |
// |                               | its own, in a folder that lets a temporary  | attribute (FileMetadata.h), given  | one, whole               |
// |                               | file be made, renamed and removed, whose    | to the new file and read back;     |                          |
// |                               | metadata the new file takes whole; every    | not its inode                      |                          |
// |                               | new file                                    |                                    |                          |
// | In place (InPlaceFile)        | any other regular file that may be read and | everything but its bytes and times | old or new bytes; the    |
// |                               | written, a /proc link, and a new file where | (inode, names, mounts)             | old ones put back on any |
// |                               | no temporary file can be made               |                                    | failure or give-up       |
// | Direct (DirectFile)           | a device or FIFO (never a folder)           | everything                         | the bytes as they come   |
//
// A replacement's temporary file is told in TemporaryFile.h; a rename that
// meets a mount point (EBUSY, EXDEV) writes the file in place instead. The
// steps of a rewrite in place, and why it can always be taken back, are told
// once at class Rewrite in HostFiles.cpp, its journal in RewriteJournal.h.
// Before the step that takes effect (the rename, the first write in place)
// the file at the name is checked against what the operator saw (expect()):
// a change is Changed, and nothing is written.
//
// Writes are buffered; the first failure is reported at every later write
// and at close(). A close without failure reports the identity of the file
// written: its fstat and the hash of every byte written.
//
// This and not QSaveFile: the error boxes need the exact errno of a failed
// open, write, sync or rename, which QFileDevice folds into a few; QSaveFile
// would replace a device or FIFO instead of writing to it; and its temporary
// file has its own owner, mode and attributes.
// ---------------------------------------------------------------------------

// What the three ways share: nothing to read, a buffer, and the first
// failure kept.
class WriteFile : public OpenFile {
protected:
    FileError readData(QByteArray &bytes, qsizetype, CallControl &) override
    {
        bytes.clear();
        return FileError::BadFileMode;
    }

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
    // temp is open, and has the metadata of the file it replaces (none for a
    // new file), whose fstat is opened; destroying the file removes it unless
    // it is in place. dataHome: where a rewrite in place instead keeps its
    // journal when the folder takes none (RewriteJournal::write).
    ReplacementFile(TemporaryFile temp, QByteArray dataHome, std::optional<FileMetadata> metadata,
                    std::optional<struct stat> opened = std::nullopt);

    void expect(const FileIdentity &seen) override { m_seen = seen; }

protected:
    FileError writeData(const QByteArray &bytes, CallControl &control) override;
    FileError closeFile(FileIdentity &identity, CallControl &control) override;

private:
    FileError writeInPlaceInstead(CallControl &control);
    FileError createByNameInstead(CallControl &control);

    TemporaryFile m_temp;
    QByteArray m_dataHome;
    std::optional<FileMetadata> m_metadata;
    std::optional<struct stat> m_opened;
    std::optional<FileIdentity> m_seen;
};

// Opens name in folder (a descriptor) for reading and writing, with noFollow
// added to the flags, for InPlaceFile: the old bytes are read back to be put
// back on failure, so a file that may be written but not read is refused, and
// so is one that is no regular file (replaced by something else since the
// first look), and one too large to be kept in memory (TooLargeToRewrite,
// see RewriteJournal.h).
FileError openToRewrite(int folder, const QByteArray &name, int noFollow, UniqueFd &fd);

class InPlaceFile : public WriteFile {
public:
    // fd must be open for reading and writing: the old bytes are read back.
    // It is name in folder (a descriptor, which the file keeps a copy of);
    // madeNew: it was created by the open, as the operator agreed to, so
    // expect() has nothing to add. dataHome: where its journal goes when the
    // folder takes none (RewriteJournal::write).
    InPlaceFile(UniqueFd fd, int folder, QByteArray name, QByteArray dataHome, bool madeNew = false);
    // A file reached by no name it could be found by again (a link of /proc
    // the kernel followed): its old bytes are kept in memory alone, and no
    // name is checked.
    explicit InPlaceFile(UniqueFd fd);

    void expect(const FileIdentity &seen) override
    {
        if (!m_madeNew)
            m_seen = seen;
    }

protected:
    FileError writeData(const QByteArray &bytes, CallControl &control) override;
    FileError closeFile(FileIdentity &identity, CallControl &control) override;

private:
    UniqueFd m_fd;
    bool m_madeNew = false;
    UniqueFd m_folder;
    QByteArray m_name;
    QByteArray m_dataHome;
    std::optional<FileIdentity> m_seen;
};

class DirectFile : public WriteFile {
public:
    explicit DirectFile(UniqueFd fd);

protected:
    FileError writeData(const QByteArray &bytes, CallControl &control) override;
    FileError closeFile(FileIdentity &identity, CallControl &control) override;

private:
    UniqueFd m_fd;
};

} // namespace hitvane
