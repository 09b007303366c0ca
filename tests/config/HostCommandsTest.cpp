// SAVE and LOAD against the real host file system.
#include "config/Commands.h"
#include "config/Defaults.h"
#include "fileaccess/HostFileSystem.h"

#include "support/CommandFixture.h"
#include "support/Printers.h"
#include "support/SampleSections.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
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
    state.CurrentFileName = "/DEV/FULL";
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
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    view.shown = defaultSections(kNoon); // larger than the limit below
    state.CurrentFileName = file.toUpper();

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
// first bytes (address 0) cannot be read.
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
    EXPECT_EQ(view.shown, Sections{});
    EXPECT_EQ(view.border, "/PROC/SELF/MEM");
}

// A huge file with no line end after its first lines: LOAD takes the lines it
// can, cuts the endless one at the limit, says so, and returns; what lies
// beyond the limit is never read.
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
    EXPECT_EQ(lastMessages(1), QStringList{lineCutMessage(3)});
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
         "[Server]\r\n" + longLine.toLatin1() + "\r\n" + QByteArray("\r\n").repeated(21), 2},
    };
    const QString file = path("HITS.INI");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(c.bytes), c.bytes.size());
        }
        dialogs.answerInput(file);
        if (c.cutLine)
            dialogs.answerMessage(MessageAnswer::Ok);
        runLoad(ctx);
        EXPECT_EQ(view.shown[Server].header, "[Server]");
        EXPECT_EQ(view.shown[Server].values[0], c.shown);
        if (c.cutLine) {
            ASSERT_EQ(dialogs.shown.size(), 2u);
            EXPECT_EQ(dialogs.shown[1].text, lineCutMessage(c.cutLine));
            EXPECT_EQ(dialogs.shown[1].title, "File Error");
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

} // namespace
} // namespace hitvane
