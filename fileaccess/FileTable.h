#pragma once

#include "fileaccess/FileSystem.h"

#include <QString>
#include <array>
#include <memory>

namespace hitvane {

// Open files by number, 1 to 255; 0 names no file. Owned by the window.
// Destroying the table abandons every file still open (a replacement being
// written is thrown away); commands close their files before they end.
class FileTable {
public:
    static constexpr int kMaxFiles = 255;

    FileTable();
    ~FileTable();
    FileTable(const FileTable &) = delete;
    FileTable &operator=(const FileTable &) = delete;

    // The lowest number not in use, or 0 when all are taken.
    qint16 lowestFree() const;
    bool inUse(qint16 number) const;
    // Ties an open file to a free number.
    void attach(qint16 number, std::unique_ptr<OpenFile> file);

    // Text goes through the system code page (QStringConverter::System,
    // UTF-8 here). A number with no open file gives BadFileNameOrNumber and
    // does nothing.
    //
    // writeLine: a character the code page cannot encode is written as "?"
    // (with UTF-8 only a lone surrogate is such a character); the rest of the
    // line is written as it is.
    FileError writeLine(qint16 number, const QString &text);
    // True at the end of the file, and for a number with no open file.
    bool atEnd(qint16 number);
    // The next line without its line end (CR LF, LF or CR); PastEnd and ""
    // at the end of the file. Bytes that are not valid in the code page
    // become U+FFFD. A line longer than maxBytes bytes comes back in pieces
    // of maxBytes bytes, one piece per call (see OpenFile::readLine).
    // rawBytes, when given, receives how many bytes of text the line took in
    // the file (its line end not counted).
    FileError readLine(qint16 number, QString &text, qsizetype maxBytes = kDefaultMaxLineBytes,
                       qsizetype *rawBytes = nullptr);
    // The bytes as they are, with no conversion and no line end: see
    // OpenFile::write and OpenFile::read. For callers that encode and split
    // the text themselves.
    FileError write(qint16 number, const QByteArray &bytes);
    FileError read(qint16 number, QByteArray &bytes, qsizetype maxBytes);
    // Closes and frees the number, also when closing reports a failure. The
    // failure of a write not yet reported comes back here (DeviceIo for a
    // full disk); a written file takes its place only when this returns None.
    FileError close(qint16 number);

private:
    std::array<std::unique_ptr<OpenFile>, kMaxFiles> m_files;
};

} // namespace hitvane
