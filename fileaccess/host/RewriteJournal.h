// ---------------------------------------------------------------------------
// The old bytes of a file that is rewritten in place, kept on the disk until
// the rewrite is synced, as a database keeps a rollback journal: memory
// cannot hold them through a kill or a power cut.
//
// Where: beside the file, as ".NAME.hitvane-<stamp>-journal" (Leftovers.h),
//   mode 0600. Where the folder takes no new names, or keeps every name made
//   in it (the very reasons many files are rewritten in place), in the
//   user's data folder instead: <data home>/hitvane/journals/<key>.hitvane-
//   <stamp>-journal, the key naming the file by its folder's path and its
//   name. Where neither takes it (no data home, or one this user cannot
//   write), the old bytes are kept in memory alone: a failure or the
//   program's end still puts them back, a kill or a power cut cannot.
// What: the file's identity (device, inode, birth time where the file system
//   keeps one, and its change time when the rewrite began), its whole name,
//   the old and the new bytes, and a hash of all of that, so that a journal
//   cut short by a kill tells itself apart: the file was not touched yet
//   then. Marks follow, each with a hash of its own and synced: "writing"
//   (with the file's change time) just before the first byte of the file
//   changes, and "written" (with the change time again) once the new bytes
//   are synced.
// When: written and synced, with its folder, before the first byte of the file
//   changes; removed once the file holds the new bytes and was synced, or the
//   old ones again and was synced.
// Found: by the next LOAD or SAVE of the file (recoverRewrites), when its
//   writer is proven dead (Leftovers.h), it is opened and checked as
//   Leftovers.h says, and it names this very file. Recovery writes into the
//   file only under proof that the file is this rewrite's own torn write:
//   - it is the same file: device (the journal's own, when both lay on one
//     file system: a share mounted again, or a disk found again after a
//     power cut, may come under another number), inode, birth time, and a
//     change time no earlier than the last mark's (a bound, not an
//     equality: a share's server may set the change time itself);
//   - its bytes are one of the states the rewrite passes through: the old
//     bytes; the new bytes whole (kept); or, after the "writing" mark, each
//     4 KiB page the new bytes up to a point followed by the old ones, at a
//     length between the old and the new one as the write grows the file;
//     after the "written" mark, the new bytes followed by the old tail not
//     yet cut.
//   A torn state gets the old bytes and the old length back, synced. Old or
//   new bytes need no write. Anything else (another file at the name, no
//   file, bytes the rewrite never made) is left exactly as it is: the old
//   bytes are kept for the operator beside it in NAME.before-save (mode
//   0600, never over an existing file), and the journal goes. Where that
//   file cannot be made, the journal stays and is told of again. A journal
//   of another file (another whole name) is left alone.
//
// A rewrite keeps both the old and the new bytes in memory and in its
// journal: a file larger than kLargestRewrite is not rewritten in place
// (TooLargeToRewrite), so that memory and the journal stay bounded.
// ---------------------------------------------------------------------------
#pragma once

#include "fileaccess/CallControl.h"
#include "fileaccess/FileError.h"
#include "fileaccess/FileSystem.h"
#include "fileaccess/host/UniqueFd.h"

#include <QByteArray>
#include <sys/stat.h>

namespace hitvane {

// The largest file, old or new, that is rewritten in place.
inline constexpr qint64 kLargestRewrite = qint64(16) << 20;

// The name the old bytes are kept under when recovery may not put them back.
QByteArray keptBeforeSaveName(const QByteArray &name);

class RewriteJournal {
public:
    // What a mark records.
    enum class Mark : quint64 { Writing = 1, Written = 2 };

    RewriteJournal() = default;
    RewriteJournal(RewriteJournal &&) = default;
    RewriteJournal &operator=(RewriteJournal &&) = default;
    // Leaves the journal where it is: one that was not finished is what the
    // next LOAD or SAVE puts the file right by.
    ~RewriteJournal() = default;

    // Writes and syncs the journal of the file named name in folder, open as
    // fileFd, whose fstat is file, before its oldBytes are rewritten as
    // newBytes. A journal that cannot be written whole is removed again (the
    // failure returned); one that has no place is not written (None). Where
    // the folder takes none, it goes to the folder "journals" in dataHome
    // (the program's folder in the user's data home, made on demand; empty:
    // there is none).
    FileError write(int folder, const QByteArray &name, int fileFd, const struct stat &file,
                    const QByteArray &oldBytes, const QByteArray &newBytes, const QByteArray &dataHome,
                    CallControl &control);
    // Adds a mark with the change time of the file open as fileFd, synced.
    FileError mark(Mark what, int fileFd, CallControl &control);
    // The file holds what it is to hold, synced: removes the journal and
    // syncs its folder.
    void finish(CallControl &control);

    // Where a written journal is (for tests): its folder and name.
    int folder() const { return m_folder.get(); }
    const QByteArray &name() const { return m_name; }

private:
    UniqueFd m_folder; // the folder the journal is in
    QByteArray m_name;
    UniqueFd m_fd;     // open while marks may follow
    struct stat m_st {};
    qint64 m_end = 0;
    QByteArray m_bodyHash;
};

// Puts right what the rewrites of name in folder that dead writers left
// behind: see above. recovered tells what the operator should hear of
// (CutShortSave::None when nothing was found or only broken journals). A
// failure is returned, and the journal stays; a call given up before its
// first effect (CallControl::claim) is Abandoned and changes nothing. The
// journals looked for are those beside the file and those in dataHome (as
// RewriteJournal::write puts them there).
FileError recoverRewrites(int folder, const QByteArray &name, const QByteArray &dataHome, CutShortSave &recovered,
                          CallControl &control);

// Whether the folder keeps every name made in it (append-only) or takes none
// (immutable). A folder that cannot be asked (not readable, or a file system
// without these flags) is taken to have neither.
bool folderKeepsItsNames(int folder);

} // namespace hitvane
