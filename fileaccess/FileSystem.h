#pragma once

#include "fileaccess/CallControl.h"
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
// bytes put back, or the new bytes kept because they were whole; or a file
// that could not be proven that SAVE's own torn write, left as it was found,
// with the old bytes kept beside it (LeftAsFound) or, where they could not
// be put there, still in the SAVE's journal (LeftWithJournal).
enum class CutShortSave { None, OldPutBack, NewKept, LeftAsFound, LeftWithJournal };

// One open file. Every failure comes back as a FileError. Each call takes
// the control of the call (CallControl.h); the calls without one make it
// with a control of their own, never cancelled. The public calls are the
// ones callers use; a file's class implements the protected ones they call.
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
    FileError write(const QByteArray &bytes, CallControl &control) { return writeData(bytes, control); }
    FileError write(const QByteArray &bytes)
    {
        CallControl direct;
        return writeData(bytes, direct);
    }
    // Hands back the next 1 to maxBytes bytes (fewer when fewer are at hand),
    // or PastEnd and nothing at the end of the file. Lines are the caller's
    // to split: a line end need not be a single byte.
    FileError read(QByteArray &bytes, qsizetype maxBytes, CallControl &control)
    {
        return readData(bytes, maxBytes, control);
    }
    FileError read(QByteArray &bytes, qsizetype maxBytes)
    {
        CallControl direct;
        return readData(bytes, maxBytes, direct);
    }
    // Flushes and closes; a written file takes its final place here. Returns
    // the failure of any write not yet reported (e.g. DeviceIo for a full
    // disk). A file destroyed without close() is abandoned: a replacement
    // being written is thrown away and the old file stays as it was.
    //
    // When it returns None, identity tells what was read or written: the
    // file as it was opened, with the hash of every byte read() handed out
    // (a regular file), or the file as it now stands at its name, with the
    // hash of every byte written. After a failure it is left as it was.
    FileError close(FileIdentity &identity, CallControl &control) { return closeFile(identity, control); }
    FileError close(FileIdentity &identity)
    {
        CallControl direct;
        return closeFile(identity, direct);
    }
    // The same, for a caller that does not need the identity.
    FileError close()
    {
        FileIdentity unused;
        return close(unused);
    }

protected:
    virtual FileError writeData(const QByteArray &bytes, CallControl &control) = 0;
    virtual FileError readData(QByteArray &bytes, qsizetype maxBytes, CallControl &control) = 0;
    virtual FileError closeFile(FileIdentity &identity, CallControl &control) = 0;
};

// The host file system as the guarded opener sees it. Names are the ones the
// operator typed (Windows style), in the case they were typed: the prompt
// upper-cases the name it shows, and a file system that tells letters of
// either case apart finds the file by the spelling typed first.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Whether an ordinary file of that name exists.
    FileError exists(const QString &name, bool &exists, CallControl &control)
    {
        return findFile(name, exists, control);
    }
    FileError exists(const QString &name, bool &exists)
    {
        CallControl direct;
        return findFile(name, exists, direct);
    }
    // Opens for writing (created or emptied) or reading.
    FileError open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file, CallControl &control)
    {
        return openFile(name, mode, file, control);
    }
    FileError open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file)
    {
        CallControl direct;
        return openFile(name, mode, file, direct);
    }
    // What is at the name now, following links (see FileIdentity): nothing
    // (exists false, and None: a missing file is no failure), a regular file
    // whose first hashBytes bytes are read and hashed (none for kNotHashed;
    // one that cannot be read has no hash), or anything else, which is never
    // opened or read.
    FileError identify(const QString &name, qint64 hashBytes, FileIdentity &identity, CallControl &control)
    {
        return identifyFile(name, hashBytes, identity, control);
    }
    FileError identify(const QString &name, qint64 hashBytes, FileIdentity &identity)
    {
        CallControl direct;
        return identifyFile(name, hashBytes, identity, direct);
    }
    // Puts right what a SAVE of that name left when a kill or a power cut
    // ended it in the middle of a rewrite in place, and says what it found.
    // A file system that never leaves such a thing finds nothing.
    FileError recoverCutShortSave(const QString &name, CutShortSave &found, CallControl &control)
    {
        return recoverSave(name, found, control);
    }
    FileError recoverCutShortSave(const QString &name, CutShortSave &found)
    {
        CallControl direct;
        return recoverSave(name, found, direct);
    }

protected:
    // What a file system's class implements; the public calls above, with a
    // control or without one, all come here.
    virtual FileError findFile(const QString &name, bool &exists, CallControl &control) = 0;
    virtual FileError openFile(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file,
                               CallControl &control) = 0;
    virtual FileError identifyFile(const QString &name, qint64 hashBytes, FileIdentity &identity,
                                   CallControl &control) = 0;
    virtual FileError recoverSave(const QString &name, CutShortSave &found, CallControl &control)
    {
        (void)name, (void)control;
        found = CutShortSave::None;
        return FileError::None;
    }
};

} // namespace hitvane
