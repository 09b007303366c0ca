#include "config/Commands.h"
#include "config/Defaults.h"
#include "config/LoadReport.h"
#include "config/SaveQuestions.h"

#include "support/CaseNames.h"
#include "support/CommandFixture.h"
#include "support/MemoryFileSystem.h"
#include "support/Printers.h"
#include "support/SampleSections.h"

#include <QStringEncoder>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <gtest/gtest.h>

using hitvane::test::crlfLines;
using hitvane::test::linesOf;
using hitvane::test::sampleSections;

namespace hitvane {
namespace {

using test::MemoryFileSystem;
using test::ShownBox;

const QString kName = QStringLiteral("C:\\HITS.INI");
const QDateTime kNoon = test::fixedNow();

class FileCommands : public ::testing::Test, protected test::CommandFixture<MemoryFileSystem> {
protected:
    // Nothing may stay open after a command.
    void TearDown() override
    {
        EXPECT_EQ(files.lowestFree(), 1);
        EXPECT_EQ(fs.opened, fs.closed);
        EXPECT_TRUE(dialogs.allAnswersUsed());
    }

    void load(const QString &answer)
    {
        dialogs.answerInput(answer);
        runLoad(ctx);
    }

    void readFailurePutsBack(bool atClose);

    std::vector<ShownBox> messages() const
    {
        std::vector<ShownBox> out;
        for (const auto &b : dialogs.shown)
            if (b.kind == ShownBox::Message)
                out.push_back(b);
        return out;
    }

    void expectSections(const Sections &expected)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(view.shown[i], expected[i]) << "section " << i;
    }
};

// ---- DEFAULT ---------------------------------------------------------------

// DEFAULT only refills the window: the file, how it is stored, its lines and
// what it was all stay for the next SAVE.
TEST_F(FileCommands, DefaultOverwritesAllTwentyTextsAndKeepsTheFile)
{
    fs.files[kName] = QByteArray("\xff\xfe[\0S\0]\0", 8);
    load(kName);
    view.shown = sampleSections();
    state.FileNumber = 3;
    const EditorState before = state;
    runDefault(ctx);
    expectSections(defaultSections(kNoon));
    EXPECT_EQ(view.border, kName);
    EXPECT_EQ(state.CurrentFileName, kName);
    EXPECT_EQ(state.FileNumber, 3);
    EXPECT_EQ(state.encoding, (FileEncoding{Codec::Utf16LE, true}));
    EXPECT_EQ(state.lines, before.lines);
    EXPECT_EQ(state.identity, before.identity);
    EXPECT_EQ(dialogs.shown.size(), 1u) << "the prompt of the LOAD only";
}

TEST_F(FileCommands, DefaultReadsTheClockOnce)
{
    int reads = 0;
    ctx.clock = [&] { return kNoon.addSecs(reads++); };
    runDefault(ctx);
    EXPECT_EQ(reads, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(view.shown[Secure].values[i].endsWith("07/04/96 14:05:09"));
        EXPECT_TRUE(view.shown[Client].values[i].endsWith("07/04/96 14:05:09"));
    }
}

// ---- SAVE ------------------------------------------------------------------

TEST_F(FileCommands, SaveWithoutFileNameDoesNothing)
{
    view.shown = sampleSections();
    state.FileNumber = 5;
    runSave(ctx);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(fs.files.empty());
    EXPECT_EQ(state.FileNumber, 5);
}

TEST_F(FileCommands, SaveEmptyWindowWritesTwentyThreeLineEnds)
{
    state.CurrentFileName = kName;
    dialogs.answerMessage(MessageAnswer::Ok); // create it
    runSave(ctx);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Create File?");
    EXPECT_EQ(fs.files[kName], QByteArray("\r\n").repeated(23));
    EXPECT_EQ(fs.files[kName].size(), 46);
    EXPECT_EQ(state.FileNumber, 1);
}

TEST_F(FileCommands, SaveAfterDefaultWritesTheDefaultFile)
{
    state.CurrentFileName = kName;
    runDefault(ctx);
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    const QString st = " 07/04/96 14:05:09";
    const QByteArray expected = crlfLines(
        {"[Server]", "ServerName=" + defaultSections(kNoon)[Server].values[0].mid(11),
         ";Vandals=d:\\website\\wsdocs\\images\\hacker.gif", ";Vandals=Fail",
         defaultSections(kNoon)[Server].values[3], "",
         "[Secure]", "Counter1=0000" + st, "Counter2=0000" + st, "Counter3=0000" + st,
         "Counter4=0000" + st, "",
         "[Client]", "Count100=0000" + st, "Count200=0000" + st, "Count300=0000" + st,
         "Count400=0000" + st, "",
         "[ClientPage]", ";Count100=webpage", ";Count200=webpage", ";Count300=webpage",
         ";Count400=webpage"});
    EXPECT_EQ(fs.files[kName], expected);
    EXPECT_TRUE(fs.files[kName].endsWith(";Count400=webpage\r\n"));
}

TEST_F(FileCommands, SaveWritesTextsExactlyAndTheSameTwice)
{
    // A value that begins with "[" is written as it is too: only LOAD reads
    // such a line as a header.
    Sections typed = sampleSections();
    typed[Server].values[3] = QStringLiteral("[looks like a header");
    view.shown = typed;
    state.CurrentFileName = kName;
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    const QByteArray first = fs.files[kName];
    EXPECT_EQ(first, crlfLines(linesOf(typed)));

    dialogs.answerMessage(MessageAnswer::Ok); // replace it
    runSave(ctx);
    EXPECT_EQ(messages().back().title, "Replace File?");
    EXPECT_EQ(fs.files[kName], first);
    EXPECT_EQ(view.shown, typed);
}

TEST_F(FileCommands, SaveReplacesALongerFileWhole)
{
    QStringList old;
    for (int i = 0; i < 40; ++i)
        old << QStringLiteral("old line %1").arg(i);
    fs.files[kName] = crlfLines(old);
    view.shown = sampleSections();
    editing(kName);
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    EXPECT_EQ(fs.files[kName], crlfLines(linesOf(sampleSections())));
}

TEST_F(FileCommands, SaveCancelledAtTheReplaceQuestionLeavesTheFile)
{
    fs.files[kName] = "old\r\n";
    view.shown = sampleSections();
    editing(kName);
    dialogs.answerMessage(MessageAnswer::Cancel);
    runSave(ctx);
    EXPECT_EQ(fs.files[kName], "old\r\n");
    EXPECT_EQ(state.FileNumber, 0);
    EXPECT_EQ(fs.opened, 0);
}

// A share that hangs at SAVE's first look at the name is told with Retry,
// each time once: the opener does not hang on it again before the box.
TEST_F(FileCommands, SaveTellsAShareThatHangsAtItsFirstLookOnceATry)
{
    fs.files[kName] = "old\r\n";
    view.shown = sampleSections();
    editing(kName);
    fs.identifyErrors = {FileError::DeviceUnavailable, FileError::DeviceUnavailable};
    dialogs.answerMessage(MessageAnswer::Retry);
    dialogs.answerMessage(MessageAnswer::Cancel);
    runSave(ctx);
    ASSERT_EQ(messages().size(), 2u);
    for (const ShownBox &box : messages())
        EXPECT_EQ(box.text, "That device appears to be unavailable.");
    EXPECT_EQ(int(fs.existsCalls), 0);
    EXPECT_EQ(fs.files[kName], "old\r\n");
}

struct WriteFailure {
    const char *name;
    int failWriteAt;
    FileError closeError;
};

class SaveFailure : public FileCommands, public ::testing::WithParamInterface<WriteFailure> {};

// A full disk, whether it shows at a line or only when the file is flushed
// and closed: one message, no further writes, the old file untouched, the
// window as it was and nothing left open.
TEST_P(SaveFailure, ReportsTheDiskFullOnceAndKeepsTheOldFile)
{
    fs.files[kName] = "old\r\n";
    fs.failWriteAt = GetParam().failWriteAt;
    fs.closeError = GetParam().closeError;
    view.shown = sampleSections();
    editing(kName);
    dialogs.answerMessage(MessageAnswer::Ok); // replace
    dialogs.answerMessage(MessageAnswer::Ok); // acknowledge the failure
    runSave(ctx);
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "The disk is full.");
    EXPECT_EQ(shown[1].title, "File Error");
    EXPECT_EQ(shown[1].style, MessageStyle::Exclamation);
    EXPECT_EQ(fs.writesAfterFailure, 0);
    EXPECT_EQ(fs.files[kName], "old\r\n");
    EXPECT_EQ(view.shown, sampleSections());
    EXPECT_EQ(state.CurrentFileName, kName);
}

INSTANTIATE_TEST_SUITE_P(Disk, SaveFailure,
                         ::testing::Values(WriteFailure{"FirstLine", 0, FileError::None},
                                           WriteFailure{"MiddleLine", 11, FileError::None},
                                           WriteFailure{"LastLine", 22, FileError::None},
                                           WriteFailure{"AtClose", -1, FileError::DeviceIo}),
                         test::ByCaseName{});

// ---- LOAD ------------------------------------------------------------------

TEST_F(FileCommands, SavedWindowLoadsBackUnchanged)
{
    view.shown = sampleSections();
    state.CurrentFileName = kName;
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    view.shown = {};
    load("  c:\\hits.ini ");
    expectSections(sampleSections());
    EXPECT_EQ(view.border, kName);
    EXPECT_EQ(state.CurrentFileName, kName);
    EXPECT_EQ(state.FileNumber, 1);
}

TEST_F(FileCommands, LoadAsksForTheNameWithItsPrompt)
{
    load("");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Enter the name of a file to create or open.");
    EXPECT_EQ(dialogs.shown[0].title, "Enter File Name");
}

TEST_F(FileCommands, CancelledPromptChangesNothing)
{
    for (const std::optional<QString> &answer : {std::optional<QString>{}, std::optional<QString>{"   "}}) {
        // As a LOAD of C:\OLD.INI left them; the name is taken from the
        // state, not from what the window shows.
        view.shown = sampleSections();
        view.border = "C:\\OLD.INI";
        state.CurrentFileName = "C:\\OLD.INI";
        state.FileNumber = 7;
        dialogs.answerInput(answer);
        runLoad(ctx);
        EXPECT_EQ(view.shown, sampleSections());
        EXPECT_EQ(view.border, "C:\\OLD.INI");
        EXPECT_EQ(state.CurrentFileName, "C:\\OLD.INI");
        EXPECT_EQ(state.FileNumber, 7);
        EXPECT_EQ(fs.opened, 0);
    }
}

TEST_F(FileCommands, CancelledPromptAtStartKeepsTheNameEmpty)
{
    load("");
    EXPECT_EQ(state.CurrentFileName, "");
    EXPECT_EQ(view.border, "");
    EXPECT_EQ(view.shown, Sections{});
    runSave(ctx); // with no name, nothing is asked or written
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(fs.files.empty());
}

// The window is cleared before the opener asks its question.
TEST_F(FileCommands, LoadClearsTheWindowBeforeTheOpenerAsks)
{
    std::vector<Sections> seen;
    dialogs.onShow = [&](const ShownBox &box) {
        if (box.kind == ShownBox::Message)
            seen.push_back(view.shown);
    };
    view.shown = sampleSections();
    dialogs.answerMessage(MessageAnswer::Cancel); // at "Create File?"
    load(kName);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Sections{});
}

// Whatever the operator answers to the create question, LOAD creates no file
// and shows the defaults under the new name; the next SAVE asks again.
TEST_F(FileCommands, MissingFileGivesTheDefaultsAndSaveCreatesIt)
{
    for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
        fs.files.clear();
        view.shown = sampleSections();
        view.border = "C:\\OLD.INI";
        dialogs.answerMessage(answer);
        load("c:\\hits.ini");
        EXPECT_TRUE(fs.files.empty());
        expectSections(defaultSections(kNoon));
        EXPECT_EQ(view.border, kName);
        EXPECT_EQ(state.CurrentFileName, kName);
        EXPECT_EQ(state.FileNumber, 0);
        EXPECT_EQ(messages().back().title, "Create File?");
    }
    dialogs.shown.clear();
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Create File?");
    EXPECT_EQ(fs.files[kName], crlfLines(linesOf(defaultSections(kNoon))));
}

TEST_F(FileCommands, RefusedNameGivesTheDefaultsUnderThatName)
{
    dialogs.answerMessage(MessageAnswer::Ok); // "That filename is illegal."
    load("c:\\a b.ini");
    EXPECT_EQ(messages()[0].text, "That filename is illegal.");
    expectSections(defaultSections(kNoon));
    EXPECT_EQ(view.border, "C:\\A B.INI");
}

struct FileCase {
    const char *name;
    QByteArray bytes;
    Sections expected;
    // The title of LOAD's box about lines a SAVE would not give back, or
    // nullptr for none.
    const char *reported = nullptr;
};

class LoadFile : public FileCommands, public ::testing::WithParamInterface<FileCase> {};

TEST_P(LoadFile, FillsTheSectionsByPosition)
{
    fs.files[kName] = GetParam().bytes;
    view.shown = sampleSections();
    if (GetParam().reported)
        dialogs.answerMessage(MessageAnswer::Ok);
    load(kName);
    expectSections(GetParam().expected);
    EXPECT_EQ(view.border, kName);
    ASSERT_EQ(messages().size(), GetParam().reported ? 1u : 0u);
    if (GetParam().reported)
        EXPECT_EQ(messages()[0].title, GetParam().reported);
}

QByteArray sixtyLines()
{
    QByteArray out = crlfLines({"[a]", "1", "2", "3", "4", "", "[b]", "5", "6", "7", "8", "",
                                "[c]", "9", "10", "11", "12", "", "[d]", "13", "14", "15", "16"});
    for (int i = 23; i < 60; ++i)
        out += "[later " + QByteArray::number(i) + "]\r\n";
    return out;
}

const Sections kABCD{{{"[a]", {"1", "2", "3", "4"}},
                      {"[b]", {"5", "6", "7", "8"}},
                      {"[c]", {"9", "10", "11", "12"}},
                      {"[d]", {"13", "14", "15", "16"}}}};
const QByteArray kABCDLines = "[a]|1|2|3|4||[b]|5|6|7|8||[c]|9|10|11|12||[d]|13|14|15|16";

QByteArray joined(const char *sep, QByteArray lines = kABCDLines)
{
    return lines.replace('|', sep);
}

const QString kBad = QString(QChar::ReplacementCharacter);

INSTANTIATE_TEST_SUITE_P(
    Files, LoadFile,
    ::testing::Values(
        FileCase{"ZeroBytes", "", {}},
        FileCase{"ServerAndTwoValues", "[Server]\r\na\r\nb\r\n", {{{"[Server]", {"a", "b"}}}}},
        FileCase{"HeaderOrderIgnored",
                 crlfLines({"[Client]", "c0", "c1", "c2", "c3", "", "[Server]", "s0"}),
                 {{{"[Client]", {"c0", "c1", "c2", "c3"}}, {"[Server]", {"s0"}}}}},
        FileCase{"ExtraEmptyLineFirst", "\r\n" + joined("\r\n"), {}, "Lines Not Loaded"},
        FileCase{"LoneBracketAndTextAfterIt", crlfLines({"[", "v", "", "", "", "", "[x] y=z", "w"}),
                 {{{"[", {"v"}}, {"[x] y=z", {"w"}}}}},
        FileCase{"LeadingSpaceIsNoHeader", crlfLines({" [Server]", "a", "[Secure]", "b"}),
                 {{{}, {"[Secure]", {"b"}}}}, "Lines Not Loaded"},
        // A short section is followed directly by the next one.
        FileCase{"EarlyStop",
                 crlfLines({"[Server]", "a", "[Secure]", "b", "c", "d", "e", "", "[Client]", "f"}),
                 {{{"[Server]", {"a"}}, {"[Secure]", {"b", "c", "d", "e"}}, {"[Client]", {"f"}}}},
                 "Lines Moved"},
        FileCase{"SixtyLines", sixtyLines(), kABCD, "Lines Not Loaded"},
        FileCase{"NoLineEndAtTheEnd", joined("\r\n"), kABCD},
        FileCase{"LfOnly", joined("\n") + "\n", kABCD},
        FileCase{"CrOnly", joined("\r") + "\r", kABCD},
        // "4" stands on the separator line
        FileCase{"MixedLineEnds", "[a]\n1\r2\r\n3\n\r4", {{{"[a]", {"1", "2", "3", ""}}}},
                 "Lines Not Loaded"},
        // a CR before a CR LF ends a line of its own
        FileCase{"CrBeforeCrLf", "[a]\r\r\n1\r\r\n", {{{"[a]", {"", "1", ""}}}}},
        // Not UTF-8: every byte is a Windows-1252 character, NUL included.
        FileCase{"BinaryWithNulAndInvalidBytes",
                 QByteArray("[\0x\xff]\r\n\0\0\r\n\xc3\r\n", 14),
                 {{{QString("[") + QChar(0) + "x\u00ff]", {QString(2, QChar(0)), "\u00c3"}}}}},
        FileCase{"Windows1252Text", "[S\xe9rver]\r\nv\xe9 \x80\r\n",
                 {{{"[S\u00e9rver]", {"v\u00e9 \u20ac"}}}}}),
    test::ByCaseName{});

// A read that fails half-way would leave part of the file in the window
// under its name, for the next SAVE to write as the whole: the window, the
// current file and all that is known of it are put back as they were before
// LOAD, and then the failure is told. So is a close that fails after the
// whole file was read.
TEST_F(FileCommands, ReadFailurePutsBackWhatWasThereBeforeLoad)
{
    for (const bool atClose : {false, true}) {
        SCOPED_TRACE(atClose ? "close fails" : "read fails");
        fs = MemoryFileSystem{};
        state = EditorState{};
        dialogs.shown.clear();
        readFailurePutsBack(atClose);
    }
}

void FileCommands::readFailurePutsBack(bool atClose)
{
    const QString old = QStringLiteral("C:\\OLD.INI");
    fs.files[old] = QByteArray("\xff\xfe[\0O\0]\0\r\0\n\0v\0", 14);
    load(old);
    view.shown[Server].values[1] = "typed";
    const Sections shown = view.shown;
    const EditorState before = state;

    fs.files[kName] = crlfLines({"[a]", "1", "2", "3", "4"});
    if (atClose) {
        fs.readCloseError = FileError::DeviceIo;
    } else {
        fs.readChunk = 4; // "[a]\r" "\n1\r\n" "2\r\n3" then the failure
        fs.failReadAt = 3;
    }
    Sections atBox;
    QString borderAtBox;
    dialogs.onShow = [&](const ShownBox &) {
        atBox = view.shown;
        borderAtBox = view.border;
    };
    dialogs.answerMessage(MessageAnswer::Ok);
    load(kName);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "The disk is full.");
    EXPECT_EQ(atBox, shown);
    EXPECT_EQ(borderAtBox, old);
    EXPECT_EQ(view.shown, shown);
    EXPECT_EQ(view.border, old);
    EXPECT_EQ(state.CurrentFileName, old);
    EXPECT_EQ(state.encoding, before.encoding);
    EXPECT_EQ(state.lines, before.lines);
    EXPECT_EQ(state.identity, before.identity);
    EXPECT_EQ(state.FileNumber, 1) << "the number this LOAD was given";
    fs.readCloseError = FileError::None;

    // and SAVE writes the old file, as it would have before
    dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
    runSave(ctx);
    EXPECT_EQ(fs.files[old], QByteArray("\xff\xfe[\0O\0]\0\r\0\n\0v\0\r\0\n\0t\0y\0p\0e\0d\0\r\0\n\0", 32)
                                 + QByteArray("\r\0\n\0", 4).repeated(20));
}

// Lines and UTF-16 code units come out the same however the reads cut the
// bytes: a CR LF or a unit may be split between two reads.
TEST_F(FileCommands, LoadSplitsTheSameWhateverTheReadsHandBack)
{
    auto utf16 = [](QStringConverter::Encoding e, const QByteArray &text) {
        QStringEncoder encoder(e, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder.encode(QString::fromUtf8(text)));
    };
    const Sections mixedSections{{{"[a]", {"1", ""}}}};
    const std::pair<QByteArray, Sections> files[] = {
        {"\xef\xbb\xbf" + joined("\r\n"), kABCD},
        {joined("\r"), kABCD},
        {utf16(QStringConverter::Utf16LE, joined("\r\n")), kABCD},
        {utf16(QStringConverter::Utf16BE, joined("\n")), kABCD},
        {utf16(QStringConverter::Utf16LE, "[a]\r\n1\n\r\r\n"), mixedSections},
    };
    for (qsizetype chunk : {1, 2, 3, 5, 1 << 16}) {
        fs.readChunk = chunk;
        for (const auto &[bytes, expected] : files) {
            fs.files[kName] = bytes;
            load(kName);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(view.shown[i], expected[i]) << "chunk " << chunk << ", section " << i;
        }
    }
}

// A huge file costs little more than a small one: LOAD reads the 23 lines of
// the layout, no line past the limit, and no more than kLaterBytes after the
// layout's lines, whatever follows; what it did not read, it says SAVE drops.
TEST_F(FileCommands, LoadReadsNoMoreThanItNeeds)
{
    struct Huge {
        const char *name;
        QByteArray bytes;
        qsizetype readAtMost;
        LoadReport report;
        Sections expected;
    };
    // Four-byte characters: the cut never leaves half of one.
    const QString grin = QString::fromUtf8("\xf0\x9f\x98\x80");
    const QByteArray layout = crlfLines(linesOf(kABCD));
    const Huge cases[] = {
        {"NulsWithoutLineEnd", QByteArray(kMaxLineBytes * 3, '\0'), kMaxLineBytes + kLaterBytes,
         {{{1}, 1}, {}, false, {{1}, 1}, 1}, {}},
        // Cut alone: the lines after it are read.
        {"LongFirstLine", "[" + QByteArray(kMaxLineBytes + 1000, 'x') + "\r\n1\r\n",
         kMaxLineBytes + 1006, {{}, {}, false, {{1}, 1}, 0},
         {{{"[" + QString(kMaxLineLength - 1, u'x'), {"1"}}}}},
        {"LongFirstLineGoingOnAndOn", "[" + QByteArray(kMaxLineBytes * 2, 'x') + "\r\n1\r\n",
         kMaxLineBytes + kLaterBytes, {{}, {}, false, {{1}, 1}, 1},
         {{{"[" + QString(kMaxLineLength - 1, u'x'), {}}}}},
        {"LongMultibyteLine", ("[" + grin.repeated(kMaxLineLength / 2 + 10) + "\r\n1\r\n").toUtf8(),
         kMaxLineBytes, {{}, {}, false, {{1}, 1}, 0},
         {{{"[" + grin.repeated(kMaxLineLength / 2 - 1), {"1"}}}}},
        {"ManyShortLines", QByteArray("\n").repeated(4 << 20), 23 + kLaterBytes + 1,
         {{}, {}, true, {}, 0}, {}},
        {"LayoutThenEndlessLine", layout + QByteArray(kMaxLineBytes * 3, 'y'),
         layout.size() + kLaterBytes, {{{24}, 1}, {}, true, {}, 0}, kABCD},
    };
    for (const Huge &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        fs.files[kName] = c.bytes;
        fs.bytesRead = 0;
        dialogs.answerMessage(MessageAnswer::Ok);
        load(kName);
        EXPECT_LE(fs.bytesRead, c.readAtMost + fs.readChunk);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].text, loadReportText(c.report));
        expectSections(c.expected);
    }
}

// Lines up to the limit are not cut, in the encoding that takes the most
// bytes for them.
TEST_F(FileCommands, LoadTakesLinesUpToTheLimitWhole)
{
    Sections big = sampleSections();
    for (auto &s : big)
        for (auto &v : s.values)
            v = QString(kMaxLineLength, u'\u20ac');
    view.shown = big;
    state.CurrentFileName = kName;
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    view.shown = {};
    load(kName);
    expectSections(big);
    EXPECT_EQ(dialogs.shown.size(), 2u) << "the create question and the prompt only";
}

// A line the operator did not change goes back with the bytes it was read
// from, whatever they are; a changed line is written in the file's encoding.
// A file that is not UTF-16 is read line by line: a line that is valid UTF-8
// shows as UTF-8, any other as Windows-1252.
TEST_F(FileCommands, UntouchedLinesKeepTheirBytes)
{
    // "[S]", then "café" in UTF-8 and in Windows-1252.
    const QByteArray mixed = "[S]\r\ncaf\xc3\xa9\r\ncaf\xe9\r\n";
    const QByteArray utf16 = QByteArray("\xff\xfe[\0S\0]\0\r\0\n\0v\0\r\0\n\0", 18);
    const auto typeInto = [](int value, QString text) {
        return [value, text](Sections &s) { s[Server].values[value] = text; };
    };
    struct Case {
        const char *name;
        QByteArray file;
        QStringList shown; // the first two fields after LOAD
        std::function<void(Sections &)> edit;
        QByteArray saved; // the file's first lines after SAVE
        FileEncoding after;
    };
    const Case cases[] = {
        {"MixedUntouched", mixed, {"caf\u00e9", "caf\u00e9"}, [](Sections &) {}, mixed,
         {Codec::Windows1252, false}},
        {"MixedOtherLineTyped", mixed, {"caf\u00e9", "caf\u00e9"}, typeInto(1, "caf\u00e9 \u20ac"),
         "[S]\r\ncaf\xc3\xa9\r\ncaf\xe9 \x80\r\n", {Codec::Windows1252, false}},
        // In a code-page file a changed line is written in the code page,
        // also one that was UTF-8 before.
        {"MixedUtf8LineTyped", mixed, {"caf\u00e9", "caf\u00e9"}, typeInto(0, "caf\u00e9s"),
         "[S]\r\ncaf\xe9s\r\ncaf\xe9\r\n", {Codec::Windows1252, false}},
        // The first line, after the mark, goes back as UTF-8 in a code-page
        // file too.
        {"MixedUtf8FirstLineUntouched", "\xef\xbb\xbf[S\xc3\xa9]\r\ncaf\xe9\r\n",
         {"caf\u00e9", ""}, typeInto(1, "x"), "\xef\xbb\xbf[S\xc3\xa9]\r\ncaf\xe9\r\nx\r\n",
         {Codec::Windows1252, true}},
        // A UTF-8 line the code page cannot hold goes back as it was, without
        // a question: only a changed line is asked about.
        {"MixedUtf8LineBeyondTheCodePageUntouched", "[S]\r\n\xce\xa9\r\ncaf\xe9\r\n",
         {"\u03a9", "caf\u00e9"}, typeInto(1, "caf\u00e9s"), "[S]\r\n\xce\xa9\r\ncaf\xe9s\r\n",
         {Codec::Windows1252, false}},
        {"Utf8LineTyped", "[S]\r\ncaf\xc3\xa9\r\nx\r\n", {"caf\u00e9", "x"},
         typeInto(1, "\u00e9"), "[S]\r\ncaf\xc3\xa9\r\n\xc3\xa9\r\n", {Codec::Utf8, false}},
        {"Utf8MarkKept", "\xef\xbb\xbf[S]\r\nv\r\n", {"v", ""}, typeInto(1, "w"),
         "\xef\xbb\xbf[S]\r\nv\r\nw\r\n", {Codec::Utf8, true}},
        {"Utf16LineTyped", utf16, {"v", ""}, typeInto(1, QString(QChar(0xD800))),
         utf16 + QByteArray("\0\xd8\r\0\n\0", 6), {Codec::Utf16LE, true}},
        {"Utf8WritesLoneSurrogatesAsQuestionMarks", "[S]\r\n", {"", ""},
         typeInto(0, QString(QChar(0xD800))), "[S]\r\n?\r\n", {Codec::Utf8, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs.files[kName] = c.file;
        load(kName);
        EXPECT_EQ(QStringList({view.shown[Server].values[0], view.shown[Server].values[1]}), c.shown);
        Sections s = view.shown;
        c.edit(s);
        view.shown = s;
        dialogs.answerMessage(MessageAnswer::Ok); // replace
        runSave(ctx);
        EXPECT_EQ(fs.files[kName].left(c.saved.size()), c.saved);
        EXPECT_EQ(state.encoding, c.after);
    }
}

// A changed line that the file's code page cannot hold is not written as
// something else: SAVE asks first. Cancel writes nothing and says so; OK
// writes the whole file as UTF-8, untouched code-page lines too, their
// characters kept, and the file is a UTF-8 file from then on.
TEST_F(FileCommands, ACharacterTheCodePageLacksMakesTheWholeFileUtf8)
{
    // "café" in the code page (untouched), "café" in UTF-8, a plain line.
    const QByteArray mixed = "[S]\r\ncaf\xe9\r\ncaf\xc3\xa9\r\nplain\r\n";
    const QString question =
        "The window's line 4 (Server, third field) holds characters that the file's Windows "
        "code page (1252) cannot hold.\n\nOK saves the whole file as UTF-8: every line keeps its "
        "characters. The bytes of this line change, so a program that reads the file in the "
        "code page shows it otherwise:\n\nline 2 (Server, first field): \"caf\u00e9\"\n\n"
        "Cancel writes nothing: the file stays as it is.";
    for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
        SCOPED_TRACE(int(answer));
        dialogs.shown.clear();
        fs.files[kName] = mixed;
        load(kName);
        ASSERT_EQ(state.encoding.codec, Codec::Windows1252);
        const EditorState loaded = state;
        view.shown[Server].values[2] = "\u2192 here";
        dialogs.shown.clear();
        dialogs.answerMessage(answer);
        if (answer == MessageAnswer::Ok)
            dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
        else
            dialogs.answerMessage(MessageAnswer::Ok); // "Not Saved"
        runSave(ctx);
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].text, question);
        EXPECT_EQ(shown[0].title, "Save As UTF-8?");
        EXPECT_EQ(shown[0].style, MessageStyle::ExclamationOkCancelDefaultCancel);
        if (answer == MessageAnswer::Cancel) {
            EXPECT_EQ(shown[1].title, "Not Saved");
            EXPECT_EQ(shown[1].text, "Nothing was written to " + kName + ".");
            EXPECT_EQ(fs.files[kName], mixed);
            EXPECT_EQ(state.encoding, loaded.encoding);
            EXPECT_EQ(state.lines, loaded.lines);
            EXPECT_EQ(state.identity, loaded.identity);
            continue;
        }
        EXPECT_EQ(shown[1].title, "Replace File?");
        const QByteArray saved = fs.files[kName];
        EXPECT_TRUE(isValidUtf8(saved)) << saved.toHex(' ').toStdString();
        EXPECT_TRUE(saved.startsWith(
            "[S]\r\ncaf\xc3\xa9\r\ncaf\xc3\xa9\r\n\xe2\x86\x92 here\r\n"))
            << saved.toStdString();
        EXPECT_EQ(state.encoding, FileEncoding{});
        // The file loads back as UTF-8, both characters in place.
        load(kName);
        EXPECT_EQ(state.encoding, FileEncoding{});
        EXPECT_EQ(view.shown[Server].values[0], "caf\u00e9");
        EXPECT_EQ(view.shown[Server].values[2], "\u2192 here");
        // Once given, the answer holds for the file: no question again.
        view.shown[Server].values[3] = "\u03a9";
        dialogs.shown.clear();
        dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
        runSave(ctx);
        EXPECT_EQ(messages().size(), 1u);
        EXPECT_TRUE(fs.files[kName].contains("\r\n\xce\xa9\r\n"));
        EXPECT_TRUE(isValidUtf8(fs.files[kName]));
    }
}

// DEFAULT refills the window and nothing else: SAVE after it writes the
// default text in the file's own encoding, with its mark. Only a LOAD of a
// name it could not open starts a new file, UTF-8 without a mark.
TEST_F(FileCommands, DefaultKeepsTheEncodingAndTheMark)
{
    const QByteArray firstLine = "[Server]";
    struct Case {
        const char *name;
        QByteArray file;
        FileEncoding encoding;
        QByteArray savedStart;
    };
    const Case cases[] = {
        {"Utf16LE", QByteArray("\xff\xfe[\0S\0]\0\r\0\n\0", 12), {Codec::Utf16LE, true},
         QByteArray("\xff\xfe[\0S\0e\0r\0v\0e\0r\0]\0\r\0\n\0", 22)},
        {"Utf16BE", QByteArray("\xfe\xff\0[\0S\0]\0\r\0\n", 12), {Codec::Utf16BE, true},
         QByteArray("\xfe\xff\0[\0S\0e\0r\0v\0e\0r\0]\0\r\0\n", 22)},
        {"Utf8WithMark", "\xef\xbb\xbf[S]\r\n", {Codec::Utf8, true}, "\xef\xbb\xbf[Server]\r\n"},
        {"Windows1252", "[S\xe9]\r\n", {Codec::Windows1252, false}, "[Server]\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs.files[kName] = c.file;
        load(kName);
        EXPECT_EQ(state.encoding, c.encoding);
        runDefault(ctx);
        EXPECT_EQ(state.encoding, c.encoding);
        dialogs.answerMessage(MessageAnswer::Ok); // replace
        runSave(ctx);
        EXPECT_EQ(fs.files[kName].left(c.savedStart.size()), c.savedStart);
        EXPECT_EQ(state.encoding, c.encoding);
    }
    dialogs.answerMessage(MessageAnswer::Cancel); // "Create File?"
    load("C:\\MISSING.INI");
    EXPECT_EQ(state.encoding, FileEncoding{});
    EXPECT_EQ(state.lines, KeptLines{});
}

// ---- SAVE after another program's change -------------------------------------

// The file as LOAD read it: kABCD in the layout. The operator always changes
// Server, line 1 ("1"), the other program always ClientPage, line 1 ("13");
// each case changes one more line on either side, or not.
struct MergeCase {
    const char *name;
    int line; // 0-based
    std::optional<QString> window, file; // the line's new text on each side
    std::optional<LinesAnswer> answer;   // asked about the line, and answered so
    QString written; // the line as SAVE writes it ("" for nothing written)
};

void PrintTo(const MergeCase &c, std::ostream *os)
{
    *os << c.name;
}

class SaveMerge : public FileCommands, public ::testing::WithParamInterface<MergeCase> {};

QStringList abcdWith(std::initializer_list<std::pair<int, QString>> lines)
{
    QStringList out = linesOf(kABCD);
    for (const auto &[at, text] : lines)
        out[at] = text;
    return out;
}

Sections sectionsOf(const QStringList &lines)
{
    LineTable table;
    for (int i = 0; i < lines.size(); ++i)
        table[i] = lines[i];
    return assignSections(table);
}

TEST_P(SaveMerge, WritesEachLineAsTheSideThatChangedItAndAsksOnlyAboutBoth)
{
    const MergeCase &c = GetParam();
    fs.files[kName] = crlfLines(linesOf(kABCD));
    load(kName);
    dialogs.shown.clear();

    QStringList typed = abcdWith({{1, "one"}});
    if (c.window)
        typed[c.line] = *c.window;
    view.shown = sectionsOf(typed);
    QStringList other = abcdWith({{19, "thirteen"}});
    if (c.file)
        other[c.line] = *c.file;
    const EditorState loaded = state;

    // The other program writes while the replace question is open: the
    // change is found when the write would take effect.
    dialogs.onShow = [&](const ShownBox &box) {
        if (box.title == "Replace File?")
            fs.files[kName] = crlfLines(other);
    };
    dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
    if (c.answer)
        dialogs.answerLines(*c.answer);
    const bool writes = c.answer != LinesAnswer::Cancel;
    if (!writes)
        dialogs.answerMessage(MessageAnswer::Ok); // "Not Saved"
    runSave(ctx);
    dialogs.onShow = nullptr;

    const QStringList titles = dialogs.titles();
    QStringList expectedTitles{"Replace File?"};
    if (c.answer)
        expectedTitles << "Keep Which Lines?";
    if (!writes)
        expectedTitles << "Not Saved";
    EXPECT_EQ(titles, expectedTitles);
    if (c.answer) {
        EXPECT_EQ(dialogs.shown[1].kind, ShownBox::Lines);
        EXPECT_TRUE(dialogs.shown[1].text.contains(
            fileLineName(c.line) + ": " + shownText(typed[c.line]) + " in the window, "
            + shownText(other[c.line]) + " in the file\n"))
            << dialogs.shown[1].text.toStdString();
    }
    if (!writes) {
        EXPECT_EQ(fs.files[kName], crlfLines(other));
        EXPECT_EQ(view.shown, sectionsOf(typed));
        EXPECT_EQ(state.lines, loaded.lines);
        EXPECT_EQ(state.identity, loaded.identity);
        return;
    }
    QStringList written = abcdWith({{1, "one"}, {19, "thirteen"}});
    written[c.line] = c.written;
    EXPECT_EQ(fs.files[kName], crlfLines(written));
    EXPECT_EQ(view.shown, sectionsOf(written)) << "the window shows what was written";
    EXPECT_EQ(state.knownFrom, KnownFrom::Save);

    // What was written is remembered: the next SAVE finds no change.
    dialogs.shown.clear();
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Replace File?");
    EXPECT_EQ(fs.files[kName], crlfLines(written));
}

constexpr int kHeader = 6; // Secure header, "[b]"
constexpr int kValue = 8;  // Secure, line 2, "6"

INSTANTIATE_TEST_SUITE_P(
    Lines, SaveMerge,
    ::testing::Values(
        MergeCase{"HeaderUntouchedOnBothSides", kHeader, {}, {}, {}, "[b]"},
        MergeCase{"HeaderChangedInTheFile", kHeader, {}, "[b] file", {}, "[b] file"},
        MergeCase{"HeaderChangedInTheWindow", kHeader, "[b] window", {}, {}, "[b] window"},
        MergeCase{"HeaderSameChange", kHeader, "[b] both", "[b] both", {}, "[b] both"},
        MergeCase{"HeaderDifferentKeepWindow", kHeader, "[b] window", "[b] file",
                  LinesAnswer::KeepWindow, "[b] window"},
        MergeCase{"HeaderDifferentKeepFile", kHeader, "[b] window", "[b] file",
                  LinesAnswer::KeepFile, "[b] file"},
        MergeCase{"HeaderDifferentCancel", kHeader, "[b] window", "[b] file",
                  LinesAnswer::Cancel, ""},
        MergeCase{"ValueUntouchedOnBothSides", kValue, {}, {}, {}, "6"},
        MergeCase{"ValueChangedInTheFile", kValue, {}, "six file", {}, "six file"},
        MergeCase{"ValueChangedInTheWindow", kValue, "six window", {}, {}, "six window"},
        MergeCase{"ValueSameChange", kValue, "six", "six", {}, "six"},
        // The window's line changed back to what it was: no change there.
        MergeCase{"ValueChangedBackInTheWindow", kValue, "6", "six file", {}, "six file"},
        MergeCase{"ValueDifferentKeepWindow", kValue, "six window", "six file",
                  LinesAnswer::KeepWindow, "six window"},
        MergeCase{"ValueDifferentKeepFile", kValue, "six window", "six file",
                  LinesAnswer::KeepFile, "six file"},
        MergeCase{"ValueDifferentCancel", kValue, "six window", "six file", LinesAnswer::Cancel,
                  ""},
        // Emptied on one side, changed on the other.
        MergeCase{"ValueEmptiedAndChanged", kValue, "", "six file", LinesAnswer::KeepWindow, ""}),
    test::ByCaseName{});

// Several lines changed on both sides are named together, in file order,
// each with both its texts, and one answer decides them all. A change made
// before SAVE is asked about in place of the replace question.
TEST_F(FileCommands, SaveNamesEveryLineChangedOnBothSides)
{
    fs.files[kName] = crlfLines(linesOf(kABCD));
    load(kName);
    dialogs.shown.clear();
    const QString longLine = QString(50, u'x');
    view.shown = sectionsOf(abcdWith({{0, "[a] window"}, {14, "10 window"}, {22, longLine}}));
    fs.files[kName] = crlfLines(abcdWith({{0, "[a] file"}, {14, "10 file"}, {22, "16 file"}}));
    dialogs.answerLines(LinesAnswer::KeepFile);
    runSave(ctx);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Keep Which Lines?");
    EXPECT_EQ(dialogs.shown[0].text,
              "The file " + kName + " has changed since it was loaded, and these lines were "
              "changed differently in the window and in the file:\n\n"
              "line 1 (Server header): \"[a] window\" in the window, \"[a] file\" in the file\n"
              "line 15 (Client, second field): \"10 window\" in the window, \"10 file\" in the "
              "file\n"
              "line 23 (ClientPage, fourth field): \"" + QString(40, u'x') + "...\" in the "
              "window, \"16 file\" in the file\n\n"
              "Keep Window's Lines writes the window's version of them and drops the file's; "
              "Keep File's Lines writes the file's and drops the window's. Either way, every "
              "other line is saved as it was last changed, in the window or in the file. Cancel "
              "writes nothing: the file stays as it is.");
    EXPECT_EQ(fs.files[kName],
              crlfLines(abcdWith({{0, "[a] file"}, {14, "10 file"}, {22, "16 file"}})));
}

// SAVE's questions, one case per way the file can stand when SAVE runs. The
// file LOAD read is kABCD in the layout; the operator always changes line 2
// ("one"). Another program then changes the file before SAVE, or while the
// box named in `during` is open, or not at all. A change known before SAVE
// asks is asked about in place of "Replace File?"; the opener's question
// is asked only for a file still as it was, and a second question only for
// a change made after the first was answered. Every answer that writes
// nothing is followed by a box that says so.
struct QuestionCase {
    const char *name;
    std::optional<QByteArray> other; // what the other program leaves (nullopt: removes it)
    const char *during;              // "" before SAVE; "-" never
    std::vector<MessageAnswer> answers;
    QStringList titles; // the boxes SAVE shows, in order
    QString text;       // the text of the question about the change ("" for none)
    std::optional<QByteArray> after; // the file SAVE leaves (nullopt: none)
};

void PrintTo(const QuestionCase &c, std::ostream *os)
{
    *os << c.name;
}

class SaveQuestion : public FileCommands, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(SaveQuestion, AsksOnceAndLeavesTheBytesItSays)
{
    const QuestionCase &c = GetParam();
    fs.files[kName] = crlfLines(linesOf(kABCD));
    load(kName);
    dialogs.shown.clear();
    view.shown[Server].values[0] = "one";
    const auto otherWrites = [&] {
        if (c.other)
            fs.files[kName] = *c.other;
        else
            fs.files.remove(kName);
    };
    if (std::string_view(c.during).empty())
        otherWrites();
    else
        dialogs.onShow = [&](const ShownBox &box) {
            if (box.title == c.during)
                otherWrites();
        };
    for (MessageAnswer a : c.answers)
        dialogs.answerMessage(a);
    runSave(ctx);
    dialogs.onShow = nullptr;

    const QStringList titles = dialogs.titles();
    EXPECT_EQ(titles, c.titles);
    if (!c.text.isEmpty()) {
        const auto asked = std::find_if(dialogs.shown.begin(), dialogs.shown.end(),
                                        [](const ShownBox &b) { return b.title != "Replace File?"; });
        ASSERT_NE(asked, dialogs.shown.end());
        EXPECT_EQ(asked->text, c.text);
    }
    for (const ShownBox &box : dialogs.shown) {
        if (box.title == "Not Saved") {
            EXPECT_EQ(box.text, "Nothing was written to " + kName + ".");
        }
        // Enter writes nothing that loses another program's lines.
        if (box.title == "Replace Changed File?" || box.title == "Create File Again?") {
            EXPECT_EQ(box.style, MessageStyle::ExclamationOkCancelDefaultCancel)
                << box.title.toStdString();
        }
    }
    ASSERT_EQ(fs.files.contains(kName), c.after.has_value());
    if (c.after) {
        EXPECT_EQ(fs.files[kName], *c.after);
    }
}

const QByteArray kLoaded = crlfLines(linesOf(kABCD));
const QByteArray kTyped = crlfLines(abcdWith({{1, "one"}}));
const QByteArray kCounted = crlfLines(abcdWith({{19, "thirteen"}}));
const QByteArray kCountedAndTyped = crlfLines(abcdWith({{1, "one"}, {19, "thirteen"}}));
const QByteArray kLineAdded = kCounted + ";counted\r\n";
const QByteArray kRecoded = QByteArray(kLoaded).replace("\r\n13\r\n", "\r\n13\xe9\r\n");

const QString kCannotMerge =
    "The file C:\\HITS.INI has changed since it was loaded, in a way that cannot be merged with "
    "the window line by line.\n\nOK replaces it with the contents of the window and drops what "
    "another program changed or added:\n\n";
const QString kCancelKeeps = "\n\nCancel writes nothing: the file stays as it is.";
const QString kLineAddedText = kCannotMerge
    + "line 20 (ClientPage, first field): \"thirteen\"\nline 24" + kCancelKeeps;
const QString kMergeText =
    "The file C:\\HITS.INI has changed since it was loaded. Another program changed:\n\n"
    "line 20 (ClientPage, first field): \"thirteen\"\n\nOK keeps that line and writes the lines "
    "changed in the window around it. Cancel writes nothing: the file stays as it is.";
const QString kRemovedText =
    "The file C:\\HITS.INI has been deleted or renamed since it was loaded.\n\nOK creates it "
    "again with the contents of the window. Cancel writes nothing: nothing is created at that "
    "name.";

using A = MessageAnswer;

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveQuestion,
    ::testing::Values(
        QuestionCase{"UnchangedOk", {}, "-", {A::Ok}, {"Replace File?"}, "", kTyped},
        QuestionCase{"UnchangedCancel", {}, "-", {A::Cancel}, {"Replace File?"}, "", kLoaded},
        QuestionCase{"LineAddedCancel", kLineAdded, "", {A::Cancel, A::Ok},
                     {"Replace Changed File?", "Not Saved"}, kLineAddedText, kLineAdded},
        QuestionCase{"LineAddedOk", kLineAdded, "", {A::Ok}, {"Replace Changed File?"},
                     kLineAddedText, kTyped},
        QuestionCase{"LineRecodedCancel", kRecoded, "", {A::Cancel, A::Ok},
                     {"Replace Changed File?", "Not Saved"},
                     kCannotMerge + "line 20 (ClientPage, first field): \"13\u00e9\"" + kCancelKeeps,
                     kRecoded},
        QuestionCase{"OtherLineChangedOk", kCounted, "", {A::Ok}, {"Save Into Changed File?"},
                     kMergeText, kCountedAndTyped},
        QuestionCase{"OtherLineChangedCancel", kCounted, "", {A::Cancel, A::Ok},
                     {"Save Into Changed File?", "Not Saved"}, kMergeText, kCounted},
        QuestionCase{"RemovedCancel", std::nullopt, "", {A::Cancel, A::Ok},
                     {"Create File Again?", "Not Saved"}, kRemovedText, std::nullopt},
        QuestionCase{"RemovedOk", std::nullopt, "", {A::Ok}, {"Create File Again?"}, kRemovedText,
                     kTyped},
        // Changed after "Replace File?" was answered: asked a second time,
        // and Enter, Enter writes nothing and says so.
        QuestionCase{"LineAddedWhileAsked", kLineAdded, "Replace File?", {A::Ok, A::Cancel, A::Ok},
                     {"Replace File?", "Replace Changed File?", "Not Saved"}, kLineAddedText,
                     kLineAdded},
        QuestionCase{"OtherLineChangedWhileAsked", kCounted, "Replace File?", {A::Ok},
                     {"Replace File?"}, "", kCountedAndTyped},
        QuestionCase{"RemovedWhileAsked", std::nullopt, "Replace File?", {A::Ok, A::Ok},
                     {"Replace File?", "Create File Again?"}, kRemovedText, kTyped}),
    test::ByCaseName{});

// A file changed before SAVE and again while the question about that change
// is open: asked about a second time, with what the second change brings.
// A file put in place anew with the lines it had (a counter that writes by
// rename, a share that numbers its files anew) holds nothing of another
// writer's to keep: the usual question, and the window's lines written.
TEST_F(FileCommands, AFileReplacedByItsOwnLinesIsAskedAboutAsUnchanged)
{
    fs.files[kName] = kLoaded;
    load(kName);
    dialogs.shown.clear();
    view.shown[Server].values[0] = "one";
    fs.replace(kName, kLoaded);
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Replace File?");
    EXPECT_EQ(fs.files[kName], kTyped);
}

TEST_F(FileCommands, AChangeWhileTheQuestionIsOpenIsAskedAboutAgain)
{
    fs.files[kName] = kLoaded;
    load(kName);
    dialogs.shown.clear();
    view.shown[Server].values[0] = "one";
    fs.files[kName] = kCounted;
    dialogs.onShow = [&](const ShownBox &box) {
        if (box.title == "Save Into Changed File?")
            fs.files[kName] = kLineAdded;
    };
    dialogs.answerMessage(MessageAnswer::Ok);
    dialogs.answerMessage(MessageAnswer::Cancel);
    dialogs.answerMessage(MessageAnswer::Ok); // "Not Saved"
    runSave(ctx);
    dialogs.onShow = nullptr;
    const QStringList titles = dialogs.titles();
    EXPECT_EQ(titles, QStringList({"Save Into Changed File?", "Replace Changed File?", "Not Saved"}));
    EXPECT_EQ(dialogs.shown[1].text,
              "The file C:\\HITS.INI has changed since it was loaded, in a way that cannot be "
              "merged with the window line by line.\n\nOK replaces it with the contents of the "
              "window and drops what another program changed or added:\n\n"
              "line 20 (ClientPage, first field): \"thirteen\"\nline 24" + kCancelKeeps);
    EXPECT_EQ(fs.files[kName], kLineAdded);
}

// Where the window's or the file's version is not a file in the layout, or
// the two are stored differently, lines cannot be matched one by one: SAVE
// asks once whether to write the window over the file, as a whole.
TEST_F(FileCommands, SaveAsksAboutTheWholeFileWhenLinesCannotBeMerged)
{
    const QByteArray layout = crlfLines(linesOf(kABCD));
    const QByteArray counted = crlfLines(abcdWith({{19, "thirteen"}}));
    struct Case {
        const char *name;
        QByteArray loaded; // the file LOAD read
        QByteArray other;  // what the other program wrote
    };
    const Case cases[] = {
        {"OtherAddsALineAfterTheLayout", layout, counted + ";comment\r\n"},
        {"OtherPutsAValueWhereAHeaderBelongs", layout, crlfLines(abcdWith({{6, "b"}}))},
        {"LoadedFileWasNotInTheLayout", layout + ";comment\r\n", counted},
        {"OtherWritesACodePageLine", layout,
         crlfLines(abcdWith({{19, "caf"}})).replace("caf", "caf\xe9")},
        {"OtherAddsAUtf8Mark", layout, "\xef\xbb\xbf" + counted},
        {"OtherWritesUtf16", layout,
         QByteArray("\xff\xfe")
             + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(QString::fromUtf8(counted)))},
    };
    for (const Case &c : cases) {
        for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
            SCOPED_TRACE(std::string(c.name) + (answer == MessageAnswer::Ok ? ", OK" : ", Cancel"));
            dialogs.shown.clear();
            fs.files[kName] = c.loaded;
            if (c.loaded != layout)
                dialogs.answerMessage(MessageAnswer::Ok); // "Lines Not Loaded"
            load(kName);
            Sections typed = view.shown;
            typed[Server].values[0] = "one";
            view.shown = typed;
            fs.files[kName] = c.other;
            dialogs.shown.clear();
            dialogs.answerMessage(answer);
            if (answer == MessageAnswer::Cancel)
                dialogs.answerMessage(MessageAnswer::Ok); // "Not Saved"
            runSave(ctx);
            ASSERT_EQ(dialogs.shown.size(), answer == MessageAnswer::Ok ? 1u : 2u);
            EXPECT_EQ(dialogs.shown[0].title, "Replace Changed File?");
            EXPECT_TRUE(dialogs.shown[0].text.startsWith(
                "The file " + kName + " has changed since it was loaded, in a way that cannot be "
                "merged with the window line by line.\n\nOK replaces it"))
                << dialogs.shown[0].text.toStdString();
            EXPECT_EQ(dialogs.shown[0].style, MessageStyle::ExclamationOkCancelDefaultCancel);
            EXPECT_EQ(view.shown, typed);
            EXPECT_EQ(fs.files[kName],
                      answer == MessageAnswer::Ok ? crlfLines(linesOf(typed)) : c.other);
        }
    }
}

// Lines keep their bytes through a merge: a code-page file changed by the
// other program in the code page is merged, its lines written back as they
// were and the window's changed line encoded in the code page.
TEST_F(FileCommands, SaveMergesACodePageFileKeepingItsBytes)
{
    const QByteArray loaded = crlfLines(abcdWith({{3, "caf"}})).replace("caf", "caf\xe9");
    fs.files[kName] = loaded;
    load(kName);
    ASSERT_EQ(state.encoding.codec, Codec::Windows1252);
    view.shown[Server].values[0] = "\u00e9t\u00e9";
    QByteArray other = loaded;
    other.replace("\r\n13\r\n", "\r\n13 \x80\r\n");
    fs.files[kName] = other;
    dialogs.answerMessage(MessageAnswer::Ok); // "Save Into Changed File?"
    runSave(ctx);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, "Save Into Changed File?");
    EXPECT_TRUE(dialogs.shown[1].text.contains("line 20 (ClientPage, first field): \"13 \u20ac\""));
    QByteArray expected = other;
    expected.replace("[a]\r\n1\r\n", "[a]\r\n\xe9t\xe9\r\n");
    EXPECT_EQ(fs.files[kName], expected);
    EXPECT_EQ(view.shown[ClientPage].values[0], "13 \u20ac");
    EXPECT_EQ(view.shown[Server].values[2], "caf\u00e9");
}

// After a LOAD that could not read the file, SAVE asks one question, which
// names the lines of the file it would drop, or says that it could not read
// them. A name where nothing was and nothing is gets the opener's own
// "Create File?".
TEST_F(FileCommands, AFileNotLoadedIsAskedAboutOnce)
{
    struct Case {
        const char *name;
        bool readable; // when SAVE looks
        QString text;
        bool closeFails = false; // the read's close fails, not its open
    };
    const QString start = "The window does not hold what the file " + kName
        + " holds: the file was not loaded.\n\n";
    const Case cases[] = {
        {"Readable", true,
         start + "OK replaces it with the contents of the window and drops these lines of the "
                 "file:\n\nline 1 (Server header): \"[a]\"\nline 2 (Server, first field): \"1\"\n"
                 "line 3 (Server, second field): \"2\"\nline 4 (Server, third field): \"3\"\n"
                 "line 5 (Server, fourth field): \"4\"\nline 7 (Secure header): \"[b]\"\n"
                 "and 14 other lines" + kCancelKeeps},
        {"Unreadable", false,
         start + "The file could not be read, so what OK would drop of it cannot be named. OK "
                 "replaces all of it with the contents of the window." + kCancelKeeps},
        {"CloseFails", false,
         start + "The file could not be read, so what OK would drop of it cannot be named. OK "
                 "replaces all of it with the contents of the window." + kCancelKeeps,
         true},
    };
    for (const Case &c : cases) {
        for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
            SCOPED_TRACE(std::string(c.name) + (answer == MessageAnswer::Ok ? ", OK" : ", Cancel"));
            // Out of file descriptors: the opener fails, the defaults show.
            fs.files[kName] = kLoaded;
            fs.openErrors = {FileError::BadFileMode};
            dialogs.shown.clear();
            dialogs.answerMessage(MessageAnswer::Ok); // "Can't open your file for that type of access."
            load(kName);
            ASSERT_EQ(state.knownFrom, KnownFrom::Nothing);
            const Sections defaults = view.shown;
            dialogs.shown.clear();
            if (!c.readable) {
                if (c.closeFails)
                    fs.readCloseError = FileError::BadFileMode;
                else
                    fs.openErrors = {FileError::BadFileMode};
                dialogs.answerMessage(MessageAnswer::Ok); // the failure of the read
            }
            dialogs.answerMessage(answer);
            if (answer == MessageAnswer::Cancel)
                dialogs.answerMessage(MessageAnswer::Ok); // "Not Saved"
            runSave(ctx);
            fs.readCloseError = FileError::None;
            const auto shown = messages();
            const size_t asked = c.readable ? 0 : 1;
            ASSERT_EQ(shown.size(), asked + (answer == MessageAnswer::Ok ? 1 : 2));
            if (!c.readable) {
                EXPECT_EQ(shown[0].text, "Can't open your file for that type of access.");
            }
            EXPECT_EQ(shown[asked].title, "Replace File Not Loaded?");
            EXPECT_EQ(shown[asked].text, c.text);
            EXPECT_EQ(shown[asked].style, MessageStyle::ExclamationOkCancelDefaultCancel);
            EXPECT_EQ(fs.files[kName],
                      answer == MessageAnswer::Ok ? crlfLines(linesOf(defaults)) : kLoaded);
        }
    }

    // A missing name whose creation was refused, still missing at SAVE.
    fs.files.clear();
    dialogs.shown.clear();
    dialogs.answerMessage(MessageAnswer::Cancel); // "Create File?" at LOAD
    load("C:\\NEW.INI");
    dialogs.answerMessage(MessageAnswer::Ok); // "Create File?" at SAVE
    runSave(ctx);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[2].title, "Create File?");
    EXPECT_EQ(dialogs.shown[2].text, "The file C:\\NEW.INI does not exist. Do you want to create it?");
}

// A file that changes between every read and write of SAVE's does not keep
// SAVE merging for ever: after a few rounds it asks. Cancel writes nothing
// (and says so); OK goes on, and a write that finds the file still is done.
TEST_F(FileCommands, AFileThatKeepsChangingIsAskedAbout)
{
    fs.files[kName] = kLoaded;
    load(kName);
    dialogs.shown.clear();
    view.shown[Server].values[0] = "one";
    int count = 13;
    int writesLeft = -1; // the counter writes at every close until this reaches 0
    fs.beforeWriterClose = [&] {
        if (writesLeft-- == 0)
            return;
        QStringList lines = linesOf(kABCD);
        lines[19] = QString::number(++count);
        fs.files[kName] = crlfLines(lines);
    };
    for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
        SCOPED_TRACE(int(answer));
        dialogs.shown.clear();
        writesLeft = answer == MessageAnswer::Ok ? kChangedRounds : -1;
        // The first round's changes are found before the second SAVE asks.
        const QString first =
            answer == MessageAnswer::Cancel ? "Replace File?" : "Save Into Changed File?";
        dialogs.answerMessage(MessageAnswer::Ok); // first
        dialogs.answerMessage(answer);            // "Try Saving Again?"
        if (answer == MessageAnswer::Cancel)
            dialogs.answerMessage(MessageAnswer::Ok); // "Not Saved"
        runSave(ctx);
        const QStringList titles = dialogs.titles();
        QStringList expected{first, "Try Saving Again?"};
        if (answer == MessageAnswer::Cancel)
            expected << "Not Saved";
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(dialogs.shown[1].text,
                  "The file " + kName + " changed again each of the last 3 times SAVE was about "
                  "to write it: another program is writing it all the time.\n\nOK tries again. "
                  "Cancel writes nothing: the file stays as it is.");
        EXPECT_EQ(dialogs.shown[1].style, MessageStyle::ExclamationOkCancelDefaultCancel);
    }
    fs.beforeWriterClose = nullptr;
    EXPECT_EQ(fs.files[kName], crlfLines(abcdWith({{1, "one"}, {19, QString::number(count)}})));
}

} // namespace
} // namespace hitvane
