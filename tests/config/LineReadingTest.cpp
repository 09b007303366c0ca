// LOAD's reading of a file's bytes: which encoding it takes them in, the
// bytes each line's text and codec stand for, and what it finds after the
// layout's lines.
#include "config/LineReading.h"

#include "support/CaseNames.h"
#include "support/MemoryFileSystem.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

namespace hitvane {
namespace {

const QString kName = QStringLiteral("C:\\HITS.INI");

// The file read as LOAD reads it, handed out in pieces of readChunk bytes.
LoadedText readText(const QByteArray &bytes, qsizetype readChunk = 3)
{
    test::MemoryFileSystem fs;
    fs.files[kName] = bytes;
    fs.readChunk = readChunk;
    std::unique_ptr<OpenFile> file;
    EXPECT_EQ(fs.open(kName, ModeRead, file), FileError::None);
    FileTable files;
    files.attach(1, std::move(file));
    LoadedText text;
    EXPECT_EQ(readLoadedText(files, 1, text), FileError::None);
    EXPECT_EQ(files.close(1), FileError::None);
    return text;
}

struct EncodingCase {
    std::string name;
    QByteArray bytes;
    FileEncoding encoding;
    QStringList lines;        // the first lines' text
    QList<QByteArray> kept;   // and the bytes SAVE writes back for them
};

class Reading : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Reading, TakesTheEncodingTheBytesCallFor)
{
    const EncodingCase &c = GetParam();
    for (qsizetype chunk : {1, 3, 1 << 16}) {
        const LoadedText text = readText(c.bytes, chunk);
        EXPECT_EQ(text.encoding, c.encoding) << "chunk " << chunk;
        for (int i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(text.lines[i], c.lines[i]) << "line " << i + 1 << ", chunk " << chunk;
            EXPECT_EQ(encodeText(text.lines[i], text.codecs[i]), c.kept[i])
                << "line " << i + 1 << ", chunk " << chunk;
        }
    }
}

const QString kCafe = QStringLiteral("caf\u00e9");
const QByteArray kUtf16Grin("\x3d\xd8\x00\xde", 4); // U+1F600, little-endian

INSTANTIATE_TEST_SUITE_P(
    Encodings, Reading,
    ::testing::Values(
        EncodingCase{"Utf8", "[S]\r\ncaf\xc3\xa9", {Codec::Utf8, false}, {"[S]", kCafe},
                     {"[S]", "caf\xc3\xa9"}},
        // Each line as what it is: the UTF-8 line another program wrote into
        // a code-page file shows as UTF-8, the rest as Windows-1252.
        EncodingCase{"MixedLines", "[S]\r\ncaf\xc3\xa9\r\ncaf\xe9", {Codec::Windows1252, false},
                     {"[S]", kCafe, kCafe}, {"[S]", "caf\xc3\xa9", "caf\xe9"}},
        EncodingCase{"Utf8Mark", "\xef\xbb\xbf[S]\r\nv", {Codec::Utf8, true}, {"[S]", "v"},
                     {"[S]", "v"}},
        EncodingCase{"Utf8MarkBeforeACodePageLine", "\xef\xbb\xbf[S\xe9]", {Codec::Windows1252, true},
                     {"[S\u00e9]"}, {"[S\xe9]"}},
        EncodingCase{"Utf16LE", QByteArray("\xff\xfe[\0S\0]\0\r\0\n\0=\0", 14) + kUtf16Grin,
                     {Codec::Utf16LE, true}, {"[S]", "=\U0001F600"},
                     {QByteArray("[\0S\0]\0", 6), QByteArray("=\0", 2) + kUtf16Grin}},
        EncodingCase{"Utf16BEOneLine", QByteArray("\xfe\xff\0[\0S\0]", 8), {Codec::Utf16BE, true},
                     {"[S]"}, {QByteArray("\0[\0S\0]", 6)}},
        // A code-page file that starts with the bytes of a UTF-16 mark ("ÿþ"):
        // its CR LF bytes are no UTF-16 line end.
        EncodingCase{"CodePageStartingWithAUtf16Mark", "\xff\xfe[Server]\r\nvw\r\n",
                     {Codec::Windows1252, false}, {"\u00ff\u00fe[Server]", "vw"},
                     {"\xff\xfe[Server]", "vw"}},
        EncodingCase{"Utf16MarkOddLength", QByteArray("\xff\xfe[\0S\0]\0v", 9),
                     {Codec::Windows1252, false}, {QString("\u00ff\u00fe[") + QChar(0) + "S"
                                                   + QChar(0) + "]" + QChar(0) + "v"},
                     {QByteArray("\xff\xfe[\0S\0]\0v", 9)}},
        EncodingCase{"Utf16MarkLoneSurrogate", QByteArray("\xff\xfe[\0\0\xd8]\0", 8),
                     {Codec::Windows1252, false},
                     {QString("\u00ff\u00fe[") + QChar(0) + QChar(0) + "\u00d8]" + QChar(0)},
                     {QByteArray("\xff\xfe[\0\0\xd8]\0", 8)}},
        // The last unit of the whole file a high surrogate: no partner
        // follows, so it is no UTF-16 text either.
        EncodingCase{"Utf16MarkEndingInALoneHighSurrogate",
                     QByteArray("\xff\xfe[\0S\0]\0\r\0\n\0v\0\0\xd8", 16),
                     {Codec::Windows1252, false},
                     {QString("\u00ff\u00fe[") + QChar(0) + "S" + QChar(0) + "]" + QChar(0),
                      QString(QChar(0)), QChar(0) + QString("v") + QChar(0) + QChar(0) + "\u00d8"},
                     {QByteArray("\xff\xfe[\0S\0]\0", 8), QByteArray("\0", 1),
                      QByteArray("\0v\0\0\xd8", 5)}}),
    test::ByCaseName{});

// A line over the limit is cut between two characters, and its text and
// codec stand for the bytes before the cut: what SAVE writes for it. The
// line after it is read as usual.
TEST(Reading, CutsALongLineBetweenCharacters)
{
    const QByteArray euro("\xe2\x82\xac"), grin("\xf0\x9f\x98\x80");
    const QByteArray mark16("\xff\xfe"), grin16("\x3d\xd8\x00\xde", 4), v16("v\0", 2);
    const QByteArray next16("\r\0\n\0n\0", 6);
    struct Case {
        const char *name;
        QByteArray file;
        int cutLine;
        Codec codec;
        QByteArray kept; // the bytes the kept text stands for
    };
    const Case cases[] = {
        // The bytes LOAD takes end inside a character's sequence.
        {"Utf8AtTheByteLimit", euro.repeated(kMaxLineLength - 1) + grin + "\r\nnext", 1,
         Codec::Utf8, euro.repeated(kMaxLineLength - 1)},
        // The character limit falls between the halves of a surrogate pair.
        {"Utf8BetweenSurrogates", QByteArray(kMaxLineLength - 1, 'v') + grin + "w\r\nnext", 1,
         Codec::Utf8, QByteArray(kMaxLineLength - 1, 'v')},
        {"Windows1252", "a\r\n" + QByteArray(kMaxLineLength + 1, '\xe9') + "\r\nnext", 2,
         Codec::Windows1252, QByteArray(kMaxLineLength, '\xe9')},
        {"Utf16BetweenSurrogates", mark16 + v16.repeated(kMaxLineLength - 1) + grin16 + next16, 1,
         Codec::Utf16LE, v16.repeated(kMaxLineLength - 1)},
        // The reads stop right after a high surrogate, at the end of a block
        // (a first line of 32765 units puts it there): its partner is not
        // read, and the text is UTF-16 all the same.
        {"Utf16StoppingAfterAHighSurrogate",
         mark16 + QByteArray("a\0", 2).repeated(32765) + QByteArray("\n\0", 2)
             + v16.repeated(kMaxLineBytes / 2) + grin16 + next16,
         2, Codec::Utf16LE, v16.repeated(kMaxLineLength)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedText text = readText(c.file, 1 << 16);
        EXPECT_EQ(text.cut, (LineNumbers{{c.cutLine}, 1}));
        EXPECT_EQ(text.endlessLine, 0);
        EXPECT_EQ(text.count, c.cutLine + 1);
        EXPECT_TRUE(text.lines[c.cutLine].startsWith(u'n')) << "the line after it";
        EXPECT_EQ(text.codecs[c.cutLine - 1], c.codec);
        EXPECT_TRUE(encodeText(text.lines[c.cutLine - 1], c.codec) == c.kept);
    }
}

// Each line over the limit is cut on its own, and the reading goes on after
// it; the rest of a line past kMaxLineBytes is passed over up to kLaterBytes,
// and a line that goes on further ends the reading there.
TEST(Reading, CutsEachLongLineAloneUntilOneIsEndless)
{
    struct Case {
        const char *name;
        QByteArray file;
        LineNumbers cut;
        int endlessLine;
        int count;
        QString last; // the text of the last line read
    };
    const QByteArray longChars(kMaxLineLength + 1, 'x');
    const Case cases[] = {
        {"TwoLongLines",
         "a\r\n" + longChars + "\r\nb\r\n" + QByteArray(kMaxLineBytes + 5, 'y') + "\r\nc",
         {{2, 4}, 2}, 0, 5, "c"},
        {"RestUpToTheBound", QByteArray(kMaxLineBytes + kLaterBytes - 2, 'x') + "\r\nnext",
         {{1}, 1}, 0, 2, "next"},
        {"RestPastTheBound", QByteArray(kMaxLineBytes + kLaterBytes + 1, 'x') + "\r\nnext",
         {{1}, 1}, 1, 1, QString(kMaxLineLength, u'x')},
        {"Utf16EndlessLine",
         QByteArray("\xff\xfe" "a\0\r\0\n\0", 8) + QByteArray("v\0", 2).repeated(kMaxLineBytes)
             + QByteArray("\r\0\n\0n\0", 6),
         {{2}, 1}, 2, 2, QString(kMaxLineLength, u'v')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedText text = readText(c.file, 1 << 16);
        EXPECT_EQ(text.cut, c.cut);
        EXPECT_EQ(text.endlessLine, c.endlessLine);
        EXPECT_EQ(text.count, c.count);
        EXPECT_TRUE(text.lines[c.count - 1] == c.last);
        EXPECT_TRUE(text.lines[c.count].isEmpty());
    }
}

// The lines of a file after the layout's 23: counted, the first that hold
// text noted, as far as kLaterBytes reach.
TEST(Reading, CountsTheLinesAfterTheLayout)
{
    const QByteArray layout = QByteArray("x\r\n").repeated(kFileLineCount);
    struct Case {
        const char *name;
        QByteArray bytes;
        LaterLines later;
    };
    const Case cases[] = {
        {"None", layout, {}},
        {"EmptyOnes", layout + "\r\n\n\r", {}},
        {"SevenComments", layout + QByteArray(";c\r\n").repeated(7), {{{24, 25, 26, 27, 28}, 7}, false}},
        {"SomeEmptyBetween", layout + "\r\n;a\n\r;b", {{{25, 27}, 2}, false}},
        {"NoLineEndAtTheEnd", layout + ";a", {{{24}, 1}, false}},
        {"EmptyLinesUpToTheBound", layout + QByteArray(kLaterBytes - 1, '\n'), {}},
        {"EmptyLinesPastTheBound", layout + QByteArray(kLaterBytes + 1, '\n'), {{}, true}},
        {"AnEndlessLine", layout + QByteArray(3 * kLaterBytes, 'y'), {{{24}, 1}, true}},
        {"Utf16", QByteArray("\xff\xfe", 2) + QByteArray("x\0\r\0\n\0", 6).repeated(kFileLineCount)
                      + QByteArray("\n\0;\0\n\0", 6),
         {{{25}, 1}, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedText text = readText(c.bytes, 1 << 16);
        EXPECT_EQ(text.count, kFileLineCount);
        EXPECT_EQ(text.later.withText.named, c.later.withText.named);
        EXPECT_EQ(text.later.withText.count, c.later.withText.count);
        EXPECT_EQ(text.later.unread, c.later.unread);
    }
    const LoadedText shortFile = readText("x\r\ny\r\n");
    EXPECT_EQ(shortFile.count, 2);
    EXPECT_EQ(shortFile.later, LaterLines{});
}

} // namespace
} // namespace hitvane
