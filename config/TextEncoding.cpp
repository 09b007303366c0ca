/*
 * Converts each line of the counter's file between bytes and text in four codecs, so that SAVE can
 * give back the bytes of lines the operator left alone. On the way in, isValidUtf8 and
 * withoutCutSequence check raw bytes, and decodeText turns a line into text in its codec. On the
 * way out, firstLineCodecCannotHold finds a changed line that Windows-1252 cannot hold, and
 * linesToWrite picks each line's codec by comparing its text with the KeptLines from LOAD.
 * fileBytes then encodes every line with the file's line end and puts the mark in front.
 */
#include "config/TextEncoding.h"

#include <QStringDecoder>

#include <array>

namespace hitvane {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252. The five bytes the code page leaves
// undefined stand for the C1 control of the same number, as Windows itself
// maps them, so that every byte has a character of its own and back.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

// The byte for a character of the code page, or -1.
int byte1252(char16_t c)
{
    // Here the code page equals the Unicode code point, so the character is its own byte (U+00E9
    // gives 0xE9); only 0x80 to 0x9F need the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // Entry i of the table stands for byte 0x80 + i.
    for (size_t i = 0; i < kHigh1252.size(); ++i) {
        if (kHigh1252[i] == c)
            return int(0x80 + i);
    }
    return -1;
}

// A high surrogate followed by a low one is kept as a pair; any other surrogate becomes one '?',
// so the length never changes: high, 'A' gives '?', 'A'.
QString withoutLoneSurrogates(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
        } else {
            out.append(c.isSurrogate() ? QChar(u'?') : c);
        }
    }
    return out;
}

// Lets encodeText skip the copy in withoutLoneSurrogates for text with no surrogates at all.
bool hasSurrogates(QStringView text)
{
    for (QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

QByteArray markBytes(const FileEncoding &encoding)
{
    switch (encoding.codec) {
    case Codec::Utf16LE:
        return QByteArray("\xFF\xFE", 2);
    case Codec::Utf16BE:
        return QByteArray("\xFE\xFF", 2);
    case Codec::Utf8:
    case Codec::Windows1252:
        break;
    }
    // UTF-16 got its mark above whatever encoding.mark says; the single-byte codecs get the UTF-8
    // mark only when mark is set.
    return encoding.mark ? QByteArray("\xEF\xBB\xBF", 3) : QByteArray();
}

bool isValidUtf8(QByteArrayView bytes, bool cutEnd)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more;
        // Only the second byte has a narrowed range; every later byte just needs 0x80 to 0xBF.
        unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
        // 0xC0 and 0xC1 would only start overlong two-byte forms, so they fall to the final else
        // with continuation bytes and 0xF5 and above.
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            if (b == 0xE0)
                lo = 0xA0; // overlong
            else if (b == 0xED)
                hi = 0x9F; // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            if (b == 0xF0)
                lo = 0x90; // overlong
            else if (b == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            // The missing byte lies past the end, so the sequence is cut rather than wrong;
            // everything before it was already checked.
            if (i + k >= n)
                return cutEnd;
            const unsigned char c = p[i + k];
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF))
                return false;
        }
        i += more + 1;
    }
    return true;
}

QByteArrayView withoutCutSequence(QByteArrayView utf8)
{
    // Look back over at most three continuation bytes for a lead byte whose
    // sequence does not fit.
    const qsizetype n = utf8.size();
    // The first non-continuation byte found going back is the last lead byte. If its length is
    // more than the bytes from it to the end, the sequence is cut: "a" E2 82 gives back=2 and
    // length 3, leaving "a". E2 82 AC gives back=3 and length 3, and is kept whole.
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(utf8.at(n - back));
        if ((b & 0xC0) == 0x80)
            continue;
        const int length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return length > back ? utf8.first(n - back) : utf8;
    }
    return utf8;
}

QString decodeWindows1252(QByteArrayView bytes)
{
    // One QChar per byte, so the string is sized once and filled in place.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *d++ = QChar(b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : char16_t(b));
    }
    return out;
}

bool encodeWindows1252(QStringView text, QByteArray &out)
{
    out.clear();
    out.reserve(text.size());
    // Stops at the first character with no byte, leaving out holding the bytes before it.
    for (const QChar c : text) {
        const int b = byte1252(c.unicode());
        if (b < 0)
            return false;
        out.append(char(b));
    }
    return true;
}

QByteArray encodeText(QStringView text, Codec codec)
{
    switch (codec) {
    case Codec::Utf8:
        return hasSurrogates(text) ? withoutLoneSurrogates(text).toUtf8() : text.toUtf8();
    case Codec::Windows1252: {
        QByteArray out;
        encodeWindows1252(text, out);
        return out;
    }
    case Codec::Utf16LE:
    case Codec::Utf16BE: {
        // Two bytes per code unit, a lone surrogate included, which mirrors decodeUtf16.
        QByteArray out(text.size() * 2, Qt::Uninitialized);
        char *d = out.data();
        const bool le = codec == Codec::Utf16LE;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            *d++ = char(le ? u & 0xFF : u >> 8);
            *d++ = char(le ? u >> 8 : u & 0xFF);
        }
        return out;
    }
    }
    return {};
}

namespace {

// Strict UTF-8 as text. A byte-order mark at the start of the bytes is an
// ordinary character of the line here (the file's own mark was taken off
// before): QString::fromUtf8 would drop it, and the line would lose its bytes.
QString decodeUtf8(QByteArrayView bytes)
{
    // Stateless decodes each line on its own; ConvertInitialBom keeps a leading U+FEFF as text.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless
                               | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString decodeUtf16(QByteArrayView bytes, Codec codec)
{
    // Integer division drops an odd last byte.
    const qsizetype units = bytes.size() / 2;
    QString out(units, Qt::Uninitialized);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const bool le = codec == Codec::Utf16LE;
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned a = p[2 * i], b = p[2 * i + 1];
        out[i] = QChar(char16_t(le ? a | b << 8 : a << 8 | b));
    }
    return out;
}

} // namespace

QString decodeText(QByteArrayView bytes, Codec codec)
{
    switch (codec) {
    case Codec::Utf8:
        return decodeUtf8(bytes);
    case Codec::Windows1252:
        return decodeWindows1252(bytes);
    case Codec::Utf16LE:
    case Codec::Utf16BE:
        return decodeUtf16(bytes, codec);
    }
    return {};
}

QByteArray lineEnd(Codec codec)
{
    // For the single-byte codecs CR LF are the plain bytes; UTF-16 writes each in a two-byte unit,
    // 0D 00 0A 00 for little-endian.
    return codec == Codec::Utf8 || codec == Codec::Windows1252 ? QByteArray("\r\n")
                                                               : encodeText(u"\r\n", codec);
}

int firstLineCodecCannotHold(const FileLines &lines, const KeptLines &kept, Codec codec)
{
    // Every character has a form in the UTF codecs, so they report 0 at once.
    if (codec != Codec::Windows1252)
        return 0;
    QByteArray bytes;
    for (int i = 0; i < kFileLineCount; ++i) {
        // An unchanged line goes back in its kept codec and never needs this test; bytes is only
        // scratch space. The result is 1-based: index 4 gives 5.
        if (lines[i] != kept[i].text && !encodeWindows1252(lines[i], bytes))
            return i + 1;
    }
    return 0;
}

KeptLines linesToWrite(const FileLines &lines, const KeptLines &kept, Codec codec)
{
    KeptLines out;
    for (int i = 0; i < kFileLineCount; ++i) {
        out[i].text = lines[i];
        // A UTF-8 file holds nothing but UTF-8: a code-page line goes over
        // with its characters, in new bytes.
        const bool keepsBytes = lines[i] == kept[i].text
            && !(codec == Codec::Utf8 && kept[i].codec == Codec::Windows1252);
        // For example, an unchanged line kept as Windows1252 in a UTF-8 file gets Utf8, and an
        // edited line always gets the file's codec.
        out[i].codec = keepsBytes ? kept[i].codec : codec;
    }
    return out;
}

QList<QByteArray> fileBytes(const KeptLines &lines, const FileEncoding &encoding)
{
    QList<QByteArray> out;
    out.reserve(qsizetype(lines.size()));
    // Each line ends with the file codec's line end, whatever codec the line itself is in.
    const QByteArray end = lineEnd(encoding.codec);
    for (const KeptLine &line : lines) {
        QByteArray bytes = encodeText(line.text, line.codec);
        bytes += end;
        out.append(std::move(bytes));
    }
    // KeptLines always has 23 entries, so front() exists; the mark goes before the first line
    // alone.
    out.front().prepend(markBytes(encoding));
    return out;
}

} // namespace hitvane
