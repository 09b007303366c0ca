#pragma once

#include "config/Sections.h"
#include "fileaccess/FileTable.h"

namespace hitvane {

// How much of a file LOAD reads: at most the 51 lines of its LineTable and at
// most this many bytes of text (line ends not counted). The default file is
// about 500 bytes and a counter file rarely much more, so this leaves room for
// long values many times over; it keeps LOAD as quick on a huge or binary file
// as on a small one, and keeps its memory small (every byte read is held as
// bytes and again as text for a moment). A line that reaches the limit is cut
// there and nothing after it is read.
inline constexpr qsizetype kLoadByteBudget = 8 * 1024;

// LOAD's reading of an open file into a fresh table, within the limits above.
// Bytes that are not valid text and NUL bytes show as U+FFFD. Returns None,
// or the error of a failed read; the lines read before it are kept.
FileError readLineTable(FileTable &files, qint16 number, LineTable &table);

} // namespace hitvane
