// ---------------------------------------------------------------------------
// The old bytes of a file that is rewritten in place, kept on the disk until
// the rewrite is synced, as a database keeps a rollback journal: memory
// cannot hold them through a kill or a power cut.
//
// Where: beside the file, as ".NAME.hitvane-<stamp>-journal" (Leftovers.h).
//   Where the folder takes no new names, or keeps every name made in it (the
//   very reasons many files are rewritten in place), in the user's data
//   folder instead: <data home>/hitvane/journals/<key>.hitvane-<stamp>-journal,
//   the key naming the file by its folder's path and its name. Where neither
//   takes it (no data home, or one this user cannot write), the old bytes
//   are kept in memory alone: a failure or the program's end still puts them
//   back, a kill or a power cut cannot.
// What: the file's inode, its old and new lengths, a hash of the old and of
//   the new bytes, the old bytes, and a hash of all of that last, so that a
//   journal cut short by a kill tells itself apart: the file was not touched
//   yet then.
// When: written and synced, with its folder, before the first byte of the file
//   changes; removed once the file holds the new bytes and was synced, or the
//   old ones again and was synced.
// Found: by the next LOAD or SAVE of the file (recoverRewrites), when its
//   writer is dead (Leftovers.h). A file that holds the new bytes whole keeps
//   them; any other gets the old bytes and the old length back, synced; then
//   the journal goes. A journal cut short, or beside another file by now
//   (another inode: the file was replaced since), goes alone.
// ---------------------------------------------------------------------------
#pragma once

#include "fileaccess/CallControl.h"
#include "fileaccess/FileError.h"
#include "fileaccess/FileSystem.h"
#include "fileaccess/host/UniqueFd.h"

#include <QByteArray>
#include <sys/stat.h>

namespace hitvane {

class RewriteJournal {
public:
    RewriteJournal() = default;
    RewriteJournal(RewriteJournal &&) = default;
    RewriteJournal &operator=(RewriteJournal &&) = default;
    // Leaves the journal where it is: one that was not finished is what the
    // next LOAD or SAVE puts the file right by.
    ~RewriteJournal() = default;

    // Writes and syncs the journal of the file named name in folder, whose
    // fstat is file, before its oldBytes are rewritten as newBytes. A journal
    // that cannot be written whole is removed again (the failure returned);
    // one that has no place is not written (None).
    FileError write(int folder, const QByteArray &name, const struct stat &file,
                    const QByteArray &oldBytes, const QByteArray &newBytes, CallControl &control);
    // The file holds what it is to hold, synced: removes the journal and
    // syncs its folder.
    void finish(CallControl &control);

    // Where a written journal is (for tests): its folder and name.
    int folder() const { return m_folder.get(); }
    const QByteArray &name() const { return m_name; }

private:
    UniqueFd m_folder; // the folder the journal is in
    QByteArray m_name;
};

// Puts right what the rewrites of name in folder that dead writers left
// behind: see above. recovered tells what the operator should hear of
// (CutShortSave::None when nothing was found or only broken journals). A
// failure to put the old bytes back is returned, and the journal stays.
FileError recoverRewrites(int folder, const QByteArray &name, CutShortSave &recovered, CallControl &control);

// Whether the folder keeps every name made in it (append-only) or takes none
// (immutable). A folder that cannot be asked (not readable, or a file system
// without these flags) is taken to have neither.
bool folderKeepsItsNames(int folder);

} // namespace hitvane
