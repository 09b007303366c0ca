#pragma once

#include "fileaccess/FileSystem.h"
#include "fileaccess/HostWaiting.h"
#include "fileaccess/UniqueFd.h"

#include <QByteArray>
#include <memory>
#include <sys/types.h>

namespace hitvane {

// The size of the blocks the host files read and write in.
inline constexpr qsizetype kHostBlockSize = 64 * 1024;

// A file opened for reading, read in blocks. The descriptor is non-blocking:
// a pipe or terminal with nothing to read is waited for as HostWaiting says.
class HostReadFile : public OpenFile {
public:
    explicit HostReadFile(UniqueFd fd, HostWaiting waiting = {});

    FileError write(const QByteArray &) override { return FileError::BadFileMode; }
    FileError read(QByteArray &bytes, qsizetype maxBytes) override;
    FileError close() override;

private:
    bool fill();

    UniqueFd m_fd;
    HostWaiting m_waiting;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_ended = false;
    FileError m_error = FileError::None; // of a failed read
};

// A file opened for writing, through a buffer.
//
// This and not QSaveFile: the error dialog needs the exact errno of a failed
// open, write, sync or rename to pick its message, which QFileDevice folds
// into a few broad errors; QSaveFile would replace a device or FIFO instead
// of writing to it; and a replacement here keeps the old file's owner, group
// and permission bits, where QSaveFile's temporary file has its own.
//
// Three ways of writing:
//   - replacement: the bytes go to a temporary file next to the final one
//     (see createTemporary below); close() flushes it to disk and renames it over
//     the final name, and abandoning the file removes it, so a reader sees
//     either the old file or the whole new one.
//   - in place, for a regular file that cannot be replaced: the bytes stay in
//     memory until close(), which keeps the old bytes the new ones will
//     cover, makes sure the disk has room for the new length, writes the new
//     bytes over the old ones from the start, cuts the file to their length
//     last and syncs. On any failure the old bytes and the old length are
//     put back. Abandoning the file leaves it untouched.
//   - direct, for a device or a FIFO: written as it is, never replaced or
//     synced; the descriptor is non-blocking and a device with no room is
//     waited for as HostWaiting says. A reader that went away gives
//     DeviceUnavailable, never a SIGPIPE.
class HostWriteFile : public OpenFile {
public:
    static std::unique_ptr<HostWriteFile> replacement(UniqueFd fd, QByteArray tempPath,
                                                      QByteArray finalPath);
    // fd must be open for reading and writing: the old bytes are read back.
    static std::unique_ptr<HostWriteFile> inPlace(UniqueFd fd);
    static std::unique_ptr<HostWriteFile> direct(UniqueFd fd, HostWaiting waiting = {});
    ~HostWriteFile() override;

    FileError write(const QByteArray &bytes) override;
    FileError read(QByteArray &bytes, qsizetype) override
    {
        bytes.clear();
        return FileError::BadFileMode;
    }
    FileError close() override { return commit(); }

private:
    enum class Way { Replacement, InPlace, Direct };
    HostWriteFile(Way way, UniqueFd fd, QByteArray tempPath, QByteArray finalPath,
                  HostWaiting waiting);

    // Writes the rest, syncs, closes and, for a replacement, puts it in place;
    // on any failure it cancels instead.
    FileError commit();
    // Closes without putting anything in place; a replacement is removed.
    void cancelWriting();
    void flush();
    // Keeps the first failure: the one the operator is told about.
    void remember(FileError error);

    Way m_way;
    UniqueFd m_fd;
    QByteArray m_tempPath; // a replacement's, until it is in place
    QByteArray m_finalPath;
    HostWaiting m_waiting;
    QByteArray m_buffer;
    FileError m_error = FileError::None;
};

// ---------------------------------------------------------------------------
// The temporary file a replacement is written to lies next to the final file
// and is named ".<name>.hitvane-<pid>-XXXXXX": the final file's name (cut to
// 64 bytes), the writer's process id and six random characters. A writer
// that is killed before it can clean up leaves it behind; the pid tells such
// a leftover from the file of a writer that still runs (a second copy of the
// program saving the same file), so the next SAVE of that file removes the
// leftovers of writers that are gone and nothing else.
// ---------------------------------------------------------------------------

// Creates the temporary file for finalPath (mode 0600, close-on-exec);
// invalid with errno on failure. tempPath receives its path.
UniqueFd createTemporary(const QByteArray &finalPath, QByteArray &tempPath);

// The writer's pid when entryName (a name in finalPath's folder) is one of
// finalPath's temporary files; 0 when it is any other name.
pid_t temporaryWriter(const QByteArray &entryName, const QByteArray &finalPath);

// Whether a process of that id runs (also one of another user).
bool processRuns(pid_t pid);

// Removes the regular files among finalPath's temporary files whose writer
// no longer runs; this process's own and every other name stay.
void removeLeftovers(const QByteArray &finalPath, bool (*runs)(pid_t) = processRuns);

} // namespace hitvane
