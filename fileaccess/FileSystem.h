#pragma once

#include "fileaccess/FileError.h"
#include "fileaccess/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace hitvane {

// How the opener opens a file: for writing from the start (created or
// emptied) or for reading from the start.
enum OpenMode : int { ModeWrite = 1, ModeRead = 2 };

// What the next LOAD or SAVE of a file found of an earlier SAVE that a kill
// or a power cut ended while it rewrote the file in place: nothing, the old
// bytes put back, or the new bytes kept because they were whole.
enum class CutShortSave { None, OldPutBack, NewKept };

// One open file. Every failure comes back as a FileError.
class OpenFile {
public:
    virtual ~OpenFile() = default;
    // For a file opened for writing: what the operator last saw at its name
    // (what LOAD read, or SAVE wrote, there). Immediately before the write
    // takes effect at close(), the name must still hold the file that was
    // opened and that must still be seen (see FileIdentity; a file that was
    // created new must still have nothing at its name); otherwise close()
    // takes no effect and returns Changed. Without it, the name must still
    // hold the file that was opened. Files opened for reading ignore it.
    virtual void expect(const FileIdentity &seen) { (void)seen; }
    // Writes the bytes as they are; no line end is added. Writes may be
    // buffered: a failure can show here or only at close().
    virtual FileError write(const QByteArray &bytes) = 0;
    // Hands back the next 1 to maxBytes bytes (fewer when fewer are at hand),
    // or PastEnd and nothing at the end of the file. Lines are the caller's
    // to split: a line end need not be a single byte.
    virtual FileError read(QByteArray &bytes, qsizetype maxBytes) = 0;
    // Flushes and closes; a written file takes its final place here. Returns
    // the failure of any write not yet reported (e.g. DeviceIo for a full
    // disk). A file destroyed without close() is abandoned: a replacement
    // being written is thrown away and the old file stays as it was.
    //
    // When it returns None, identity tells what was read or written: the
    // file as it was opened, with the hash of every byte read() handed out
    // (a regular file), or the file as it now stands at its name, with the
    // hash of every byte written. After a failure it is left as it was.
    virtual FileError close(FileIdentity &identity) = 0;
    // The same, for a caller that does not need the identity.
    FileError close()
    {
        FileIdentity unused;
        return close(unused);
    }
};

// The host file system as the guarded opener sees it. Names are the ones the
// operator typed (Windows style), in the case they were typed: the prompt
// upper-cases the name it shows, and a file system that tells letters of
// either case apart finds the file by the spelling typed first.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Whether an ordinary file of that name exists.
    virtual FileError exists(const QString &name, bool &exists) = 0;
    // Opens for writing (created or emptied) or reading.
    virtual FileError open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file) = 0;
    // What is at the name now, following links (see FileIdentity): nothing
    // (exists false, and None: a missing file is no failure), a regular file
    // whose first hashBytes bytes are read and hashed (none for kNotHashed;
    // one that cannot be read has no hash), or anything else, which is never
    // opened or read.
    virtual FileError identify(const QString &name, qint64 hashBytes, FileIdentity &identity) = 0;
    // Puts right what a SAVE of that name left when a kill or a power cut
    // ended it in the middle of a rewrite in place, and says what it found.
    // A file system that never leaves such a thing finds nothing.
    virtual FileError recoverCutShortSave(const QString &name, CutShortSave &found)
    {
        (void)name;
        found = CutShortSave::None;
        return FileError::None;
    }
};

} // namespace hitvane
