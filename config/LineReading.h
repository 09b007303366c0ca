#pragma once

#include "config/Sections.h"
#include "config/TextEncoding.h"
#include "fileaccess/FileTable.h"

#include <QList>

namespace hitvane {

// The most bytes LOAD takes for one line: the longest encoding of a line of
// kMaxLineLength characters (three bytes for each UTF-16 code unit in UTF-8,
// two in UTF-16, one in Windows-1252). A line of more bytes is over the limit
// whatever its encoding.
inline constexpr qsizetype kMaxLineBytes = 3 * qsizetype(kMaxLineLength);

// How far LOAD reads past the layout's 23 lines, in bytes, to find the lines
// that SAVE would drop. Enough for any counter file many times over, and
// little enough that a file of a gigabyte, or an endless device, loads in a
// few milliseconds.
inline constexpr qsizetype kLaterBytes = qsizetype(1) << 20;

// The most line numbers LOAD's report names of one kind; it counts the rest.
inline constexpr int kLinesNamed = 5;

// Lines of a file of one kind: the first kLinesNamed named, all counted.
struct LineNumbers {
    QList<int> named; // 1-based
    int count = 0;
    void add(int line)
    {
        if (named.size() < kLinesNamed)
            named.append(line);
        ++count;
    }
    bool operator==(const LineNumbers &) const = default;
};

// The lines of a file after the layout's 23, as far as LOAD read them.
struct LaterLines {
    LineNumbers withText; // the lines that hold text
    bool unread = false;  // the file goes on past kLaterBytes after line 23
    bool operator==(const LaterLines &) const = default;
};

// LOAD's reading of an open file.
//
// The encoding (see FileEncoding):
//   - A file that starts with a UTF-16 mark is UTF-16 text when what follows
//     reads as UTF-16: an even number of bytes, no surrogate without its
//     partner, and line ends that are UTF-16 code units wherever a CR or LF
//     byte stands at all (a code-page file that happens to start with the
//     bytes of "ÿþ" has CR LF bytes that never make such a unit). Otherwise
//     it is read as bytes below, the mark's bytes part of line 1.
//   - Any other file is read line by line: a line that is valid UTF-8 is
//     shown as UTF-8, any other as Windows-1252, so a code-page file with one
//     line that another program wrote in UTF-8 shows both readably. The file
//     is a code-page file (Windows1252) when any line is not valid UTF-8, a
//     UTF-8 file otherwise.
//   - A UTF-8 mark at the very start is taken off and remembered, whatever
//     follows: it is no text, SAVE writes it back, and each line after it is
//     read as the line it is. (Left in line 1, it would make a header no
//     header, and the whole file would lose its places.)
// Lines end at CR LF, a lone LF or a lone CR (UTF-16 code units in UTF-16);
// the last line needs no line end. NUL characters stay in the text.
//
// The 23 lines of the layout are kept, each as its text and the codec it was
// read in, which gives the line's bytes back (see KeptLine), so that SAVE
// writes a line the operator did not change back as it was. Past them LOAD
// only counts, up to kLaterBytes, the lines a SAVE would drop, so what LOAD
// costs stops growing there.
//
// A line longer than kMaxLineLength characters is cut to that length, alone:
// the lines after it are read as usual. cut names it, and its codec gives
// the bytes of the text kept. Past kMaxLineBytes the rest of the line is
// passed over unread, up to kLaterBytes more; a line that goes on further
// (an endless one) ends the reading there, and endlessLine names it, so
// that an endless line costs no more than that.
struct LoadedText {
    LineTable lines; // the text of the layout's lines; the entries after them empty
    // The codec each of the layout's lines was read in: its text encoded in it
    // is the line's bytes, without the line end (the mark not included).
    std::array<Codec, kFileLineCount> codecs{};
    int count = 0; // how many of the layout's lines the file has
    FileEncoding encoding;
    LineNumbers cut;     // the lines that were cut
    int endlessLine = 0; // 1-based number of the line that ended the reading, 0 for none
    LaterLines later;
};

// Reads into a fresh LoadedText. Returns None, or the error of a failed read
// (what was read by then means nothing).
FileError readLoadedText(FileTable &files, qint16 number, LoadedText &text);

} // namespace hitvane
