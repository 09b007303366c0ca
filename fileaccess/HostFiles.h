#pragma once

#include "fileaccess/FileSystem.h"
#include "fileaccess/UniqueFd.h"

#include <QByteArray>
#include <memory>

namespace hitvane {

// The size of the blocks the host files read and write in.
inline constexpr qsizetype kHostBlockSize = 64 * 1024;

// A file opened for reading, read in blocks; see OpenFile::readLine for how
// lines are split and cut.
class HostReadFile : public OpenFile {
public:
    explicit HostReadFile(UniqueFd fd);

    FileError writeLine(const QByteArray &) override { return FileError::BadFileMode; }
    FileError write(const QByteArray &) override { return FileError::BadFileMode; }
    bool atEnd() override;
    FileError readLine(QByteArray &line, qsizetype maxBytes) override;
    FileError read(QByteArray &bytes, qsizetype maxBytes) override;
    FileError close() override;

private:
    bool fill();
    void skipLineEnd();

    UniqueFd m_fd;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_ended = false;
    int m_error = 0; // errno of a failed read
};

// A file opened for writing, through a buffer.
//
// This and not QSaveFile: the error dialog needs the exact errno of a failed
// open, write, sync or rename to pick its message, which QFileDevice folds
// into a few broad errors; QSaveFile would replace a device or FIFO instead
// of writing to it; and a replacement here keeps the old file's owner, group
// and permission bits, where QSaveFile's temporary file has its own.
//
// A replacement is written under a temporary name next to the final one:
// commit() (what close() does) flushes it to disk and renames it over the
// final name, and cancelWriting() (what abandoning the file does) removes it,
// so a reader sees either the old file or the whole new one. A direct file
// is the file itself, emptied or a device; it is written where it is.
class HostWriteFile : public OpenFile {
public:
    static std::unique_ptr<HostWriteFile> replacement(UniqueFd fd, QByteArray tempPath,
                                                      QByteArray finalPath);
    // sync: flush the data to disk at close (not for devices and FIFOs).
    static std::unique_ptr<HostWriteFile> direct(UniqueFd fd, bool sync);
    ~HostWriteFile() override;

    FileError writeLine(const QByteArray &bytes) override;
    FileError write(const QByteArray &bytes) override;
    bool atEnd() override { return true; }
    FileError readLine(QByteArray &line, qsizetype) override
    {
        line.clear();
        return FileError::BadFileMode;
    }
    FileError read(QByteArray &bytes, qsizetype) override
    {
        bytes.clear();
        return FileError::BadFileMode;
    }
    FileError close() override { return commit(); }

private:
    HostWriteFile(UniqueFd fd, QByteArray tempPath, QByteArray finalPath, bool sync);

    // Writes the rest, syncs, closes and, for a replacement, puts it in place;
    // on any failure it cancels instead.
    FileError commit();
    // Closes without putting anything in place; a replacement is removed.
    void cancelWriting();
    void flush();
    // Keeps the first failure: the one the operator is told about.
    void remember(int err);

    UniqueFd m_fd;
    QByteArray m_tempPath; // empty for a direct file
    QByteArray m_finalPath;
    bool m_sync;
    QByteArray m_buffer;
    int m_error = 0; // errno of the first failure
};

} // namespace hitvane
