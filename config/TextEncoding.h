#pragma once

#include "config/Sections.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QList>
#include <QStringView>

#include <array>

namespace hitvane {

// How a file's text is stored, so that SAVE writes a file back the way LOAD
// found it.
//
// Utf8: what the program writes for a file it did not load, and a file whose
// lines are all valid UTF-8.
// Windows1252: a file with any other line, not read as UTF-16. The counter's
// own Windows tools write their files in the Windows ANSI code page; reading
// such a line as Windows-1252 shows its text as it was meant, and since the
// table below maps each of the 256 bytes to its own character, any bytes at
// all make a line of text. (LOAD reads each line that is valid UTF-8 as
// UTF-8 all the same: see LineReading.h.)
// Utf16LE, Utf16BE: a file that starts with a UTF-16 byte-order mark and
// reads as UTF-16.
//
// SAVE writes the lines the operator changed in the file's codec; the others
// go back in the codec they were read in, which gives their bytes back (see
// KeptLine).
enum class Codec { Utf8, Windows1252, Utf16LE, Utf16BE };

struct FileEncoding {
    Codec codec = Codec::Utf8;
    // The file starts with a byte-order mark (always so for UTF-16).
    bool mark = false;
    bool operator==(const FileEncoding &) const = default;
};

// The mark that stands first in a file of this encoding ("" for none).
QByteArray markBytes(const FileEncoding &encoding);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// With cutEnd, an incomplete sequence at the very end (a line cut in the
// middle of a character) is no fault.
bool isValidUtf8(QByteArrayView bytes, bool cutEnd = false);
// Drops an incomplete sequence at the end of valid UTF-8.
QByteArrayView withoutCutSequence(QByteArrayView utf8);

QString decodeWindows1252(QByteArrayView bytes);
// False when a character has no byte in the code page; out is then partial.
bool encodeWindows1252(QStringView text, QByteArray &out);

// The text of one line in the given codec. Utf8 writes a surrogate without
// its partner as "?" (it has no UTF-8 form); UTF-16 writes it as it is.
// Windows1252 must only be given text it can hold (see encodeWindows1252).
QByteArray encodeText(QStringView text, Codec codec);
// The text of one line's bytes in the given codec, and the inverse of
// encodeText for any bytes the codec reads: Utf8 must only be given strict
// UTF-8 (see isValidUtf8), and keeps a byte-order mark at the start as the
// character it is; Windows1252 takes any bytes; UTF-16 takes each code unit
// as it stands, a surrogate without its partner too, and drops an odd last
// byte. So encodeText(decodeText(bytes, codec), codec) == bytes.
QString decodeText(QByteArrayView bytes, Codec codec);

// Carriage return and line feed in the codec.
QByteArray lineEnd(Codec codec);

// One of the 23 lines of the layout as the file holds it: the text the window
// was given for it and the codec its bytes are in. The text encoded in that
// codec gives back the very bytes of the line (without the line end), since
// each codec's decoding is lossless for the bytes it reads (decodeText), so
// the bytes themselves need not be kept. LOAD keeps the lines of what it
// read, SAVE of what it wrote.
struct KeptLine {
    QString text;
    Codec codec = Codec::Utf8;
    bool operator==(const KeptLine &) const = default;
};
using KeptLines = std::array<KeptLine, kFileLineCount>;

// The number (1-based) of the first line whose text is not what the file
// holds and that codec cannot hold (only Windows-1252 can fail), or 0.
int firstLineCodecCannotHold(const FileLines &lines, const KeptLines &kept, Codec codec);

// The lines as SAVE writes them: a line whose text is the one the file holds
// keeps its codec, and so its bytes, whatever they are; any other is
// encoded in codec. A UTF-8 file is written as UTF-8 throughout: a line kept
// in the code page is encoded in UTF-8 too, its characters kept.
KeptLines linesToWrite(const FileLines &lines, const KeptLines &kept, Codec codec);

// The file's bytes for the lines: the mark, then each line in its codec with
// the line end of the file's codec.
QList<QByteArray> fileBytes(const KeptLines &lines, const FileEncoding &encoding);

} // namespace hitvane
