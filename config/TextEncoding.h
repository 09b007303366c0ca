#pragma once

#include "config/Sections.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QList>
#include <QStringView>

namespace hitvane {

// How a file's text is stored, so that SAVE writes a file back the way LOAD
// found it.
//
// Utf8: what the program writes for a file it did not load, and how a file
// is read whose bytes are all valid UTF-8.
// Windows1252: every other file without a UTF-16 mark. The counter's own
// Windows tools write their files in the Windows ANSI code page; reading the
// bytes as Windows-1252 shows such text as it was meant, and since the table
// below maps each of the 256 bytes to its own character, any bytes at all
// come back unchanged when they are written again.
// Utf16LE, Utf16BE: a file that starts with a UTF-16 byte-order mark.
enum class Codec { Utf8, Windows1252, Utf16LE, Utf16BE };

struct FileEncoding {
    Codec codec = Codec::Utf8;
    // The file starts with a byte-order mark (always so for UTF-16).
    bool mark = false;
    bool operator==(const FileEncoding &) const = default;
};

// The mark that stands first in a file of this encoding ("" for none).
QByteArray markBytes(const FileEncoding &encoding);
// The length of the mark the bytes start with, and the encoding it stands
// for; 0 and plain UTF-8 when they start with none.
qsizetype detectMark(QByteArrayView start, FileEncoding &encoding);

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
// UTF-16 code units as they stand in the bytes; an odd last byte is dropped.
QString decodeUtf16(QByteArrayView bytes, Codec codec);

// Carriage return and line feed in the codec.
QByteArray lineEnd(Codec codec);

// The encoding SAVE writes these lines in: the file's own, or UTF-8 (with the
// same mark) when the file's code page cannot hold a character of the text,
// so that nothing the operator typed is lost.
FileEncoding encodingForSave(const FileEncoding &loaded, const FileLines &lines);

// The file's bytes for the lines: the mark, then each line with its line end.
QList<QByteArray> fileBytes(const FileLines &lines, const FileEncoding &encoding);

} // namespace hitvane
