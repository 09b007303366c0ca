// SAVE and LOAD against the real host file system.
#include "config/Commands.h"
#include "config/Defaults.h"
#include "fileaccess/HostFileSystem.h"

#include "support/CommandFixture.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using hitvane::test::crlfLines;
using hitvane::test::linesOf;

namespace hitvane {
namespace {

using test::FakeEditorView;
using test::ScriptedDialogs;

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

Sections edited()
{
    return {{
        {"[Server]", {"ServerName=web01", "  padded  ", ";comment", ""}},
        {"[Secure]", {"a=b=c", "Counter2=0001 01/31/03 00:15:00", "", " "}},
        {"[Client]", {"\xc3\xa9t\xc3\xa9", "", "", "x"}},
        {"[ClientPage] more", {"=", "; ;", "tab\there", "last"}},
    }};
}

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

    view.shown = edited();
    dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
    runSave(ctx);
    EXPECT_EQ(contents(created), crlfLines(linesOf(edited())));

    view.shown = {};
    dialogs.answerInput(typed);
    runLoad(ctx);
    EXPECT_EQ(view.shown, edited());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"COUNTER.INI"});
}

// /dev/full is no regular file, so SAVE asks the create question; the device
// is written directly, the failure shows as a full disk and the node stays.
TEST_F(HostCommands, SaveToDevFullReportsTheDiskFull)
{
    struct stat before {};
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "no /dev/full here";
    view.shown = edited();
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
    EXPECT_EQ(view.shown, edited());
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
    view.shown = edited();
    dialogs.answerInput("/proc/self/mem");
    dialogs.answerMessage(MessageAnswer::Ok); // acknowledge the failure
    runLoad(ctx);
    EXPECT_EQ(lastMessages(1), QStringList{"The disk is full."});
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(view.shown, Sections{});
    EXPECT_EQ(view.border, "/PROC/SELF/MEM");
}

// A huge file with no line end after its first lines: LOAD takes the lines it
// can and returns; what lies beyond its budget is never read.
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
    runLoad(ctx);
    // The NUL bytes that follow form one line, cut where the budget ends.
    Sections expected;
    expected[Server].header = "[Server]";
    expected[Server].values[0] = "value";
    expected[Server].values[1] = QString(kLoadByteBudget - 9 - 6, QChar::ReplacementCharacter);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view.shown[i], expected[i]) << "section " << i;
    EXPECT_EQ(view.border, file.toUpper());
}

} // namespace
} // namespace hitvane
