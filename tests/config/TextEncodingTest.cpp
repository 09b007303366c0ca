// What decides a file's encoding, where the exact bytes matter.
#include "config/TextEncoding.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace hitvane {
namespace {

// Only strict UTF-8 may be read as UTF-8: anything Qt's decoder would turn
// into U+FFFD must make the file Windows-1252, or SAVE would change its bytes.
TEST(TextEncoding, Utf8IsStrict)
{
    struct Case {
        QByteArray bytes;
        bool valid;
        bool validWhenCut; // the bytes end where a line was cut
    };
    const Case cases[] = {
        {"", true, true},
        {QByteArray("a\0b", 3), true, true},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", true, true},
        {"\xef\xbb\xbf", true, true},
        {"\xc0\x80", false, false},         // overlong NUL
        {"\xc1\xbf", false, false},         // overlong
        {"\xe0\x9f\xbf", false, false},     // overlong
        {"\xf0\x8f\xbf\xbf", false, false}, // overlong
        {"\xed\xa0\x80", false, false},     // a surrogate
        {"\xf4\x90\x80\x80", false, false}, // above U+10FFFF
        {"\xf5\x80\x80\x80", false, false},
        {"\x80", false, false},             // a lone continuation byte
        {"\xc3\x28", false, false},
        {"\xe2\x82", false, true},          // incomplete at the end
        {"a\xf0\x9f\x98", false, true},
        {"\xe2\x82" "a", false, false},     // incomplete inside
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes.toHex(' ').toStdString();
        EXPECT_EQ(isValidUtf8(c.bytes, true), c.validWhenCut) << c.bytes.toHex(' ').toStdString();
    }

    const std::pair<QByteArray, QByteArray> cuts[] = {
        {"ab", "ab"},
        {"a\xc3", "a"},
        {"a\xe2\x82", "a"},
        {"a\xe2\x82\xac", "a\xe2\x82\xac"},
        {"a\xf0\x9f\x98", "a"},
        {"a\xf0\x9f\x98\x80", "a\xf0\x9f\x98\x80"},
    };
    for (const auto &[bytes, kept] : cuts)
        EXPECT_EQ(withoutCutSequence(bytes).toByteArray(), kept) << bytes.toHex(' ').toStdString();
}

// Windows-1252 is one-to-one over all 256 bytes; a character outside it is
// refused, not replaced.
TEST(TextEncoding, Windows1252MapsEveryByteBothWays)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = decodeWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    QByteArray back;
    EXPECT_TRUE(encodeWindows1252(text, back));
    EXPECT_EQ(back, all);
    for (QChar c : {QChar(0x0080), QChar(0x009F), QChar(0x0100), QChar(0x20AD), QChar(0xD800)})
        EXPECT_FALSE(encodeWindows1252(QString(c), back)) << int(c.unicode());
}

// SAVE writes a line the operator did not change by encoding its text in the
// codec it was read in: for any line a codec reads, that must give back its
// very bytes.
TEST(TextEncoding, EveryLineACodecReadsEncodesBackToItsBytes)
{
    QByteArray high1252("\0", 1);
    for (int b = 0x80; b <= 0xFF; ++b)
        high1252 += char(b);
    // Units: a lone high surrogate, a lone low one, a pair the wrong way
    // round, a whole pair (U+1F600), a NUL, a high surrogate last.
    const QList<char16_t> units{0xD800, u'a', 0xDC00, 0xDE00, 0xD83D, 0xD83D, 0xDE00,
                                0x0000, 0xFFFE, 0xDBFF};
    QByteArray utf16LE, utf16BE;
    for (const char16_t u : units) {
        utf16LE += char(u & 0xFF);
        utf16LE += char(u >> 8);
        utf16BE += char(u >> 8);
        utf16BE += char(u & 0xFF);
    }
    struct Case {
        const char *name;
        QByteArray bytes;
        Codec codec;
    };
    const Case cases[] = {
        {"Utf8MarkCharacterFirstAndInside", "\xef\xbb\xbf" "a\xef\xbb\xbf" "b\xef\xbb\xbf", Codec::Utf8},
        {"Utf8Nuls", QByteArray("\0a\0\xc3\xa9\0", 6), Codec::Utf8},
        // U+0080, U+07FF, U+0800, U+FFFD, the noncharacters U+FDD0, U+FFFE
        // and U+FFFF, U+10000, U+10FFFF
        {"Utf8EdgesOfEachLength",
         "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xef\xb7\x90\xef\xbf\xbe\xef\xbf\xbf"
         "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
         Codec::Utf8},
        {"Windows1252NulAndEveryHighByte", high1252, Codec::Windows1252},
        {"Utf16LELoneSurrogates", utf16LE, Codec::Utf16LE},
        {"Utf16BELoneSurrogates", utf16BE, Codec::Utf16BE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.codec == Codec::Utf8)
            ASSERT_TRUE(isValidUtf8(c.bytes));
        const QString text = decodeText(c.bytes, c.codec);
        EXPECT_EQ(encodeText(text, c.codec), c.bytes) << text.size() << " characters";
    }
}

} // namespace
} // namespace hitvane
