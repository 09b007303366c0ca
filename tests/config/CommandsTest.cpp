#include "config/Commands.h"
#include "config/Defaults.h"

#include "support/CommandFixture.h"
#include "support/MemoryFileSystem.h"
#include "support/Printers.h"

#include <QStringList>
#include <gtest/gtest.h>

using hitvane::test::crlfLines;
using hitvane::test::linesOf;

namespace hitvane {
namespace {

using test::FakeEditorView;
using test::MemoryFileSystem;
using test::ScriptedDialogs;
using test::ShownBox;

const QString kName = QStringLiteral("C:\\HITS.INI");
const QDateTime kNoon = test::fixedNow();

// Texts as the operator may type them: spaces, "=", a leading ";" or "[".
Sections editedSections()
{
    return {{
        {"[Server]", {"ServerName=web01", "  padded  ", ";comment", "[looks like a header"}},
        {"[Secure] with text", {"a=b=c", "", "Counter3=0000", " "}},
        {"[Client]", {"", "", "", "x"}},
        {"[", {"=", "; ;", "tab\there", "\xc3\xa9t\xc3\xa9"}},
    }};
}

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

TEST_F(FileCommands, DefaultOverwritesAllTwentyTextsAndKeepsTheFile)
{
    view.shown = editedSections();
    view.border = kName;
    state.CurrentFileName = kName;
    state.FileNumber = 3;
    runDefault(ctx);
    expectSections(defaultSections(kNoon));
    EXPECT_EQ(view.border, kName);
    EXPECT_EQ(state.CurrentFileName, kName);
    EXPECT_EQ(state.FileNumber, 3);
    EXPECT_TRUE(dialogs.shown.empty());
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
    view.shown = editedSections();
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
    view.shown = editedSections();
    state.CurrentFileName = kName;
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    const QByteArray first = fs.files[kName];
    EXPECT_EQ(first, crlfLines(linesOf(editedSections())));

    dialogs.answerMessage(MessageAnswer::Ok); // replace it
    runSave(ctx);
    EXPECT_EQ(messages().back().title, "Replace File?");
    EXPECT_EQ(fs.files[kName], first);
    EXPECT_EQ(view.shown, editedSections());
}

TEST_F(FileCommands, SaveReplacesALongerFileWhole)
{
    QStringList old;
    for (int i = 0; i < 40; ++i)
        old << QStringLiteral("old line %1").arg(i);
    fs.files[kName] = crlfLines(old);
    view.shown = editedSections();
    state.CurrentFileName = kName;
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    EXPECT_EQ(fs.files[kName], crlfLines(linesOf(editedSections())));
}

TEST_F(FileCommands, SaveCancelledAtTheReplaceQuestionLeavesTheFile)
{
    fs.files[kName] = "old\r\n";
    view.shown = editedSections();
    state.CurrentFileName = kName;
    dialogs.answerMessage(MessageAnswer::Cancel);
    runSave(ctx);
    EXPECT_EQ(fs.files[kName], "old\r\n");
    EXPECT_EQ(state.FileNumber, 0);
    EXPECT_EQ(fs.opened, 0);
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
    view.shown = editedSections();
    state.CurrentFileName = kName;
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
    EXPECT_EQ(view.shown, editedSections());
    EXPECT_EQ(state.CurrentFileName, kName);
}

INSTANTIATE_TEST_SUITE_P(Disk, SaveFailure,
                         ::testing::Values(WriteFailure{"FirstLine", 0, FileError::None},
                                           WriteFailure{"MiddleLine", 11, FileError::None},
                                           WriteFailure{"LastLine", 22, FileError::None},
                                           WriteFailure{"AtClose", -1, FileError::DeviceIo}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- LOAD ------------------------------------------------------------------

TEST_F(FileCommands, SavedWindowLoadsBackUnchanged)
{
    // Only headers may begin with "[" for a file to load back as it was saved.
    Sections edited = editedSections();
    edited[Server].values[3] = " [not a header";
    view.shown = edited;
    state.CurrentFileName = kName;
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    view.shown = {};
    load("  c:\\hits.ini ");
    expectSections(edited);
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
        view.shown = editedSections();
        view.border = "C:\\OLD.INI";
        state.loadedFileName = "C:\\OLD.INI";
        state.CurrentFileName = "";
        state.FileNumber = 7;
        dialogs.answerInput(answer);
        runLoad(ctx);
        EXPECT_EQ(view.shown, editedSections());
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
    struct Watching : ScriptedDialogs {
        FakeEditorView *view = nullptr;
        std::vector<Sections> seen;
        MessageAnswer messageBox(const QString &t, const QString &ti, MessageStyle s) override
        {
            seen.push_back(view->shown);
            return ScriptedDialogs::messageBox(t, ti, s);
        }
    } watching;
    watching.view = &view;
    CommandContext c{view, state, watching, fs, files, [] { return kNoon; }};
    view.shown = editedSections();
    watching.answerInput(kName);
    watching.answerMessage(MessageAnswer::Cancel); // at "Create File?"
    runLoad(c);
    ASSERT_EQ(watching.seen.size(), 1u);
    EXPECT_EQ(watching.seen[0], Sections{});
}

// Whatever the operator answers to the create question, LOAD creates no file
// and shows the defaults under the new name; the next SAVE asks again.
TEST_F(FileCommands, MissingFileGivesTheDefaultsAndSaveCreatesIt)
{
    for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
        fs.files.clear();
        view.shown = editedSections();
        view.border = "C:\\OLD.INI";
        dialogs.answerMessage(answer);
        load("c:\\hits.ini");
        EXPECT_TRUE(fs.files.empty());
        expectSections(defaultSections(kNoon));
        EXPECT_EQ(view.border, kName);
        EXPECT_EQ(state.CurrentFileName, kName);
        EXPECT_EQ(state.loadedFileName, kName);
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
};

class LoadFile : public FileCommands, public ::testing::WithParamInterface<FileCase> {};

TEST_P(LoadFile, FillsTheSectionsByPosition)
{
    fs.files[kName] = GetParam().bytes;
    view.shown = editedSections();
    load(kName);
    expectSections(GetParam().expected);
    EXPECT_EQ(view.border, kName);
    EXPECT_EQ(dialogs.shown.size(), 1u) << "only the prompt";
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
        FileCase{"ExtraEmptyLineFirst", "\r\n" + joined("\r\n"), {}},
        FileCase{"LoneBracketAndTextAfterIt", crlfLines({"[", "v", "", "", "", "", "[x] y=z", "w"}),
                 {{{"[", {"v"}}, {"[x] y=z", {"w"}}}}},
        FileCase{"LeadingSpaceIsNoHeader", crlfLines({" [Server]", "a", "[Secure]", "b"}),
                 {{{}, {"[Secure]", {"b"}}}}},
        // A short section is followed directly by the next one.
        FileCase{"EarlyStop",
                 crlfLines({"[Server]", "a", "[Secure]", "b", "c", "d", "e", "", "[Client]", "f"}),
                 {{{"[Server]", {"a"}}, {"[Secure]", {"b", "c", "d", "e"}}, {"[Client]", {"f"}}}}},
        FileCase{"SixtyLines", sixtyLines(), kABCD},
        FileCase{"NoLineEndAtTheEnd", joined("\r\n"), kABCD},
        FileCase{"LfOnly", joined("\n") + "\n", kABCD},
        FileCase{"CrOnly", joined("\r") + "\r", kABCD},
        FileCase{"MixedLineEnds", "[a]\n1\r2\r\n3\n\r4", {{{"[a]", {"1", "2", "3", ""}}}}},
        FileCase{"BinaryWithNulAndInvalidBytes",
                 QByteArray("[\0x\xff]\r\n\0\0\r\n\xc3\r\n", 14),
                 {{{"[" + kBad + "x" + kBad + "]", {kBad + kBad, kBad}}}}},
        FileCase{"Latin1TextShowsReplacements", "[S\xe9rver]\r\nv\xe9\r\n",
                 {{{"[S" + kBad + "rver]", {"v" + kBad}}}}}),
    [](const auto &info) { return std::string(info.param.name); });

// A failed read shows either at a read or first at the end test, which then
// says "end"; both are reported, and the lines before it fill the window.
TEST_F(FileCommands, ReadFailureIsReportedAndKeepsWhatWasRead)
{
    for (bool endsFirst : {false, true}) {
        dialogs.shown.clear();
        fs.files[kName] = crlfLines({"[a]", "1", "2", "3", "4"});
        fs.failReadAt = 3;
        fs.failureEndsFirst = endsFirst;
        dialogs.answerMessage(MessageAnswer::Ok);
        load(kName);
        expectSections({{{"[a]", {"1", "2"}}}});
        ASSERT_EQ(messages().size(), 1u) << endsFirst;
        EXPECT_EQ(messages()[0].text, "The disk is full.");
        EXPECT_EQ(view.border, kName);
    }
}

// A huge file costs no more than a small one: LOAD reads at most its budget.
TEST_F(FileCommands, LoadReadsNoMoreThanItsBudget)
{
    struct Huge {
        const char *name;
        QByteArray bytes;
        Sections expected;
    };
    const QByteArray longHeader = "[" + QByteArray(kLoadByteBudget * 4, 'x');
    // Four-byte characters: the cut falls inside one, whose three bytes show
    // as three U+FFFD; the rest of that line must not come back as a line.
    const QString grin = QString::fromUtf8("\xf0\x9f\x98\x80");
    const qsizetype grins = (kLoadByteBudget - 1) / 4;
    const Huge cases[] = {
        {"NulsWithoutLineEnd", QByteArray(8 << 20, '\0'), {}},
        {"LongFirstLine", longHeader + "\r\n1\r\n",
         {{{QString::fromLatin1(longHeader.left(kLoadByteBudget)), {}}}}},
        {"LongMultibyteLine", ("[" + grin.repeated(grins + 100) + "\r\n1\r\n").toUtf8(),
         {{{"[" + grin.repeated(grins) + QString(3, QChar::ReplacementCharacter), {}}}}},
        {"ManyShortLinesIsBoundedByTheTable", QByteArray("\n").repeated(1 << 20), {}},
    };
    for (const Huge &c : cases) {
        fs.files[kName] = c.bytes;
        fs.bytesRead = 0;
        fs.readCalls = 0;
        load(kName);
        EXPECT_LE(fs.bytesRead, kLoadByteBudget) << c.name;
        EXPECT_LE(fs.readCalls, kLineTableSize) << c.name;
        expectSections(c.expected);
    }
}

// Long lines within the budget are not cut.
TEST_F(FileCommands, LoadTakesLongLinesWithinTheBudgetWhole)
{
    Sections big = editedSections();
    const qsizetype each = (kLoadByteBudget - 200) / 23;
    for (auto &s : big)
        for (auto &v : s.values)
            v = QString(each, u'v');
    view.shown = big;
    state.CurrentFileName = kName;
    dialogs.answerMessage(MessageAnswer::Ok);
    runSave(ctx);
    view.shown = {};
    load(kName);
    expectSections(big);
}

} // namespace
} // namespace hitvane
