#pragma once

#include "config/Sections.h"
#include "fileaccess/FileTable.h"

namespace hitvane {

// How much of a file LOAD reads: at most the 51 lines of its LineTable and at
// most this many bytes of text (line ends not counted). A counter file is
// about a kilobyte, so this is far beyond any real one; it keeps LOAD as quick
// on a huge or binary file as on a small one. A line that reaches the limit
// is cut there and nothing after it is read.
inline constexpr qsizetype kLoadByteBudget = 16 * 1024;

// LOAD's reading of an open file into a fresh table, within the limits above.
// Bytes that are not valid text and NUL bytes show as U+FFFD. Returns 0, or
// the error number of a failed read; the lines read before it are kept.
int readLineTable(FileTable &files, qint16 number, LineTable &table);

} // namespace hitvane
