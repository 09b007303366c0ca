#pragma once

#include "config/Sections.h"
#include "config/TextEncoding.h"

#include <QList>

namespace hitvane {

// The merge SAVE makes when another program wrote the file since the program
// last read or wrote it. The file is 23 independent lines, so each line is
// decided on its own, against the version both sides started from (base):
//   - changed in the window only: the window's text;
//   - changed in the file only, or on neither side: the file's line;
//   - changed on both sides to the same text: the file's line, once;
//   - changed on both sides differently: a conflict, decided by onConflict.
// The window's line is changed when its text is not the base's text; the
// file's line is changed when its bytes are not the base's bytes (a line
// another program rewrote with the same bytes is no change, whatever codec
// each side read it in).
//
// Only sound when both versions are files in the layout, in the same
// encoding (see canMergeLines): then line k of each is the same caption or
// field.
enum class MergeSide { Window, File };

struct MergedLines {
    // The text of each line SAVE is to write. Written against the file's
    // lines (linesToWrite), a line taken from the file keeps its bytes.
    FileLines lines;
    // The lines (0-based) changed differently on both sides, in file order.
    QList<int> conflicts;
    // The lines (0-based) whose text is not the window's: those the window
    // takes in once they are written.
    QList<int> fromFile;
};

MergedLines mergeLines(const KeptLines &base, const FileLines &window, const KeptLines &file,
                       MergeSide onConflict);

// Decides the conflicts of a merge made with the window's side taken
// (MergeSide::Window) for side, as mergeLines with that side would have:
// the merge need not be made again once the operator has chosen.
void decideConflicts(MergedLines &merged, const KeptLines &file, MergeSide side);

// The encoding LOAD finds in a file of these lines: UTF-16 as it is; for a
// file of bytes, Windows1252 when any line's bytes are not UTF-8, else UTF-8;
// the mark as it is.
FileEncoding encodingAsRead(const KeptLines &lines, const FileEncoding &encoding);

// Whether the file's version (as LOAD reads it now, fileInLayout when LOAD
// would give every line back at its own line number) can be merged line by
// line with the base: both in the layout and read in the same encoding.
bool canMergeLines(bool baseInLayout, const KeptLines &base, const FileEncoding &baseEncoding,
                   bool fileInLayout, const FileEncoding &fileEncoding);

} // namespace hitvane
