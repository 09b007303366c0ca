#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace hitvane {

enum class OpenMode : int { ModeWrite = 1, ModeRead = 2 };
inline constexpr OpenMode ModeWrite = OpenMode::ModeWrite;
inline constexpr OpenMode ModeRead = OpenMode::ModeRead;

// One open file. Every failure comes back as a file error number (0 = fine),
// the same numbers that ReportFileError puts into words.
class OpenFile {
public:
    virtual ~OpenFile() = default;
    // Writes the bytes followed by carriage return and line feed.
    virtual int writeLine(const QByteArray &bytes) = 0;
    virtual bool atEnd() = 0;
    // Reads the next line without its line end (CR LF, LF or CR).
    virtual int readLine(QByteArray &line) = 0;
    // Flushes and closes; a written file takes its final place here.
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
