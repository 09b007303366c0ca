// ---------------------------------------------------------------------------
// The life of a temporary file, which a replacement is written to.
//
// Made: in the folder of the final file (through the folder's descriptor,
//   see ResolvedPath.h), so that the rename stays within one file system, and
//   named ".<name>.hitvane-<stamp>-XXXXXX" (Leftovers.h): the final file's
//   name, the writer's stamp and six random characters; close-on-exec,
//   created new (O_EXCL) with the mode it is asked for: 0666 for a new file,
//   so that the umask or the folder's default ACL give it exactly what any
//   other new file gets there, 0600 for the replacement of a file, which
//   then takes the old file's metadata (FileMetadata.h) before a byte is written.
//   Just before it is made, the temporary files that dead writers of the
//   same final file left are removed (see below).
// Written: through the I/O layer (HostIo.h), like any file.
// Synced: its bytes reach the disk before its name can take the final place.
// Checked: immediately before the rename, the final name must still hold
//   what the operator saw there (checkAtName, HostFiles.h): the same file, unchanged, or
//   nothing; otherwise it is not renamed (Changed) but removed.
// Renamed into place: over the final name, in one step, so a reader sees the
//   old file or the whole new one and never a mixture; the folder is synced
//   so that the rename lasts. From then on it is the final file. A call whose
//   caller gave it up (CallControl.h) is not renamed but removed; once the
//   rename was asked for, it is no longer called back. Where nothing was at
//   the name, the rename refuses to replace what another program put there
//   since (RENAME_NOREPLACE).
// Removed: instead of the rename, on any failure, and when the file being
//   written is abandoned; the old file stays as it was.
//
// A kill that gives the writer no chance to clean up (SIGKILL, a power cut)
// leaves the temporary file behind. The stamp in its name tells such a
// leftover from the file of a writer that still runs (a second copy of the
// program saving the same file): the next SAVE of that file removes those
// that Leftovers.h proves dead writers' of this user, and leaves its own,
// those of running writers, other users' and every other name.
// ---------------------------------------------------------------------------
#pragma once

#include "fileaccess/CallControl.h"
#include "fileaccess/FileError.h"
#include "fileaccess/host/UniqueFd.h"

#include <QByteArray>
#include <sys/stat.h>
#include <sys/types.h>

namespace hitvane {

class TemporaryFile {
public:
    // Removes the leftovers of the writers of finalName in folder (a
    // descriptor, which the file keeps a copy of) that were killed, and makes
    // the temporary file with the given mode; see isOpen() and makeError()
    // for how that went.
    static TemporaryFile make(int folder, const QByteArray &finalName, mode_t mode, CallControl &control);

    TemporaryFile(TemporaryFile &&other) noexcept;
    TemporaryFile &operator=(TemporaryFile &&) = delete;
    // Removes the file unless it was renamed into place.
    ~TemporaryFile() { remove(); }

    // Open from a successful make() until close().
    bool isOpen() const { return m_fd.isValid(); }
    int fd() const { return m_fd.get(); }
    // The errno of a failed make(), else 0.
    int makeError() const { return m_makeError; }
    // The folder and the name it is to take there.
    int folder() const { return m_folder.get(); }
    const QByteArray &finalName() const { return m_finalName; }

    FileError sync();
    FileError close();
    // Reads the closed file's bytes back.
    FileError readBack(QByteArray &bytes, CallControl &control) const;
    // Puts the closed file in the final name's place and syncs the folder: a
    // new file (replaced null) only where nothing is at the name, the
    // replacement of a file only where the name still holds that file
    // (replaced: its fstat at the open; same size and modification time).
    // 0, or an errno, and then the file is still there: ECANCELED when the
    // caller gave the call up before the rename could be claimed, EEXIST
    // when the name holds something else (a file came, was put in place of
    // the one replaced, or that one was removed), ENOTSUP when the file
    // system can neither rename without replacing nor link (a new file must
    // then be made by its name), or the errno of the rename.
    int renameIntoPlace(const struct stat *replaced, CallControl &control);
    // Closes and unlinks it, unless it is in place by now.
    void remove();

private:
    TemporaryFile(UniqueFd folder, QByteArray finalName);

    UniqueFd m_folder;
    UniqueFd m_fd;
    QByteArray m_name; // in the folder; empty when not made, and once in place or removed
    QByteArray m_finalName;
    int m_makeError = 0;
};

} // namespace hitvane
