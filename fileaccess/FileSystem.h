#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace hitvane {

enum class OpenMode : int { ModeWrite = 1, ModeRead = 2 };
inline constexpr OpenMode ModeWrite = OpenMode::ModeWrite;
inline constexpr OpenMode ModeRead = OpenMode::ModeRead;

// Error numbers the file layer hands out besides the host failures of
// HostFileSystem. 67 and 53 have no message, so the opener gives up on them
// quietly; 52 and 62 are put into words by ReportFileError.
inline constexpr int ErrorBadFileNumber = 52;   // no file open under that number
inline constexpr int ErrorPastEnd = 62;         // read past the end of the file
inline constexpr int ErrorTooManyFiles = 67;    // all 255 file numbers are in use
inline constexpr int ErrorFileNotFound = 53;    // reading a file that is not there

// The longest piece of a line that readLine(line) hands back (1 MiB); see
// OpenFile::readLineLimited.
inline constexpr qsizetype DefaultMaxLineBytes = qsizetype(1) << 20;

// One open file. Every failure comes back as a file error number (0 = fine),
// the same numbers that ReportFileError puts into words.
class OpenFile {
public:
    virtual ~OpenFile() = default;
    // Writes the bytes followed by carriage return and line feed. Writes may
    // be buffered: a failure can show here or only at close().
    virtual int writeLine(const QByteArray &bytes) = 0;
    // True when no byte is left to read (also after a read failure, which the
    // next readLine reports).
    virtual bool atEnd() = 0;
    // Reads the next line without its line end. A line ends at CR LF, at a
    // lone LF or at a lone CR; the last line needs no line end. At the end of
    // the file it returns 62 and an empty line.
    // The host file system's files read at most DefaultMaxLineBytes here,
    // as readLineLimited(line, DefaultMaxLineBytes) does.
    virtual int readLine(QByteArray &line) = 0;
    // Reads at most maxBytes (at least 1) bytes of the next line. A line
    // longer than that comes back in pieces of maxBytes: the first call gets
    // the first maxBytes bytes, the next call goes on where it stopped, and
    // only the last piece is followed by the line end. So a 1 GiB line with
    // no line end costs maxBytes of memory per call and never blocks the
    // caller for longer than reading maxBytes; a caller that wants at most N
    // lines stops after N calls. A line of exactly maxBytes followed by its
    // line end comes back whole, with no empty piece after it.
    // The default here, meant for in-memory test files, reads the whole line
    // and cuts it (the rest of that line is dropped); the host file system's
    // files read in buffered blocks, split as described and never hold more
    // than maxBytes of one line.
    virtual int readLineLimited(QByteArray &line, qsizetype maxBytes)
    {
        int err = readLine(line);
        if (err == 0 && maxBytes > 0 && line.size() > maxBytes)
            line.truncate(maxBytes);
        return err;
    }
    // Flushes and closes; a written file takes its final place here. Returns
    // the failure of any write not yet reported (e.g. 57 for a full disk).
    // A file destroyed without close() is abandoned: a replacement being
    // written is thrown away and the old file stays as it was.
    virtual int close() = 0;
};

// The host file system as the guarded opener sees it. Names are the ones the
// operator typed (Windows style, upper-cased by the prompt).
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Whether an ordinary file of that name exists. Returns an error number.
    virtual int exists(const QString &name, bool &exists) = 0;
    // Opens for writing (created or emptied) or reading. Returns an error number.
    virtual int open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file) = 0;
};

} // namespace hitvane
