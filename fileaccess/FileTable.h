#pragma once

#include "fileaccess/FileSystem.h"

#include <QString>
#include <array>
#include <memory>

namespace hitvane {

// Open files by number, 1 to 255; 0 names no file. Owned by the window.
class FileTable {
public:
    static constexpr int MaxFiles = 255;

    FileTable();
    ~FileTable();
    FileTable(const FileTable &) = delete;
    FileTable &operator=(const FileTable &) = delete;

    // The lowest number not in use, or 0 when all are taken.
    qint16 lowestFree() const;
    bool inUse(qint16 number) const;
    // Ties an open file to a free number.
    void attach(qint16 number, std::unique_ptr<OpenFile> file);

    // Text goes through the system code page. Each returns an error number.
    int writeLine(qint16 number, const QString &text);
    bool atEnd(qint16 number);
    int readLine(qint16 number, QString &text);
    // Closes and frees the number, also when closing reports a failure.
    int close(qint16 number);

private:
    std::array<std::unique_ptr<OpenFile>, MaxFiles> files_;
};

} // namespace hitvane
