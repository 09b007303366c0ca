// What the next LOAD or SAVE does with a rewrite in place that a kill cut
// short: it writes into the file only when the file is provably that
// rewrite's own torn write, keeps the old bytes beside a file it may not
// touch, trusts no journal it did not check on its descriptor, and takes a
// writer for dead only when it is provably gone. Each case kills a real
// writer (the probe) at a step of its rewrite, then changes what a kill,
// another program or another user could have changed.

#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/HostFiles.h"
#include "fileaccess/host/Leftovers.h"
#include "fileaccess/host/RewriteJournal.h"
#include "fileaccess/host/UniqueFd.h"
#include "ProbeRunner.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hitvane {
namespace {

using test::kNobody;
using test::kNogroup;

QByteArray linesOf(char fill, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(40, fill) + QByteArray::number(i) + "\r\n";
    return out;
}

const QByteArray kOld = linesOf('o', 23);
const QByteArray kShorter = linesOf('s', 5);
const QByteArray kLonger = linesOf('l', 200); // more than two pages
const QByteArray kSame = QByteArray(kOld).replace('o', 'n');

class Recovery : public ::testing::Test {
protected:
    QTemporaryDir tmp;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    }

    QByteArray path(const QString &name) const { return QFile::encodeName(tmp.filePath(name)); }
    QByteArray bytes(const QString &name) const
    {
        QFile f(tmp.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    void put(const QString &name, const QByteArray &b) const
    {
        QFile f(tmp.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(b), b.size());
    }
    QStringList entries() const
    {
        QStringList all = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
        all.sort();
        return all;
    }
    QString journal() const
    {
        const QStringList j = entries().filter("-journal");
        return j.size() == 1 ? j[0] : QString();
    }

    // name holds kOld and has a second name (so that it is rewritten in
    // place); a writer rewriting it as fresh is killed once it did step.
    void killedAt(WriteStep step, const QString &name, const QByteArray &fresh)
    {
        put(name, kOld);
        ASSERT_EQ(::link(path(name).constData(), path(name + ".link").constData()), 0);
        QStringList args{"killed-at", QString::number(int(step)), tmp.filePath(name)};
        for (const QByteArray &line : fresh.split('\n')) {
            if (!line.isEmpty())
                args << QString::fromLatin1(line.chopped(1));
        }
        QProcess killed;
        killed.start(test::probeProgram(), args);
        ASSERT_TRUE(killed.waitForFinished(30000));
        ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit) << "the writer was never killed at that step";
        ASSERT_EQ(::unlink(path(name + ".link").constData()), 0);
    }

    FileError recover(const QString &name, CutShortSave &found)
    {
        HostFileSystem fs;
        return fs.recoverCutShortSave(tmp.filePath(name), found);
    }
};

void cutTo(const QByteArray &path, qint64 length)
{
    ASSERT_EQ(::truncate(path.constData(), length), 0);
}

void writeAtOffset(const QByteArray &path, qint64 offset, const QByteArray &b)
{
    const int fd = ::open(path.constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, b.constData(), b.size(), offset), b.size());
    ::close(fd);
}

// --- only a torn write of its own is written into -------------------------

struct ProofCase {
    const char *name;
    QByteArray fresh;
    WriteStep step;
    // What happened to c.ini after the kill (nothing: empty); gives what
    // c.ini holds then.
    std::function<QByteArray(const QByteArray &path, const QTemporaryDir &)> after;
    bool written; // recovery puts the old bytes back; else leaves the file
};

TEST_F(Recovery, WritesOnlyIntoItsOwnTornWrite)
{
    const QByteArray tornLonger = kLonger.left(kOld.size() + 100);
    const ProofCase cases[] = {
        // The write had grown the file part of the way: the old length
        // comes back too.
        {"longer, cut short while it grew the file", kLonger, WriteStep::NewWritten,
         [&](const QByteArray &p, const QTemporaryDir &) {
             cutTo(p, tornLonger.size());
             return tornLonger;
         },
         true},
        {"shorter, synced but not cut", kShorter, WriteStep::NewSynced,
         [&](const QByteArray &, const QTemporaryDir &) { return kShorter + kOld.mid(kShorter.size()); }, true},
        // The SAVE was as good as done; the counter then wrote a line of its
        // own, in place.
        {"done, then a line changed in place", kSame, WriteStep::NewSynced,
         [&](const QByteArray &p, const QTemporaryDir &) {
             writeAtOffset(p, 43, "Counter1=0042");
             QByteArray now = kSame;
             now.replace(43, 13, "Counter1=0042");
             return now;
         },
         false},
        // The counter put a file of its own in place by a rename; it holds
        // what a torn write would.
        {"replaced by a rename", kLonger, WriteStep::NewWritten,
         [&](const QByteArray &p, const QTemporaryDir &dir) {
             const QByteArray theirs = QFile::encodeName(dir.filePath("theirs"));
             QFile f(dir.filePath("theirs"));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(tornLonger);
             f.close();
             EXPECT_EQ(::rename(theirs.constData(), p.constData()), 0);
             return tornLonger;
         },
         false},
        // Removed, and a new file made at its name: it may well be given
        // the same inode number, but it was born later.
        {"removed, and made again", kLonger, WriteStep::NewWritten,
         [&](const QByteArray &p, const QTemporaryDir &dir) {
             EXPECT_EQ(::unlink(p.constData()), 0);
             QFile f(dir.filePath("c.ini"));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(tornLonger);
             return tornLonger;
         },
         false},
    };
    for (const ProofCase &k : cases) {
        SCOPED_TRACE(k.name);
        for (const QString &e : entries())
            QFile::remove(tmp.filePath(e));
        killedAt(k.step, "c.ini", k.fresh);
        ASSERT_FALSE(journal().isEmpty());
        const QByteArray now = k.after(path("c.ini"), tmp);

        CutShortSave found = CutShortSave::None;
        EXPECT_EQ(recover("c.ini", found), FileError::None);
        EXPECT_EQ(bytes("c.ini"), k.written ? kOld : now);
        EXPECT_EQ(found, k.written ? CutShortSave::OldPutBack : CutShortSave::LeftAsFound);
        if (k.written) {
            EXPECT_FALSE(entries().contains("c.ini.before-save"));
        } else {
            EXPECT_EQ(bytes("c.ini.before-save"), kOld);
            struct stat st {};
            EXPECT_EQ(::stat(path("c.ini.before-save").constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
        EXPECT_TRUE(journal().isEmpty()) << "the journal stayed";
    }
}

// Old bytes kept by an earlier try are not written over, and while they
// cannot be kept, the journal stays and says so.
TEST_F(Recovery, KeepsTheOldBytesBesideTheFileWithoutWritingOverAnything)
{
    killedAt(WriteStep::NewSynced, "c.ini", kSame);
    writeAtOffset(path("c.ini"), 0, "changed");
    put("c.ini.before-save", "the operator's own\r\n");

    CutShortSave found = CutShortSave::None;
    EXPECT_EQ(recover("c.ini", found), FileError::None);
    EXPECT_EQ(found, CutShortSave::LeftWithJournal);
    EXPECT_EQ(bytes("c.ini.before-save"), "the operator's own\r\n");
    EXPECT_FALSE(journal().isEmpty());

    ASSERT_TRUE(QFile::remove(tmp.filePath("c.ini.before-save")));
    EXPECT_EQ(recover("c.ini", found), FileError::None);
    EXPECT_EQ(found, CutShortSave::LeftAsFound);
    EXPECT_EQ(bytes("c.ini.before-save"), kOld);
    EXPECT_TRUE(journal().isEmpty());
}

// A recovery given up before it claimed its effect (the caller stopped
// waiting at the stall limit, or the program ends) writes nothing, ever: not
// the file, not the journal.
TEST_F(Recovery, GivenUpBeforeItClaimsItWritesNothing)
{
    killedAt(WriteStep::NewWritten, "c.ini", kLonger);
    const QByteArray torn = kLonger.left(kOld.size() + 100);
    cutTo(path("c.ini"), torn.size());
    const QStringList before = entries();

    CallControl givenUp;
    ASSERT_TRUE(givenUp.cancel());
    HostFileSystem fs;
    CutShortSave found = CutShortSave::None;
    EXPECT_EQ(fs.recoverCutShortSave(tmp.filePath("c.ini"), found, givenUp), FileError::Abandoned);
    EXPECT_EQ(bytes("c.ini"), torn);
    EXPECT_EQ(entries(), before);

    EXPECT_EQ(recover("c.ini", found), FileError::None);
    EXPECT_EQ(found, CutShortSave::OldPutBack);
    EXPECT_EQ(bytes("c.ini"), kOld);
}

// A rewrite in place keeps the old and the new bytes in memory and in its
// journal: a file over the limit, old or new, is refused before a byte
// changes, and left as it was.
TEST_F(Recovery, ARewriteOverTheLimitIsRefusedAndChangesNothing)
{
    struct Case {
        const char *name;
        qint64 oldSize;
        qint64 newSize;
        bool refusedAtOpen;
    };
    const Case cases[] = {
        {"old over the limit", kLargestRewrite + 1, 10, true},
        {"new over the limit", 10, kLargestRewrite + 1, false},
        {"both at the limit", kLargestRewrite, kLargestRewrite, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        for (const QString &e : entries())
            QFile::remove(tmp.filePath(e));
        put("c.ini", "");
        cutTo(path("c.ini"), k.oldSize); // a hole reads as NULs
        writeAtOffset(path("c.ini"), 0, "first\r\n");
        ASSERT_EQ(::link(path("c.ini").constData(), path("d.ini").constData()), 0); // in place
        HostFileSystem fs;
        std::unique_ptr<OpenFile> file;
        const FileError opened = fs.open(tmp.filePath("c.ini"), ModeWrite, file);
        const bool fits = k.oldSize <= kLargestRewrite && k.newSize <= kLargestRewrite;
        if (k.refusedAtOpen) {
            EXPECT_EQ(opened, FileError::TooLargeToRewrite);
        } else {
            ASSERT_EQ(opened, FileError::None);
            EXPECT_EQ(file->write(QByteArray(k.newSize, 'n')), FileError::None);
            EXPECT_EQ(file->close(), fits ? FileError::None : FileError::TooLargeToRewrite);
        }
        struct stat st;
        ASSERT_EQ(::stat(path("c.ini").constData(), &st), 0);
        EXPECT_EQ(st.st_size, fits ? k.newSize : k.oldSize);
        EXPECT_EQ(bytes("c.ini").left(7), fits ? QByteArray(7, 'n') : QByteArray("first\r\n"));
        EXPECT_EQ(entries(), (QStringList{"c.ini", "d.ini"}));
    }
}

// --- journals are checked on their descriptors -----------------------------

TEST_F(Recovery, LeavesAloneAJournalThatFailsItsChecks)
{
    struct Case {
        const char *name;
        bool needsRoot;
        std::function<void(const QByteArray &journal)> spoil;
    };
    const Case cases[] = {
        {"readable by others", false, [](const QByteArray &j) { EXPECT_EQ(::chmod(j.constData(), 0644), 0); }},
        {"a second link", false,
         [](const QByteArray &j) { EXPECT_EQ(::link(j.constData(), (j + ".second").constData()), 0); }},
        {"another user's", true,
         [](const QByteArray &j) { EXPECT_EQ(::chown(j.constData(), kNobody, kNogroup), 0); }},
        {"a link to it", false,
         [](const QByteArray &j) {
             EXPECT_EQ(::rename(j.constData(), (j + ".real").constData()), 0);
             EXPECT_EQ(::symlink((j + ".real").constData(), j.constData()), 0);
         }},
        // Would hang an open that waits for a writer.
        {"a FIFO", false,
         [](const QByteArray &j) {
             EXPECT_EQ(::unlink(j.constData()), 0);
             EXPECT_EQ(::mkfifo(j.constData(), 0600), 0);
         }},
    };
    const QByteArray torn = kLonger.left(kOld.size() + 100);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        if (k.needsRoot && ::geteuid() != 0)
            continue;
        for (const QString &e : entries())
            QFile::remove(tmp.filePath(e));
        killedAt(WriteStep::NewWritten, "c.ini", kLonger);
        cutTo(path("c.ini"), torn.size());
        ASSERT_FALSE(journal().isEmpty());
        k.spoil(path(journal()));
        const QStringList before = entries();

        CutShortSave found = CutShortSave::None;
        EXPECT_EQ(recover("c.ini", found), FileError::None);
        EXPECT_EQ(found, CutShortSave::None);
        EXPECT_EQ(bytes("c.ini"), torn);
        EXPECT_EQ(entries(), before) << "something was removed or made";
    }
}

// The names of kept files hold the first 64 bytes of the file's name: a
// journal names its file whole, and another file's is left alone.
TEST_F(Recovery, ANameSharingTheFirst64BytesFindsNoJournal)
{
    const QString stem(64, QLatin1Char('a'));
    const QString one = stem + "-one.ini", two = stem + "-two.ini";
    killedAt(WriteStep::NewSynced, one, kShorter);
    put(two, "two\r\n");
    const QByteArray torn = bytes(one);

    CutShortSave found = CutShortSave::None;
    EXPECT_EQ(recover(two, found), FileError::None);
    EXPECT_EQ(found, CutShortSave::None);
    EXPECT_FALSE(journal().isEmpty());
    EXPECT_EQ(bytes(one), torn);
    EXPECT_EQ(bytes(two), "two\r\n");

    EXPECT_EQ(recover(one, found), FileError::None);
    EXPECT_EQ(found, CutShortSave::OldPutBack);
    EXPECT_EQ(bytes(one), kOld);
    EXPECT_TRUE(journal().isEmpty());
}

// --- whose writer is dead --------------------------------------------------

TEST(WriterStamp, IsDeadOnlyWhenProvenGoneFromThisHostBootAndNamespace)
{
    const QByteArray own = writerStamp(); // taken before /proc is faked
    const QList<QByteArray> parts = own.split('.');
    ASSERT_EQ(parts.size(), 3);
    const QByteArray place = parts[2];
    ASSERT_NE(place, "0") << "this process cannot tell where it runs";

    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    const auto process = [&](const char *pid, const QByteArray &start) {
        QDir(proc.path()).mkpath(pid);
        QFile f(proc.filePath(QString(pid) + "/stat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray stat = QByteArray(pid) + " (a (b) c) S";
        for (int field = 4; field < 22; ++field)
            stat += ' ' + QByteArray::number(field);
        f.write(stat + ' ' + start + " 0 0\n");
    };
    process("4242", "500");
    QDir(proc.path()).mkpath("4343/stat"); // a read there fails

    struct Case {
        const char *name;
        QByteArray stamp;
        bool dead;
    };
    const Case cases[] = {
        {"this process", own, false},
        {"no such process", "4141.500." + place, true},
        {"the pid taken by a later process", "4242.400." + place, true},
        {"still running", "4242.500." + place, false},
        {"/proc cannot be read", "4343.500." + place, false},
        {"another host, boot or namespace", "4141.500.0123456789abcdef", false},
        {"a place that could not be read", "4141.500.0", false},
        {"an old stamp without its place", "4141.500", false},
    };
    setProcRootForTests(QFile::encodeName(proc.path()));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(writerIsDead(k.stamp), k.dead);
    }
    setProcRootForTests(QByteArray());
}

// A writer in another PID namespace (a sandboxed copy of the program) has a
// pid that means nothing here: its journal is left alone, and so is the file.
TEST_F(Recovery, AWriterOfAnotherPidNamespaceCountsAsAlive)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
        GTEST_SKIP() << "needs root and unshare";
    put("c.ini", kOld);
    ASSERT_EQ(::link(path("c.ini").constData(), path("d.ini").constData()), 0);
    // Under a shell: the first process of a namespace cannot kill itself.
    QStringList args{"--pid", "--fork", "--mount-proc", "sh", "-c", "\"$@\"; true", "sh", test::probeProgram(), "killed-at",
                     QString::number(int(WriteStep::NewWritten)), tmp.filePath("c.ini")};
    for (const QByteArray &line : kLonger.split('\n')) {
        if (!line.isEmpty())
            args << QString::fromLatin1(line.chopped(1));
    }
    QProcess sandboxed;
    sandboxed.start("unshare", args);
    ASSERT_TRUE(sandboxed.waitForFinished(30000));
    ASSERT_FALSE(journal().isEmpty()) << sandboxed.readAllStandardError().toStdString();
    const QByteArray torn = kLonger.left(kOld.size() + 100);
    cutTo(path("c.ini"), torn.size());
    const QStringList before = entries();

    CutShortSave found = CutShortSave::None;
    EXPECT_EQ(recover("c.ini", found), FileError::None);
    EXPECT_EQ(found, CutShortSave::None);
    EXPECT_EQ(bytes("c.ini"), torn);
    EXPECT_EQ(entries(), before);
}

// --- another user in the folder --------------------------------------------

// A folder that nobody may write, without the sticky bit (a web root of the
// web server's user): nobody forges a journal for root's file and swaps it
// with root's own, again and again, while root's LOAD recovers. Root's file
// never gets the forger's bytes, and the forgery is never removed.
TEST_F(Recovery, AnotherUserCannotSlipAJournalIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ASSERT_EQ(::chown(QFile::encodeName(tmp.path()).constData(), kNobody, kNogroup), 0);
    const QByteArray forged = "FORGED\r\n";
    const QByteArray torn = kLonger.left(kOld.size() + 100);

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        for (const QString &e : entries())
            QFile::remove(tmp.filePath(e));
        killedAt(WriteStep::NewWritten, "c.ini", kLonger);
        cutTo(path("c.ini"), torn.size());
        const QString name = journal();
        ASSERT_FALSE(name.isEmpty());

        // A journal that would put "FORGED" into the torn file: built as a
        // rewrite of the file to more than it holds would build it, then
        // handed to nobody.
        {
            QTemporaryDir scratch;
            const int file = ::open(path("c.ini").constData(), O_RDONLY);
            struct stat st;
            ASSERT_EQ(::fstat(file, &st), 0);
            const int folder = ::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY);
            CallControl control;
            RewriteJournal j;
            ASSERT_EQ(j.write(folder, "c.ini", file, st, forged, torn + "more", QByteArray(), control), FileError::None);
            ASSERT_EQ(j.mark(RewriteJournal::Mark::Writing, file, control), FileError::None);
            QFile made(scratch.filePath(QString::fromLocal8Bit(j.name())));
            ASSERT_TRUE(made.open(QIODevice::ReadOnly));
            put("forged", made.readAll());
            j.finish(control);
            ::close(folder);
            ::close(file);
        }
        ASSERT_EQ(::chown(path("forged").constData(), kNobody, kNogroup), 0);
        ASSERT_EQ(::chmod(path("forged").constData(), 0600), 0);

        struct stat forgery;
        ASSERT_EQ(::stat(path("forged").constData(), &forgery), 0);
        const QByteArray a = path(name), b = path("forged");
        const pid_t swapper = ::fork();
        if (swapper == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
                ::_exit(99);
            for (;;)
                ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
        }
        ASSERT_GT(swapper, 0);
        CutShortSave found = CutShortSave::None;
        const FileError err = recover("c.ini", found);
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);

        EXPECT_EQ(err, FileError::None);
        const QByteArray now = bytes("c.ini");
        EXPECT_TRUE(now == kOld || now == torn) << now.left(80).toStdString();
        // Left alone, the forgery is still there, and so is root's journal.
        // (Once root's file was put right, its journal's removal may meet
        // the forgery at its name in the instant between the last look and
        // the unlink: nobody may remove any name in that folder anyway.)
        if (now == torn) {
            int forgeries = 0;
            for (const QByteArray &n : {a, b}) {
                struct stat st;
                forgeries += ::lstat(n.constData(), &st) == 0 && st.st_ino == forgery.st_ino;
            }
            EXPECT_EQ(forgeries, 1);
            EXPECT_EQ(entries().size(), 3) << entries().join(' ').toStdString();
        }
    }
}

// A folder that takes no new names (here /proc/self) sends the journal to
// the data home the caller hands in; without one, none is written and the
// rewrite goes on unjournalled.
TEST(RewriteJournal, GoesToTheDataHomeItIsHandedWhenTheFolderTakesNone)
{
    QTemporaryDir scratch, home;
    const QByteArray file = QFile::encodeName(scratch.filePath("c.ini"));
    {
        QFile f(scratch.filePath("c.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kOld);
    }
    const UniqueFd fd(::open(file.constData(), O_RDWR | O_CLOEXEC));
    const UniqueFd proc(::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.isValid() && proc.isValid());
    struct stat st;
    ASSERT_EQ(::fstat(fd.get(), &st), 0);

    for (const bool handed : {true, false}) {
        SCOPED_TRACE(handed ? "data home handed in" : "no data home");
        const QByteArray dataHome = handed ? QFile::encodeName(home.path()) : QByteArray();
        CallControl control;
        RewriteJournal j;
        ASSERT_EQ(j.write(proc.get(), "c.ini", fd.get(), st, kOld, "new\r\n", dataHome, control),
                  FileError::None);
        const QStringList made = QDir(home.filePath("journals")).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(made.size(), handed ? 1 : 0) << made.join(' ').toStdString();
        if (handed)
            EXPECT_TRUE(made.value(0).endsWith("-journal")) << made.value(0).toStdString();
        j.finish(control);
        EXPECT_TRUE(QDir(home.filePath("journals")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

} // namespace
} // namespace hitvane
