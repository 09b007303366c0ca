#pragma once

#include "config/Sections.h"
#include "config/TextEncoding.h"
#include "fileaccess/FileTable.h"

namespace hitvane {

// The most bytes LOAD takes for one line: the longest encoding of a line of
// kMaxLineLength characters (three bytes for each UTF-16 code unit in UTF-8,
// two in UTF-16, one in Windows-1252). A line of more bytes is over the limit
// whatever its encoding.
inline constexpr qsizetype kMaxLineBytes = 3 * qsizetype(kMaxLineLength);

// LOAD's reading of an open file.
//
// The file's first bytes tell its encoding (see FileEncoding): a UTF-16 mark
// makes it UTF-16 text, a UTF-8 mark is dropped and remembered, and the rest
// is UTF-8 when every byte read is valid UTF-8 and Windows-1252 otherwise.
// Lines end at CR LF, a lone LF or a lone CR (UTF-16 code units in UTF-16);
// the last line needs no line end. NUL characters stay in the text.
//
// Only the 23 lines of the file layout are read: no later line can reach the
// window. So what LOAD costs does not grow with the size of the file beyond
// them.
//
// A line longer than kMaxLineLength characters is cut to that length, and
// nothing after it is taken (nor read, once it passes kMaxLineBytes, so an
// endless line costs no more than that); cutLine then names it.
struct LoadedText {
    LineTable lines;
    FileEncoding encoding;
    int cutLine = 0; // 1-based number of the line that was cut, 0 for none
};

// Reads into a fresh LoadedText. Returns None, or the error of a failed read;
// the whole lines read before it are kept.
FileError readLoadedText(FileTable &files, qint16 number, LoadedText &text);

} // namespace hitvane
