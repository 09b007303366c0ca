// SAVE and LOAD against the real host file system.
#include "config/Commands.h"
#include "config/Defaults.h"
#include "config/LoadReport.h"
#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/threaded/ThreadedFileSystem.h"

#include "support/CommandFixture.h"
#include "support/GatedFileSystem.h"
#include "support/Printers.h"
#include "support/SampleSections.h"
#include "support/StallClock.h"

#include <QDir>
#include <cstring>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using hitvane::test::crlfLines;
using hitvane::test::linesOf;
using hitvane::test::sampleSections;

namespace hitvane {
namespace {

const QDateTime kNoon(QDate(2003, 1, 31), QTime(0, 15, 0));

class HostCommands : public ::testing::Test, protected test::CommandFixture<HostFileSystem> {
protected:
    HostCommands() : CommandFixture(kNoon) {}

    QTemporaryDir dir;

    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { EXPECT_EQ(files.lowestFree(), 1); }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    static QByteArray contents(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Writes the file as another program does, in place.
    static void put(const QString &p, const QByteArray &bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QStringList lastMessages(int n) const
    {
        QStringList out;
        for (auto it = dialogs.shown.end() - std::min<qsizetype>(n, dialogs.shown.size());
             it != dialogs.shown.end(); ++it)
            out << it->text;
        return out;
    }
};

// The whole edit as the operator does it, with names typed in lower case and
// upper-cased by the prompt: LOAD a missing file (defaults), SAVE creates it,
// edit, SAVE replaces it, LOAD reads the edit back.
TEST_F(HostCommands, SaveThenLoadRoundTrip)
{
    const QString typed = path("counter.ini");
    dialogs.answerInput(typed);
    dialogs.answerMessage(MessageAnswer::Ok); // "Create File?" at LOAD: nothing is created
    runLoad(ctx);
    EXPECT_EQ(view.shown, defaultSections(kNoon));
    EXPECT_EQ(state.CurrentFileName, typed.toUpper());
    EXPECT_EQ(view.border, typed.toUpper());

    dialogs.answerMessage(MessageAnswer::Ok); // "Create File?" at SAVE
    runSave(ctx);
    // The missing last part keeps the spelling the prompt gave it.
    const QString created = path("COUNTER.INI");
    ASSERT_TRUE(QFileInfo(created).isFile());
    EXPECT_EQ(contents(created), crlfLines(linesOf(defaultSections(kNoon))));

    view.shown = sampleSections();
    dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
    runSave(ctx);
    EXPECT_EQ(contents(created), crlfLines(linesOf(sampleSections())));

    view.shown = {};
    dialogs.answerInput(typed);
    runLoad(ctx);
    EXPECT_EQ(view.shown, sampleSections());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"COUNTER.INI"});
}

// Two files whose names differ only in case: the one typed is the one LOAD
// reads and SAVE writes, though the prompt, the boxes and the caption show
// the name in upper case; a LOAD whose prompt is left empty keeps it.
TEST_F(HostCommands, TheFileTypedIsTheFileOpened)
{
    const QByteArray mixed = crlfLines(linesOf(sampleSections()));
    const QByteArray lower = crlfLines(linesOf(defaultSections(kNoon)));
    for (const auto &[name, bytes] : {std::pair{"Counter.ini", mixed}, std::pair{"counter.ini", lower}}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    dialogs.answerInput(" " + path("counter.ini") + " ");
    runLoad(ctx);
    EXPECT_EQ(view.shown, defaultSections(kNoon));
    EXPECT_EQ(view.border, path("counter.ini").toUpper());

    view.shown = {};
    dialogs.answerInput(std::nullopt); // LOAD cancelled: the same file stays
    runLoad(ctx);
    dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
    runSave(ctx);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[2].text, "Replace contents of " + path("counter.ini").toUpper() + "?");
    EXPECT_EQ(contents(path("counter.ini")), crlfLines(linesOf(Sections{})));
    EXPECT_EQ(contents(path("Counter.ini")), mixed);

    // Typed in neither spelling, the first in byte order is taken.
    dialogs.answerInput(path("COUNTER.INI"));
    runLoad(ctx);
    EXPECT_EQ(view.shown, sampleSections());
    EXPECT_TRUE(dialogs.allAnswersUsed());
}

// /dev/full is no regular file, so SAVE asks the create question; the device
// is written directly, the failure shows as a full disk and the node stays.
TEST_F(HostCommands, SaveToDevFullReportsTheDiskFull)
{
    struct stat before {};
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "no /dev/full here";
    view.shown = sampleSections();
    editing("/DEV/FULL");
    dialogs.answerMessage(MessageAnswer::Ok); // create
    dialogs.answerMessage(MessageAnswer::Ok); // acknowledge the failure
    runSave(ctx);
    EXPECT_EQ(lastMessages(2), (QStringList{
                                   "The file /DEV/FULL does not exist. Do you want to create it?",
                                   "The disk is full."}));
    EXPECT_TRUE(dialogs.allAnswersUsed());
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(view.shown, sampleSections());
}

// A write that fails on a regular file (here the file size limit, which the
// host reports like a full disk) leaves the old file whole and no temporary
// file behind.
TEST_F(HostCommands, FailedSaveLeavesTheOldFileWhole)
{
    const QString file = path("HITS.INI");
    const QByteArray old = QByteArray("[Old]\r\nkept\r\n");
    put(file, old);
    view.shown = defaultSections(kNoon); // larger than the limit below
    editing(file.toUpper());

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    dialogs.answerMessage(MessageAnswer::Ok); // replace
    dialogs.answerMessage(MessageAnswer::Ok); // acknowledge the failure
    runSave(ctx);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(lastMessages(1), QStringList{"The disk is full."});
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(contents(file), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"HITS.INI"});
    EXPECT_EQ(view.shown, defaultSections(kNoon));
}

// A read that fails after the open: /proc/self/mem is a regular file whose
// first bytes (address 0) cannot be read. The window is as it was.
TEST_F(HostCommands, ReadFailureAfterTheOpenIsReported)
{
    struct stat st {};
    if (::stat("/proc/self/mem", &st) != 0 || !S_ISREG(st.st_mode))
        GTEST_SKIP() << "no /proc/self/mem here";
    view.shown = sampleSections();
    dialogs.answerInput("/proc/self/mem");
    dialogs.answerMessage(MessageAnswer::Ok); // acknowledge the failure
    runLoad(ctx);
    EXPECT_EQ(lastMessages(1), QStringList{"The disk is full."});
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(view.shown, sampleSections());
    EXPECT_EQ(view.border, "");
    EXPECT_EQ(state.CurrentFileName, "");
}

// A huge file with no line end after its first lines: LOAD takes the lines it
// can, cuts the endless one at the limit, says so, and returns; no more than
// kLaterBytes past the limit is read.
TEST_F(HostCommands, LoadOfAHugeSparseFileTakesItsFirstLines)
{
    const QString file = path("BIG.INI");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Server]\r\nvalue\r\n");
        ASSERT_TRUE(f.resize(qint64(1) << 30)); // the rest is NUL bytes, stored as a hole
    }
    dialogs.answerInput(file);
    dialogs.answerMessage(MessageAnswer::Ok); // the line was cut
    runLoad(ctx);
    // The NUL bytes that follow form one line, cut at the limit.
    Sections expected;
    expected[Server].header = "[Server]";
    expected[Server].values[0] = "value";
    expected[Server].values[1] = QString(kMaxLineLength, QChar(0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view.shown[i], expected[i]) << "section " << i;
    LoadReport cut;
    cut.cut.add(3);
    cut.endlessLine = 3;
    EXPECT_EQ(lastMessages(1), QStringList{loadReportText(cut)});
    EXPECT_EQ(view.border, file.toUpper());
}

// The 23 lines of a file in the layout, as bytes: the given first value line,
// the rest plain.
QList<QByteArray> layoutLines(const QByteArray &firstValue)
{
    QList<QByteArray> lines;
    for (const char *header : {"[Server]", "[Secure]", "[Client]", "[ClientPage]"}) {
        lines << header << "a=1" << "b=2" << "c=3" << "d=4" << "";
    }
    lines.removeLast();
    lines[1] = firstValue;
    return lines;
}

QByteArray crlfFile(const QByteArray &mark, const QByteArray &firstValue)
{
    return mark + layoutLines(firstValue).join("\r\n") + "\r\n";
}

QByteArray utf16File(QStringConverter::Encoding encoding, const QString &firstValue)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    QString text;
    for (const QByteArray &line : layoutLines("")) {
        text += QString::fromLatin1(line) + "\r\n";
    }
    text.insert(QStringLiteral("[Server]\r\n").size(), firstValue);
    return encoder.encode(text);
}

QByteArray allHighBytes()
{
    QByteArray out;
    for (int b = 0x80; b <= 0xFF; ++b)
        out += char(b);
    return out;
}

// Every file comes back as it went: LOAD shows its text readably, SAVE
// writes the same bytes back. A line over the limit is cut only after a box
// said so.
TEST_F(HostCommands, LoadThenSaveGivesTheFileBack)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString shown; // the first field after LOAD
        QByteArray saved = {}; // "" for the same bytes
        int cutLine = 0;
    };
    const QString grin = QString::fromUtf8("\xf0\x9f\x98\x80");
    const QString undefined1252 = QString::fromUtf16(u"\u0081\u008d\u008f\u0090\u009d");
    const QString longLine(kMaxLineLength, u'v');
    const QString kMark(QChar(0xFEFF)); // not from a literal: Qt drops a leading U+FEFF there
    const Case cases[] = {
        {"Windows1252", crlfFile("", "Name=caf\xe9 \x80"), "Name=caf\u00e9 \u20ac"},
        {"Windows1252EveryHighByte", crlfFile("", allHighBytes()),
         "\u20ac" + undefined1252.left(1) + "\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030"
             "\u0160\u2039\u0152" + undefined1252.mid(1, 1) + "\u017d" + undefined1252.mid(2, 2)
             + "\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153"
             + undefined1252.right(1) + "\u017e\u0178"
             + QString::fromLatin1(allHighBytes().mid(0x20))},
        {"Utf8", crlfFile("", "Z\xc3\xa4hler \xe2\x82\xac"), "Z\u00e4hler \u20ac"},
        {"Utf8WithMark", crlfFile("\xef\xbb\xbf", "Z\xc3\xa4hler"), "Z\u00e4hler"},
        {"MarkInsideALine", crlfFile("", "\xef\xbb\xbfv\xef\xbb\xbf"), kMark + "v" + kMark},
        {"MarkAndMarkInsideALine", crlfFile("\xef\xbb\xbf", "\xef\xbb\xbfv"), kMark + "v"},
        {"Utf16LE", utf16File(QStringConverter::Utf16LE, "caf\u00e9 " + grin),
         "caf\u00e9 " + grin},
        {"Utf16BE", utf16File(QStringConverter::Utf16BE, "caf\u00e9 " + grin),
         "caf\u00e9 " + grin},
        {"NulsInUtf8", crlfFile("", QByteArray("a\0b\xc3\xa9\0", 6)),
         QString("a") + QChar(0) + "b\u00e9" + QChar(0)},
        {"NulsInWindows1252", crlfFile("", QByteArray("\0\xe9", 2)), QChar(0) + QString("\u00e9")},
        {"LineOfTheLimit", crlfFile("", longLine.toLatin1()), longLine},
        {"LineOverTheLimit", crlfFile("", longLine.toLatin1() + "w"), longLine,
         crlfFile("", longLine.toLatin1()), 2},
    };
    const QString file = path("HITS.INI");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        put(file, c.bytes);
        dialogs.answerInput(file);
        if (c.cutLine)
            dialogs.answerMessage(MessageAnswer::Ok);
        runLoad(ctx);
        EXPECT_EQ(view.shown[Server].header, "[Server]");
        EXPECT_EQ(view.shown[Server].values[0], c.shown);
        if (c.cutLine) {
            ASSERT_EQ(dialogs.shown.size(), 2u);
            LoadReport cut;
            cut.cut.add(c.cutLine);
            EXPECT_EQ(dialogs.shown[1].text, loadReportText(cut));
            EXPECT_EQ(dialogs.shown[1].title, "Lines Not Loaded");
            EXPECT_EQ(dialogs.shown[1].style, MessageStyle::Exclamation);
        } else {
            EXPECT_EQ(view.shown[ClientPage].values[3], "d=4");
        }

        dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
        runSave(ctx);
        EXPECT_TRUE(dialogs.allAnswersUsed());
        const QByteArray saved = contents(file);
        const QByteArray &expected = c.saved.isEmpty() ? c.bytes : c.saved;
        EXPECT_EQ(saved.size(), expected.size());
        EXPECT_TRUE(saved == expected) << saved.left(80).toHex(' ').toStdString();
    }
}

// Lines as a file holds them, each ending in CR LF.
QByteArray crlfJoined(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}

LineNumbers lineNumbers(std::initializer_list<int> named, int count)
{
    LineNumbers out;
    out.named = named;
    out.count = count;
    return out;
}

// Files that do not sit in the layout: LOAD shows what it can and tells,
// before anything else can happen, which lines a SAVE would not give back;
// SAVE then writes the layout's 23 lines. A file that does sit in it, or
// differs only in its line ends or in empty lines at its end, is told
// nothing.
TEST_F(HostCommands, LoadTellsWhatSaveWouldNotGiveBack)
{
    const QList<QByteArray> layout = layoutLines("a=1");
    const QList<QByteArray> empty(kFileLineCount, QByteArray());
    auto with = [](QList<QByteArray> lines, std::initializer_list<std::pair<int, QByteArray>> at) {
        for (const auto &[line, text] : at)
            lines[line - 1] = text;
        return lines;
    };
    QList<QByteArray> comments;
    for (int i = 1; i <= 7; ++i)
        comments << ";comment " + QByteArray::number(i);
    QList<QByteArray> noSeparators = layout;
    noSeparators.removeAt(17);
    noSeparators.removeAt(11);
    noSeparators.removeAt(5);
    // Secure's block goes, Client's takes ClientPage's place.
    QList<QByteArray> noSeparatorsSaved = empty;
    for (int i = 0; i < 5; ++i) {
        noSeparatorsSaved[i] = layout[i];
        noSeparatorsSaved[18 + i] = layout[12 + i];
    }
    // "[b=2" stops [Server] early: every later section moves down by a
    // section's length, and [ClientPage] drops off the end.
    const QList<QByteArray> bracketValue = with(layout, {{3, "[b=2"}});
    QList<QByteArray> bracketSaved = empty;
    bracketSaved[0] = "[Server]";
    bracketSaved[1] = "a=1";
    for (int i = 0; i < 3; ++i)
        bracketSaved[6 + i] = bracketValue[2 + i];
    for (int i = 0; i < 5; ++i) {
        bracketSaved[12 + i] = layout[6 + i];
        bracketSaved[18 + i] = layout[12 + i];
    }

    struct Case {
        const char *name;
        QByteArray bytes;
        LoadReport report;
        QByteArray saved; // "" for the same bytes
    };
    const Case cases[] = {
        {"InTheLayout", crlfJoined(layout), {}, ""},
        {"LfLineEnds", layout.join('\n'), {}, crlfJoined(layout)},
        {"ShortFile", "[Server]\r\na=1\r\n", {}, "[Server]\r\na=1\r\n" + QByteArray("\r\n").repeated(21)},
        {"EmptyLinesAtTheEnd", crlfJoined(layout) + "\r\n\n\r\n", {}, crlfJoined(layout)},
        {"CodePageFileWithAUtf8Line", crlfJoined(with(layout, {{2, "Name=caf\xc3\xa9"}, {3, "b=\xe9"}})),
         {}, ""},
        {"SevenCommentLinesAfterTheLayout", crlfJoined(layout + comments),
         {lineNumbers({24, 25, 26, 27, 28}, 7)}, crlfJoined(layout)},
        {"CommentsOnTheSeparators",
         crlfJoined(with(layout, {{6, ";a"}, {12, ";b"}, {18, ";c"}})),
         {lineNumbers({6, 12, 18}, 3)}, crlfJoined(layout)},
        {"NoSeparatorLines", crlfJoined(noSeparators),
         {lineNumbers({6, 7, 8, 9, 10}, 10), lineNumbers({11, 12, 13, 14, 15}, 5)},
         crlfJoined(noSeparatorsSaved)},
        // Nothing is where the layout has it: the window stays empty.
        {"ACommentBeforeServer", crlfJoined(QList<QByteArray>{";c"} + layout),
         {lineNumbers({1, 2, 3, 4, 5}, 21)}, crlfJoined(empty)},
        {"AValueThatBeginsWithABracket", crlfJoined(bracketValue),
         {lineNumbers({19, 20, 21, 22, 23}, 5), lineNumbers({3, 4, 5, 7, 8}, 13)},
         crlfJoined(bracketSaved)},
        {"ValuesWithoutHeaders", "ServerName=web01\r\nCounter1=0041\r\n",
         {lineNumbers({1, 2}, 2)}, crlfJoined(empty)},
        // What SAVE writes of values typed into a window with empty captions.
        {"ValuesUnderEmptyCaptions",
         crlfJoined(with(empty, {{2, "ServerName=web01"}, {8, "Counter1=0041"}})),
         {lineNumbers({2, 8}, 2)}, crlfJoined(empty)},
    };
    const QString file = path("HITS.INI");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        put(file, c.bytes);
        QString borderAtBox;
        dialogs.onShow = [&](const test::ShownBox &) { borderAtBox = view.border; };
        dialogs.answerInput(file);
        if (!c.report.isEmpty())
            dialogs.answerMessage(MessageAnswer::Ok);
        runLoad(ctx);
        if (c.report.isEmpty()) {
            EXPECT_EQ(dialogs.shown.size(), 1u) << "only the prompt";
        } else {
            ASSERT_EQ(dialogs.shown.size(), 2u);
            EXPECT_EQ(dialogs.shown[1].text, loadReportText(c.report));
            EXPECT_EQ(dialogs.shown[1].title, "Lines Not Loaded");
            EXPECT_EQ(dialogs.shown[1].style, MessageStyle::Exclamation);
            EXPECT_EQ(borderAtBox, file.toUpper()) << "the window is whole when it is told";
        }
        dialogs.onShow = nullptr;
        dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
        runSave(ctx);
        EXPECT_TRUE(dialogs.allAnswersUsed());
        const QByteArray &expected = c.saved.isEmpty() ? c.bytes : c.saved;
        EXPECT_EQ(contents(file), expected);
    }
}

// Another program writes the file while SAVE's questions are open (the
// counter on the web server counting on, or a second copy of the editor), or
// puts a link in its place: the write looks at the name after the last
// answer, immediately before it takes effect. A change that can be merged
// line by line is written with no question; one that cannot (here: a line
// after the layout's 23), a file created after a LOAD that found nothing, or
// a file removed, is asked about then: Cancel writes nothing (and a box says
// so), OK writes over what is there now, with no question asked twice.
// After a SAVE the file as written is what the next SAVE compares with.
TEST_F(HostCommands, SaveAsksWhenTheFileChangesWhileAQuestionIsOpen)
{
    const QByteArray counted = crlfFile("", "Counter1=0041 01/31/03 00:15:00");
    const QByteArray countedOn = crlfFile("", "Counter1=0042 01/31/03 00:15:00") + ";counted\r\n";
    // A file in Windows-1252, so that a character it lacks is asked about.
    const QByteArray codePage = crlfFile("", "Name=caf\xe9");
    const QByteArray codePageOn = crlfFile("", "Name=caf\xe9!") + ";counted\r\n";
    const QString file = path("HITS.INI");
    const QString name = file.toUpper();
    auto hostPath = [](const QString &p) { return QFile::encodeName(p); };
    const QString changed = "The file " + name + " has changed since it was loaded, in a way "
                            "that cannot be merged with the window line by line.\n\nOK replaces "
                            "it with the contents of the window and drops what another program "
                            "changed or added:\n\n";
    const QString notLoaded = "The window does not hold what the file " + name
                              + " holds: the file was not loaded.\n\nOK replaces it with the "
                                "contents of the window and drops these lines of the file:\n\n";
    const QString removed = "The file " + name + " has been deleted or renamed since it was "
                            "loaded.\n\nOK creates it again";
    struct Case {
        const char *name;
        bool loadsAFile; // false: LOAD found nothing at the name
        const char *during; // the question open when the change comes
        std::function<void()> change;
        QString title, text; // the question about the change (how its text starts); none when empty
        std::function<QByteArray()> afterCancel; // the file as the change left it
    };
    const Case cases[] = {
        {"AnotherWriterInPlace", true, "Replace File?", [&] { put(file, countedOn); },
         "Replace Changed File?", changed, [&] { return countedOn; }},
        {"AnotherWriterAtTheEncodingQuestion", true, "Save As UTF-8?",
         [&] { put(file, codePageOn); }, "Replace Changed File?", changed,
         [&] { return codePageOn; }},
        {"ASecondEditorSavedOtherLines", true, "Replace File?",
         [&] {
             test::CommandFixture<HostFileSystem> second(kNoon);
             second.dialogs.answerInput(file);
             second.dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
             runLoad(second.ctx);
             second.view.shown[Secure].values[0] = "Counter1=0042 01/31/03 00:15:00";
             runSave(second.ctx);
             ASSERT_TRUE(second.dialogs.allAnswersUsed());
         },
         "", "", nullptr},
        {"ReplacedByAnotherFile", true, "Replace File?",
         [&] {
             put(path("NEW.INI"), countedOn);
             ASSERT_EQ(::rename(hostPath(path("NEW.INI")), hostPath(file)), 0);
         },
         "Replace Changed File?", changed, [&] { return countedOn; }},
        {"ALinkPutInItsPlace", true, "Replace File?",
         [&] {
             put(path("ELSEWHERE.INI"), countedOn);
             ASSERT_EQ(::unlink(hostPath(file)), 0);
             ASSERT_EQ(::symlink("ELSEWHERE.INI", hostPath(file)), 0);
         },
         "Replace Changed File?", changed, [&] { return countedOn; }},
        {"Deleted", true, "Replace File?", [&] { ASSERT_EQ(::unlink(hostPath(file)), 0); },
         "Create File Again?", removed, [&] { return QByteArray("<missing>"); }},
        {"CreatedAfterALoadOfAMissingName", false, "Create File?", [&] { put(file, countedOn); },
         "Replace File Not Loaded?", notLoaded, [&] { return countedOn; }},
    };
    for (const Case &c : cases) {
        const bool asks = !c.title.isEmpty();
        for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
            if (!asks && answer == MessageAnswer::Cancel)
                continue;
            SCOPED_TRACE(std::string(c.name) + (answer == MessageAnswer::Ok ? ", OK" : ", Cancel"));
            for (const QString &f : QDir(dir.path()).entryList(QDir::Files | QDir::System))
                ASSERT_TRUE(QFile::remove(dir.filePath(f)));
            const bool encodingAsked = std::strcmp(c.during, "Save As UTF-8?") == 0;
            if (c.loadsAFile)
                put(file, encodingAsked ? codePage : counted);
            dialogs.shown.clear();
            dialogs.answerInput(file);
            if (!c.loadsAFile)
                dialogs.answerMessage(MessageAnswer::Cancel); // "Create File?" at LOAD
            runLoad(ctx);
            view.shown[Server].values[0] = QString::fromUtf8(encodingAsked ? "ServerName=\u2713" : "ServerName=edited");
            const EditorState loaded = state;

            dialogs.shown.clear();
            dialogs.onShow = [&](const test::ShownBox &box) {
                if (box.title == c.during)
                    c.change();
            };
            // A change made while the encoding question is open is known
            // before the opener asks: its question comes instead.
            if (encodingAsked)
                dialogs.answerMessage(MessageAnswer::Ok); // "Save As UTF-8?"
            else
                dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?" or "Create File?"
            if (asks)
                dialogs.answerMessage(answer);
            if (asks && answer == MessageAnswer::Cancel)
                dialogs.answerMessage(MessageAnswer::Ok); // "Not Saved"
            runSave(ctx);
            dialogs.onShow = nullptr;
            EXPECT_TRUE(dialogs.allAnswersUsed());
            ASSERT_FALSE(dialogs.shown.empty());
            if (asks) {
                const test::ShownBox &asked =
                    dialogs.shown[dialogs.shown.size() - (answer == MessageAnswer::Cancel ? 2 : 1)];
                EXPECT_TRUE(asked.text.startsWith(c.text)) << asked.text.toStdString();
                EXPECT_EQ(asked.title, c.title);
                EXPECT_EQ(asked.style, MessageStyle::ExclamationOkCancelDefaultCancel);
                if (answer == MessageAnswer::Cancel) {
                    EXPECT_EQ(dialogs.shown.back().title, "Not Saved");
                }
            } else {
                EXPECT_EQ(dialogs.shown.back().title, "Replace File?");
            }
            if (answer == MessageAnswer::Cancel) {
                EXPECT_EQ(contents(file), c.afterCancel());
                EXPECT_EQ(state.identity, loaded.identity);
                continue;
            }
            // UTF-8 throughout, the code-page file too once it was agreed to.
            EXPECT_EQ(contents(file), crlfLines(linesOf(view.shown)))
                << "the window shows what was written";
            // What SAVE wrote is what the next SAVE finds: no question but
            // the opener's.
            dialogs.shown.clear();
            dialogs.answerMessage(MessageAnswer::Ok);
            runSave(ctx);
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].title, "Replace File?");
            // and after that SAVE, a change is one since it was saved,
            // found before SAVE asks anything: its question is the only one
            put(file, countedOn);
            dialogs.shown.clear();
            dialogs.answerMessage(MessageAnswer::Cancel);
            dialogs.answerMessage(MessageAnswer::Ok); // "Not Saved"
            runSave(ctx);
            ASSERT_EQ(dialogs.shown.size(), 2u);
            EXPECT_TRUE(dialogs.shown[0].text.startsWith(
                "The file " + name + " has changed since it was saved, in a way that cannot be "
                "merged"))
                << dialogs.shown[0].text.toStdString();
        }
    }
}

// A second copy of the editor saves the file while the first has it open:
// the first one's SAVE reads the file as it is now over the real file system
// and merges it line by line, asking only about a line both changed
// differently; the window then shows the second editor's lines, and the
// next SAVE finds nothing changed.
TEST_F(HostCommands, SaveMergesASecondEditorsLines)
{
    const QString file = path("HITS.INI");
    struct Case {
        const char *name;
        bool sameLine; // the second edits the line the first did, else Secure, line 1
        std::optional<LinesAnswer> asked;
        QByteArray line2, line8; // the file's lines 2 and 8 after the SAVE
    };
    const Case cases[] = {
        {"OtherLines", false, std::nullopt, "ServerName=edited", "Counter1=0042"},
        {"SameLineKeepWindow", true, LinesAnswer::KeepWindow, "ServerName=edited", "a=1"},
        {"SameLineKeepFile", true, LinesAnswer::KeepFile, "ServerName=second", "a=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put(file, crlfFile("", "a=1"));
        dialogs.shown.clear();
        dialogs.answerInput(file);
        runLoad(ctx);
        view.shown[Server].values[0] = "ServerName=edited";

        test::CommandFixture<HostFileSystem> second(kNoon);
        second.dialogs.answerInput(file);
        second.dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
        runLoad(second.ctx);
        if (c.sameLine)
            second.view.shown[Server].values[0] = "ServerName=second";
        else
            second.view.shown[Secure].values[0] = "Counter1=0042";
        runSave(second.ctx);
        ASSERT_TRUE(second.dialogs.allAnswersUsed());

        // The second editor's SAVE is known before this one asks: one
        // question, about the merge or about the line both changed.
        dialogs.shown.clear();
        if (c.asked)
            dialogs.answerLines(*c.asked);
        else
            dialogs.answerMessage(MessageAnswer::Ok); // "Save Into Changed File?"
        runSave(ctx);
        EXPECT_TRUE(dialogs.allAnswersUsed());
        ASSERT_EQ(dialogs.shown.size(), 1u);
        if (c.asked) {
            EXPECT_EQ(dialogs.shown[0].kind, test::ShownBox::Lines);
        } else {
            EXPECT_EQ(dialogs.shown[0].title, "Save Into Changed File?");
        }
        QList<QByteArray> expected = layoutLines("a=1");
        expected[1] = c.line2;
        expected[7] = c.line8;
        EXPECT_EQ(contents(file), crlfJoined(expected));
        EXPECT_EQ(crlfLines(linesOf(view.shown)), contents(file)) << "the window shows the file";

        dialogs.shown.clear();
        dialogs.answerMessage(MessageAnswer::Ok);
        runSave(ctx);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, "Replace File?");
    }
}

// A SAVE whose close hangs on a share. Given up before the rename, it leaves
// the old file, and the Retry writes without asking whether the file
// changed; once the rename was claimed, the SAVE waits for it however long
// the share stands still, and nothing is asked at all.
TEST_F(HostCommands, ASaveGivenUpOrWaitedForNeverAsksAboutItsOwnWrite)
{
    struct Case {
        const char *what;
        bool claimed; // the close claims the rename before it hangs
        QStringList titles;
    };
    const Case cases[] = {
        {"given up before the rename", false, {"Replace File?", "File Error", "Replace File?"}},
        {"hangs once it claimed the rename", true, {"Replace File?"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path("HITS.INI");
        put(file, "[Old]\r\n");
        view.shown = sampleSections();
        editing(file.toUpper());
        dialogs = test::ScriptedDialogs();

        auto host = std::make_shared<test::GatedFileSystem>(std::make_shared<HostFileSystem>(),
                                                             std::set<test::Call>{test::Call::Close});
        host->claimAtGate = c.claimed;
        // The clock hangs while the close waits at the gate; the gate opens
        // at the box, or, for a claimed close, after a few looks at the
        // stall limit.
        std::atomic<bool> opened = false;
        int hungLooks = 0;
        test::StallClock clock;
        clock.hangsWhen = [&] { return !opened && host->gate.hasArrived(1); };
        const auto release = [&] {
            opened = true;
            host->gate.open();
        };
        ThreadedFileSystem threaded(host, clock.waiting([&](std::chrono::milliseconds) {
            if (host->gate.hasArrived(1) && ++hungLooks > 3 && c.claimed)
                release();
            return true;
        }));
        dialogs.onShow = [&](const test::ShownBox &box) {
            if (box.title == "File Error")
                release();
        };
        for (const QString &title : c.titles)
            dialogs.answerMessage(title == "File Error" ? MessageAnswer::Retry : MessageAnswer::Ok);
        CommandContext save{view, state, dialogs, threaded, files, [] { return kNoon; }};
        runSave(save);
        dialogs.onShow = nullptr;

        QStringList titles;
        for (const test::ShownBox &box : dialogs.shown)
            titles << box.title;
        EXPECT_EQ(titles, c.titles);
        EXPECT_TRUE(dialogs.allAnswersUsed());
        EXPECT_EQ(contents(file), crlfLines(linesOf(view.shown)));
        host->gate.open();
        ASSERT_TRUE(host->awaitLetGo(c.claimed ? 1 : 2));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"HITS.INI"});
    }
}

// A pipe that stalls half-way through the file, and a FIFO no program ever
// opens for writing: LOAD waits, says the device is unavailable, and on
// Cancel the window shows what it showed before, under the name it had. The
// stall clock moves once the reading began, wherever it then stands.
TEST_F(HostCommands, AStalledReadPutsTheWindowBack)
{
    auto host = std::make_shared<test::GatedFileSystem>(std::make_shared<HostFileSystem>(), std::set<test::Call>{});
    test::StallClock clock;
    ThreadedFileSystem pipes(host, clock.waiting());
    CommandContext c{view, state, dialogs, pipes, files, [] { return kNoon; }};
    const QString fifo = path("PIPE");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    for (bool writerComes : {true, false}) {
        SCOPED_TRACE(writerComes ? "stalls after three lines" : "no writer");
        clock.hangsWhen = [&host, before = host->begunOf(test::Call::Read)] {
            return host->begunOf(test::Call::Read) > before;
        };
        dialogs.shown.clear();
        view.shown = sampleSections();
        view.border = state.CurrentFileName = "C:\\OLD.INI";
        int writer = -1;
        if (writerComes) {
            writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::write(writer, "[Server]\r\na\r\nb\r\n", 16), 16);
        }
        Sections atBox;
        dialogs.onShow = [&](const test::ShownBox &box) {
            if (box.title == "File Error")
                atBox = view.shown;
        };
        dialogs.answerInput(fifo);
        dialogs.answerMessage(MessageAnswer::Ok);     // "Create File?": a FIFO is no regular file
        dialogs.answerMessage(MessageAnswer::Cancel); // "That device appears to be unavailable."
        runLoad(c);
        dialogs.onShow = nullptr;
        if (writer >= 0)
            ::close(writer);
        EXPECT_TRUE(dialogs.allAnswersUsed());
        EXPECT_EQ(lastMessages(1), QStringList{"That device appears to be unavailable."});
        EXPECT_EQ(atBox, sampleSections());
        EXPECT_EQ(view.shown, sampleSections());
        EXPECT_EQ(view.border, "C:\\OLD.INI");
        EXPECT_EQ(state.CurrentFileName, "C:\\OLD.INI");
    }
    // The reads given up end on their workers once they learn it, and let
    // their files go there: before the gated file system they reach is freed.
    EXPECT_TRUE(host->awaitLetGo(2));
}

} // namespace
} // namespace hitvane
