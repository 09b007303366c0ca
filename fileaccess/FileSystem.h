#pragma once

#include "fileaccess/FileError.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace hitvane {

enum class OpenMode : int { ModeWrite = 1, ModeRead = 2 };
inline constexpr OpenMode ModeWrite = OpenMode::ModeWrite;
inline constexpr OpenMode ModeRead = OpenMode::ModeRead;

// The longest piece of a line a plain read hands back (1 MiB); see
// OpenFile::readLine.
inline constexpr qsizetype kDefaultMaxLineBytes = qsizetype(1) << 20;

// One open file. Every failure comes back as a FileError.
class OpenFile {
public:
    virtual ~OpenFile() = default;
    // Writes the bytes followed by carriage return and line feed. Writes may
    // be buffered: a failure can show here or only at close().
    virtual FileError writeLine(const QByteArray &bytes) = 0;
    // True when no byte is left to read (also after a read failure, which the
    // next readLine reports).
    virtual bool atEnd() = 0;
    // Reads at most maxBytes (at least 1) bytes of the next line, without its
    // line end. A line ends at CR LF, at a lone LF or at a lone CR; the last
    // line needs no line end. At the end of the file it returns PastEnd and an
    // empty line.
    // A line longer than maxBytes comes back in pieces of maxBytes: the first
    // call gets the first maxBytes bytes, the next call goes on where it
    // stopped, and only the last piece is followed by the line end. So a
    // 1 GiB line with no line end costs maxBytes of memory per call and never
    // blocks the caller for longer than reading maxBytes; a caller that wants
    // at most N lines stops after N calls. A line of exactly maxBytes followed
    // by its line end comes back whole, with no empty piece after it.
    virtual FileError readLine(QByteArray &line, qsizetype maxBytes) = 0;
    // The bytes as they are, for callers that split lines themselves (text
    // whose line ends are not single bytes). write adds no line end; writes
    // are buffered like writeLine's. read hands back the next 1 to maxBytes
    // bytes (fewer when fewer are at hand), or PastEnd and nothing at the end
    // of the file.
    virtual FileError write(const QByteArray &bytes) = 0;
    virtual FileError read(QByteArray &bytes, qsizetype maxBytes) = 0;
    // Flushes and closes; a written file takes its final place here. Returns
    // the failure of any write not yet reported (e.g. DeviceIo for a full
    // disk). A file destroyed without close() is abandoned: a replacement
    // being written is thrown away and the old file stays as it was.
    virtual FileError close() = 0;
};

// The host file system as the guarded opener sees it. Names are the ones the
// operator typed (Windows style, upper-cased by the prompt).
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Whether an ordinary file of that name exists.
    virtual FileError exists(const QString &name, bool &exists) = 0;
    // Opens for writing (created or emptied) or reading.
    virtual FileError open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file) = 0;
};

} // namespace hitvane
