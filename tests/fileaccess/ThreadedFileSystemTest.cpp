// File calls made on a worker thread: a call that hangs is given up after
// the stall limit while the caller goes on, and takes no effect when it ends
// later; the next call gets a fresh worker; progress keeps a slow call alive;
// the caller's hook can give a wait up; a file is used and let go of on its
// own worker. With the host's files: a replacement or a rewrite in place
// given up before its close ran leaves the old file as it was.

#include "fileaccess/CallControl.h"
#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/HostFiles.h"
#include "fileaccess/threaded/ThreadedFileSystem.h"
#include "support/GatedFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>

using namespace hitvane;
using hitvane::test::Call;
using hitvane::test::GatedFileSystem;
using namespace std::chrono_literals;

namespace {

// Short waits: a call with no progress for 200 ms is given up. The hook
// counts its runs.
struct Threaded : ::testing::Test {
    std::shared_ptr<test::MemoryFileSystem> memory = std::make_shared<test::MemoryFileSystem>();
    int hookRuns = 0;

    WorkerWaiting waiting()
    {
        WorkerWaiting w;
        w.stallLimit = 200ms;
        w.between = [this](std::chrono::milliseconds) {
            ++hookRuns;
            return true;
        };
        return w;
    }

    // A threaded file system over the memory one with the given calls gated.
    std::pair<std::shared_ptr<GatedFileSystem>, std::unique_ptr<ThreadedFileSystem>>
    gated(std::set<Call> calls)
    {
        auto fs = std::make_shared<GatedFileSystem>(memory, std::move(calls));
        return {fs, std::make_unique<ThreadedFileSystem>(fs, waiting())};
    }
};

// The caller gets DeviceUnavailable after the stall limit, its hook running
// all the while; what the call produces when it ends later never reaches the
// caller, and is let go of on the worker.
TEST_F(Threaded, AHangingCallIsGivenUpAndItsLateResultIsDropped)
{
    memory->files["A.INI"] = "old";
    auto [gatedFs, fs] = gated({Call::Exists, Call::Open});

    bool exists = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fs->exists("A.INI", exists), FileError::DeviceUnavailable);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 2s);
    EXPECT_FALSE(exists);
    EXPECT_GT(hookRuns, 20) << "the caller's work stood still while the call hung";

    // The same for an open: the late file is let go of where it was opened.
    std::unique_ptr<OpenFile> file;
    EXPECT_EQ(fs->open("A.INI", ModeRead, file), FileError::DeviceUnavailable);
    EXPECT_EQ(file, nullptr);
    ASSERT_TRUE(gatedFs->gate.arrived(2));
    gatedFs->gate.open();
    ASSERT_TRUE(gatedFs->awaitLetGo(1)) << "the late file was kept";
    EXPECT_EQ(memory->opened, 1);
    EXPECT_EQ(memory->openFiles, 0);
    EXPECT_EQ(gatedFs->letGoOnMaker, 0);
}

// The worker a call hangs on is left to it: the next calls go to another
// and answer at once, also for a file opened before on the healthy worker.
TEST_F(Threaded, TheNextCallGetsAFreshWorker)
{
    memory->files["A.INI"] = "aaa";
    memory->files["B.INI"] = "bbb";
    auto [gatedFs, fs] = gated({Call::Read});
    std::unique_ptr<OpenFile> a;
    ASSERT_EQ(fs->open("A.INI", ModeRead, a), FileError::None);
    QByteArray bytes;
    EXPECT_EQ(a->read(bytes, 100), FileError::DeviceUnavailable);

    // A's worker is given up: its file answers at once, with the same error.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(a->close(), FileError::DeviceUnavailable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);

    bool exists = false;
    EXPECT_EQ(fs->exists("B.INI", exists), FileError::None);
    EXPECT_TRUE(exists);
    std::unique_ptr<OpenFile> b;
    ASSERT_EQ(fs->open("B.INI", ModeRead, b), FileError::None);
    EXPECT_EQ(b->close(), FileError::None);

    // A is let go of on its own worker once its read ends.
    a.reset();
    b.reset();
    gatedFs->gate.open();
    ASSERT_TRUE(gatedFs->awaitLetGo(2));
    EXPECT_EQ(gatedFs->letGoOnMaker, 0);
    EXPECT_EQ(memory->openFiles, 0);
}

// Writes reach the file together, in blocks and with the close, and lose
// neither a byte nor a failure: the first failure comes back at the write
// that handed the block over, at every later one, and at the close, and the
// file is not kept.
TEST_F(Threaded, WritesHandedOverTogetherKeepEveryByteAndTheFirstFailure)
{
    ThreadedFileSystem fs(memory, waiting());
    struct Case {
        const char *what;
        qsizetype lineSize;
        int failWriteAt;  // of the writes the memory file is handed
        int firstFailure; // of the four writes made here; 4 is the close
    };
    const Case cases[] = {
        {"small lines", 10, -1, -1},
        {"large lines", 40 * 1024, -1, -1},
        {"small lines, failing", 10, 0, 4},
        {"large lines, the first block failing", 40 * 1024, 0, 1},
        {"large lines, the second block failing", 40 * 1024, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        memory->files.remove("A.INI");
        memory->failWriteAt = c.failWriteAt;
        std::unique_ptr<OpenFile> file;
        ASSERT_EQ(fs.open("A.INI", ModeWrite, file), FileError::None);
        QByteArray all;
        int firstFailure = -1;
        for (int i = 0; i <= 4; ++i) {
            const QByteArray line(c.lineSize, char('a' + i));
            all += i < 4 ? line : QByteArray();
            const FileError err = i < 4 ? file->write(line) : file->close();
            if (firstFailure < 0 && err != FileError::None)
                firstFailure = i;
            EXPECT_EQ(err, firstFailure >= 0 ? FileError::DeviceIo : FileError::None) << i;
        }
        EXPECT_EQ(firstFailure, c.firstFailure);
        EXPECT_EQ(memory->files.value("A.INI", "(not kept)"), c.failWriteAt < 0 ? all : "(not kept)");
    }
}

// A file's identity comes back through the worker as the file system tells
// it: from identify(), and from the close of a file written (with the bytes
// still unsent when it was asked for) or read. A failed close leaves the
// caller's identity as it was; a close given up leaves it reset.
TEST_F(Threaded, IdentitiesComeBackThroughTheWorker)
{
    memory->files["A.INI"] = "old";
    auto [gatedFs, fs] = gated({});
    FileIdentity direct, threaded;
    ASSERT_EQ(memory->identify("A.INI", 2, direct), FileError::None);
    EXPECT_EQ(fs->identify("A.INI", 2, threaded), FileError::None);
    EXPECT_TRUE(threaded.exists);
    EXPECT_EQ(threaded, direct);

    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs->open("A.INI", ModeWrite, file), FileError::None);
    ASSERT_EQ(file->write("new"), FileError::None);
    FileIdentity written;
    EXPECT_EQ(file->close(written), FileError::None);
    EXPECT_EQ(memory->files["A.INI"], "new");
    ASSERT_EQ(memory->identify("A.INI", 3, direct), FileError::None);
    EXPECT_EQ(written, direct);

    ASSERT_EQ(fs->open("A.INI", ModeRead, file), FileError::None);
    QByteArray bytes;
    ASSERT_EQ(file->read(bytes, 100), FileError::None);
    FileIdentity read;
    EXPECT_EQ(file->close(read), FileError::None);
    EXPECT_EQ(read, direct);

    memory->closeError = FileError::DeviceIo;
    ASSERT_EQ(fs->open("A.INI", ModeWrite, file), FileError::None);
    FileIdentity kept = written;
    EXPECT_EQ(file->close(kept), FileError::DeviceIo);
    EXPECT_EQ(kept, written);
    memory->closeError = FileError::None;

    auto [quiet, quietFs] = gated({Call::Close});
    ASSERT_EQ(quietFs->open("A.INI", ModeWrite, file), FileError::None);
    FileIdentity givenUp = written;
    EXPECT_EQ(file->close(givenUp), FileError::DeviceUnavailable);
    EXPECT_EQ(givenUp, FileIdentity{});
    file.reset();
    quiet->gate.open();
    ASSERT_TRUE(quiet->awaitLetGo(1));
}

// Only a call that stands still is given up: one that moves slowly, but
// moves, runs to its end.
TEST_F(Threaded, ProgressKeepsASlowCallAlive)
{
    ThreadedFileSystem fs(memory, waiting());
    std::thread::id worker;
    const FileError err = fs.run([&worker](CallControl &control) {
        worker = std::this_thread::get_id();
        for (int i = 0; i < 12; ++i) { // 600 ms in all, 50 ms at a time
            std::this_thread::sleep_for(50ms);
            control.progressed();
        }
    });
    EXPECT_EQ(err, FileError::None);
    EXPECT_NE(worker, std::this_thread::get_id());

    bool wanted = true;
    EXPECT_EQ(fs.run([&wanted](CallControl &control) { std::this_thread::sleep_for(400ms), wanted = !control.cancelled(); }),
              FileError::DeviceUnavailable);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(wanted) << "the call did not learn that it was given up";
}

// The hook calls the wait off (the program is ending): the call is given up
// at once as Abandoned, and the step that would take effect is refused.
TEST_F(Threaded, AWaitTheHookCallsOffIsAbandonedAndTakesNoEffect)
{
    std::atomic<bool> began = false;
    WorkerWaiting w = waiting();
    w.between = [&began](std::chrono::milliseconds) { return !began; };
    ThreadedFileSystem fs(memory, w);
    std::atomic<int> claimed{-1};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fs.run([&](CallControl &control) {
        began = true;
        std::this_thread::sleep_for(100ms);
        claimed = control.claim();
    }),
              FileError::Abandoned);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
    for (int i = 0; i < 500 && claimed < 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(claimed, 0);
}

// Once the step that takes effect was claimed, the stall limit no longer
// gives the call up: the caller waits for its result.
TEST_F(Threaded, AClaimedEffectIsWaitedFor)
{
    ThreadedFileSystem fs(memory, waiting());
    std::atomic<bool> claimed = false, cancelledAfter = true;
    EXPECT_EQ(fs.run([&](CallControl &control) {
        claimed = control.claim();
        std::this_thread::sleep_for(400ms);
        cancelledAfter = control.cancelled();
    }),
              FileError::None);
    EXPECT_TRUE(claimed);
    EXPECT_FALSE(cancelledAfter);
}

// --- with the host's files --------------------------------------------------

// Writes every file in place, as the host does where the folder takes no
// new file.
class InPlaceFiles : public FileSystem {
public:
    using FileSystem::exists;
    using FileSystem::identify;
    using FileSystem::open;
    FileError exists(const QString &name, bool &exists, CallControl &) override
    {
        exists = QFile::exists(name);
        return FileError::None;
    }
    FileError identify(const QString &, qint64, FileIdentity &identity, CallControl &) override
    {
        identity = FileIdentity{};
        return FileError::None;
    }
    FileError open(const QString &name, OpenMode, std::unique_ptr<OpenFile> &file, CallControl &) override
    {
        UniqueFd fd(::open(QFile::encodeName(name).constData(), O_RDWR | O_CLOEXEC));
        if (!fd.isValid())
            return FileError::BadFileMode;
        file = std::make_unique<InPlaceFile>(std::move(fd));
        return FileError::None;
    }
};

struct ThreadedHost : Threaded {
    QTemporaryDir tmp;

    QString name(const char *file) const { return tmp.filePath(QString::fromLatin1(file)); }
    QByteArray read(const char *file) const
    {
        QFile f(name(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    QStringList entries() const
    {
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// A SAVE whose close was given up before it ran: when it runs late, the
// replacement is not renamed into place but removed, and a rewrite in place
// writes nothing. The old file is whole either way.
TEST_F(ThreadedHost, AGivenUpCloseLeavesTheOldFileWhenItRunsLate)
{
    struct Case {
        const char *what;
        std::shared_ptr<FileSystem> host;
    };
    const Case cases[] = {
        {"replacement", std::make_shared<HostFileSystem>()},
        {"in place", std::make_shared<InPlaceFiles>()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile old(name("A.INI"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate) && old.write("old\r\n") == 5);
        old.close();

        auto gatedHost = std::make_shared<GatedFileSystem>(c.host, std::set<Call>{Call::Close});
        auto fs = std::make_unique<ThreadedFileSystem>(gatedHost, waiting());
        std::unique_ptr<OpenFile> file;
        ASSERT_EQ(fs->open(name("A.INI"), ModeWrite, file), FileError::None);
        ASSERT_EQ(file->write("new, and longer\r\n"), FileError::None);
        EXPECT_EQ(file->close(), FileError::DeviceUnavailable);
        file.reset();
        gatedHost->gate.open();
        ASSERT_TRUE(gatedHost->awaitLetGo(1));

        EXPECT_EQ(read("A.INI"), "old\r\n");
        EXPECT_EQ(entries(), QStringList{"A.INI"});
    }
}

} // namespace
