#pragma once

#include "fileaccess/FileSystem.h"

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

    // The bytes as they are, with no conversion and no line end: see
    // OpenFile::write and OpenFile::read. Callers encode and split the text
    // themselves. A number with no open file gives BadFileNameOrNumber and
    // does nothing.
    FileError write(qint16 number, const QByteArray &bytes);
    FileError read(qint16 number, QByteArray &bytes, qsizetype maxBytes);
    // What the operator last saw at the name of a file being written (see
    // OpenFile::expect); BadFileNameOrNumber for a number with no open file.
    FileError expect(qint16 number, const FileIdentity &seen);
    // Closes and frees the number, also when closing reports a failure. The
    // failure of a write not yet reported comes back here (DeviceIo for a
    // full disk); a written file takes its place only when this returns None.
    FileError close(qint16 number);
    // The same; when it returns None, identity tells what the file held when
    // it was read, or holds now that it was written (OpenFile::close).
    FileError close(qint16 number, FileIdentity &identity);

private:
    std::array<std::unique_ptr<OpenFile>, kMaxFiles> m_files;
};

} // namespace hitvane
