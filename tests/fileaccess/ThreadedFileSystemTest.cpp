// File calls made on a worker thread: a call that hangs is given up after
// the stall limit while the caller goes on, and takes no effect when it ends
// later; the next call gets a fresh worker, and a share that keeps hanging
// keeps only a few; progress keeps a slow call alive; a call that claimed its
// effect is waited for; the caller's hook can give a wait up; the end of the
// program gives running calls up and waits for those that took effect; a
// file is used and let go of on its own worker. With the host's files: a
// replacement or a rewrite in place given up before its close ran leaves the
// old file as it was, and a pipe that never answers is given up.
//
// No test here races the machine's clock: the stall clock is the test's own
// (StallClock.h), and it moves only once the call waited on hangs at a gate.

#include "fileaccess/CallControl.h"
#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/HostFiles.h"
#include "fileaccess/threaded/ThreadedFileSystem.h"
#include "support/GatedFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/Printers.h"
#include "support/StallClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <thread>

using namespace hitvane;
using hitvane::test::Call;
using hitvane::test::GatedFileSystem;
using hitvane::test::StallClock;
using namespace std::chrono_literals;

namespace {

// Waits, for at most ten seconds, until done() holds: for what another
// thread does at its own pace; never a limit the code under test races.
template <class Done>
bool eventually(Done done)
{
    for (int i = 0; i < 10000 && !done(); ++i)
        std::this_thread::sleep_for(1ms);
    return done();
}

// The stall clock hangs once the hangAt-th call has come to the gate of the
// file system made last; the hook counts its runs.
struct Threaded : ::testing::Test {
    std::shared_ptr<test::MemoryFileSystem> memory = std::make_shared<test::MemoryFileSystem>();
    StallClock clock;
    std::atomic<int> hookRuns{0};
    int hangAt = 0; // 0: the clock never hangs

    void SetUp() override
    {
        // Workers an earlier test gave up on have let go by now.
        ASSERT_TRUE(eventually([] { return FileWorker::leftBehind() == 0; }));
    }

    // A worker given up on still lets go of its files once its call returns,
    // and a file of the memory file system touches it as it goes: the file
    // system must outlive that.
    void TearDown() override
    {
        EXPECT_TRUE(eventually([] { return FileWorker::leftBehind() == 0; }));
    }

    WorkerWaiting waiting()
    {
        return clock.waiting([this](std::chrono::milliseconds) {
            ++hookRuns;
            return true;
        });
    }

    // A threaded file system over the memory one with the given calls gated.
    std::pair<std::shared_ptr<GatedFileSystem>, std::unique_ptr<ThreadedFileSystem>>
    gated(std::set<Call> calls, std::shared_ptr<FileSystem> inner = {})
    {
        auto fs = std::make_shared<GatedFileSystem>(inner ? inner : memory, std::move(calls));
        clock.hangsWhen = [this, gate = &fs->gate] { return hangAt > 0 && gate->hasArrived(hangAt); };
        return {fs, std::make_unique<ThreadedFileSystem>(fs, waiting())};
    }
};

// The caller gets DeviceUnavailable once the call stood still for the stall
// limit, its hook running all the while; what the call produces when it
// ends later never reaches the caller, and is let go of on the worker.
TEST_F(Threaded, AHangingCallIsGivenUpAndItsLateResultIsDropped)
{
    memory->files["A.INI"] = "old";
    auto [gatedFs, fs] = gated({Call::Exists, Call::Open});
    // Hangs only once the hook ran a few times beside the call.
    clock.hangsWhen = [this, gate = &gatedFs->gate] { return hookRuns >= 3 && gate->hasArrived(hangAt); };

    hangAt = 1;
    bool exists = true;
    EXPECT_EQ(fs->exists("A.INI", exists), FileError::DeviceUnavailable);
    EXPECT_FALSE(exists);
    EXPECT_GE(hookRuns, 3);

    // The same for an open: the late file is let go of where it was opened.
    hangAt = 2;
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
// and answer, also for a file opened before on the healthy worker.
TEST_F(Threaded, TheNextCallGetsAFreshWorker)
{
    memory->files["A.INI"] = "aaa";
    memory->files["B.INI"] = "bbb";
    auto [gatedFs, fs] = gated({Call::Read});
    hangAt = 1;
    std::unique_ptr<OpenFile> a;
    ASSERT_EQ(fs->open("A.INI", ModeRead, a), FileError::None);
    QByteArray bytes;
    EXPECT_EQ(a->read(bytes, 100), FileError::DeviceUnavailable);

    // A's worker is given up: its file answers with the same error, without
    // a call on that worker.
    EXPECT_EQ(a->close(), FileError::DeviceUnavailable);

    // Nothing hangs from here on, however slowly the next calls come.
    hangAt = 0;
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

// Each Retry on a share that keeps hanging would leave one more thread to
// it: past a few, no more are made, and a call is told at once that the
// device is unavailable, without reaching the share. Once the share answers
// and the threads are let go, calls work again.
TEST_F(Threaded, AShareThatKeepsHangingKeepsOnlyAFewThreads)
{
    memory->files["A.INI"] = "aaa";
    auto [gatedFs, fs] = gated({Call::Exists});
    const int tries = ThreadedFileSystem::kMostLeftBehind + 3;
    for (int i = 1; i <= tries; ++i) {
        SCOPED_TRACE(i);
        hangAt = std::min(i, ThreadedFileSystem::kMostLeftBehind);
        bool exists = true;
        EXPECT_EQ(fs->exists("A.INI", exists), FileError::DeviceUnavailable);
        EXPECT_LE(FileWorker::leftBehind(), ThreadedFileSystem::kMostLeftBehind);
    }
    EXPECT_TRUE(gatedFs->gate.hasArrived(ThreadedFileSystem::kMostLeftBehind));
    EXPECT_FALSE(gatedFs->gate.hasArrived(ThreadedFileSystem::kMostLeftBehind + 1))
        << "a call went on to the share past the cap";

    hangAt = 0;
    gatedFs->gate.open();
    ASSERT_TRUE(eventually([] { return FileWorker::leftBehind() == 0; }));
    bool exists = false;
    EXPECT_EQ(fs->exists("A.INI", exists), FileError::None);
    EXPECT_TRUE(exists);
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
    hangAt = 1;
    ASSERT_EQ(quietFs->open("A.INI", ModeWrite, file), FileError::None);
    FileIdentity givenUp = written;
    EXPECT_EQ(file->close(givenUp), FileError::DeviceUnavailable);
    EXPECT_EQ(givenUp, FileIdentity{});
    file.reset();
    quiet->gate.open();
    ASSERT_TRUE(quiet->awaitLetGo(1));
}

// Only a call that stands still is given up: one that moves slowly, but
// moves, runs to its end however long that takes in all, also when the
// clock passes the stall limit between two looks of its caller while the
// call moved meanwhile (a long read on a slow share, telling each piece);
// one that stops moving is given up, and learns it through its control.
TEST_F(Threaded, ProgressKeepsASlowCallAlive)
{
    struct Case {
        const char *what;
        std::chrono::milliseconds step; // the clock moves on by this at each move
    };
    // The stall limit is a second of the test's clock.
    const Case cases[] = {
        {"each move within the limit", 750ms},
        {"each move past the limit", 1500ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The call moves six times; the hook lets it move, waits until it has,
        // and only then moves the clock on, so the caller's next look finds
        // both the time gone and the progress made.
        constexpr int kMoves = 6;
        std::atomic<CallControl *> running{nullptr};
        std::atomic<int> released{0};
        WorkerWaiting w = clock.waiting([&](std::chrono::milliseconds) {
            const CallControl *control = running.load();
            if (control && control->progress() == std::uint64_t(released.load()) && released < kMoves) {
                ++released;
                released.notify_all();
                EXPECT_TRUE(eventually([&] { return control->progress() == std::uint64_t(released.load()); }));
                clock.advance(c.step);
            }
            return true;
        });
        ThreadedFileSystem fs(memory, w);
        std::thread::id worker;
        const FileError err = fs.run([&](CallControl &control) {
            worker = std::this_thread::get_id();
            running = &control;
            for (int i = 0; i < kMoves; ++i) {
                released.wait(i);
                control.progressed();
            }
            running = nullptr;
        });
        EXPECT_EQ(err, FileError::None);
        EXPECT_EQ(released, kMoves);
        EXPECT_NE(worker, std::this_thread::get_id());
    }

    // Given up once it runs: a call given up before its worker took it up
    // never runs, and would have nothing to learn.
    ThreadedFileSystem fs(memory, waiting());
    std::atomic<bool> started = false;
    std::atomic<bool> learned = false;
    clock.hangsWhen = [&started] { return started.load(); };
    EXPECT_EQ(fs.run([&started, &learned](CallControl &control) {
        started = true;
        while (!control.cancelled())
            std::this_thread::yield();
        learned = true;
    }),
              FileError::DeviceUnavailable);
    EXPECT_TRUE(eventually([&] { return learned.load(); })) << "the call did not learn that it was given up";
}

// A call that is given up while it still waits behind another on its worker
// is never made, also once the worker comes to it.
TEST_F(Threaded, ACallGivenUpWhileQueuedNeverRuns)
{
    const std::shared_ptr<FileWorker> worker = FileWorker::start();
    ASSERT_NE(worker, nullptr);
    test::Gate gate;
    std::thread first([&] {
        EXPECT_EQ(worker->call(WorkerWaiting{}, [&gate](CallControl &) {
            gate.pass();
            return FileError::None;
        }),
                  FileError::None);
    });
    ASSERT_TRUE(gate.arrived(1));

    // Queued behind the first, and called off at the caller's first look.
    std::atomic<bool> ran = false;
    WorkerWaiting callingOff;
    callingOff.between = [](std::chrono::milliseconds) { return false; };
    EXPECT_EQ(worker->call(callingOff, [&ran](CallControl &) {
        ran = true;
        return FileError::None;
    }),
              FileError::Abandoned);

    gate.open();
    first.join();
    worker->drain(std::chrono::seconds(10));
    EXPECT_FALSE(ran) << "a call given up in the queue was made";
}

// Whatever a call returns once it saw itself given up, the caller is told
// it was given up and gets none of its outputs: a call may stop half way
// without a word (a hash cut short, a listing left incomplete). Here the
// end of the program gives the calls up while their callers wait, and each
// call then answers as if all went well.
TEST_F(Threaded, ACallThatSawItselfGivenUpEndsGivenUpWhateverItReturned)
{
    // Each call waits until it is given up, then answers from memory.
    class SilentWhenGivenUp : public FileSystem {
    public:
        explicit SilentWhenGivenUp(std::shared_ptr<FileSystem> inner) : m_inner(std::move(inner)) {}
        std::atomic<bool> waiting = false;

        FileError findFile(const QString &name, bool &exists, CallControl &control) override
        {
            awaitGivenUp(control);
            return m_inner->exists(name, exists);
        }
        FileError identifyFile(const QString &name, qint64 hashBytes, FileIdentity &identity,
                               CallControl &control) override
        {
            awaitGivenUp(control);
            return m_inner->identify(name, hashBytes, identity);
        }
        FileError openFile(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file,
                           CallControl &control) override
        {
            awaitGivenUp(control);
            return m_inner->open(name, mode, file);
        }

    private:
        void awaitGivenUp(CallControl &control)
        {
            waiting = true;
            while (!control.cancelled())
                std::this_thread::yield();
            waiting = false;
        }
        std::shared_ptr<FileSystem> m_inner;
    };

    memory->files["A.INI"] = "old";
    auto silent = std::make_shared<SilentWhenGivenUp>(memory);
    ThreadedFileSystem fs(silent, waiting());
    struct Case {
        const char *what;
        std::function<bool(FileSystem &)> call; // whether it came back given up, with no output
    };
    const Case cases[] = {
        {"exists",
         [](FileSystem &f) {
             bool exists = true;
             return f.exists("A.INI", exists) == FileError::Abandoned && !exists;
         }},
        {"identify",
         [](FileSystem &f) {
             FileIdentity identity;
             identity.exists = true;
             return f.identify("A.INI", 3, identity) == FileError::Abandoned && identity == FileIdentity{};
         }},
        {"open",
         [](FileSystem &f) {
             std::unique_ptr<OpenFile> file;
             return f.open("A.INI", ModeRead, file) == FileError::Abandoned && !file;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::thread ender([&] {
            ASSERT_TRUE(eventually([&] { return silent->waiting.load(); }));
            FileWorker::endCalls(0ms);
        });
        EXPECT_TRUE(c.call(fs));
        ender.join();
    }
    // The file opened late was let go of.
    EXPECT_TRUE(eventually([&] { return memory->openFiles == 0; }));
    EXPECT_EQ(memory->opened, 1);
}

// The hook calls the wait off (the program is ending): the call is given up
// as Abandoned, and the step that would take effect is refused.
TEST_F(Threaded, AWaitTheHookCallsOffIsAbandonedAndTakesNoEffect)
{
    std::atomic<bool> began = false;
    ThreadedFileSystem fs(memory, clock.waiting([&began](std::chrono::milliseconds) { return !began; }));
    std::atomic<int> claimed{-1};
    EXPECT_EQ(fs.run([&](CallControl &control) {
        began = true;
        while (!control.cancelled())
            std::this_thread::yield();
        claimed = control.claim();
    }),
              FileError::Abandoned);
    ASSERT_TRUE(eventually([&] { return claimed >= 0; }));
    EXPECT_EQ(claimed, 0);
}

// A write whose close hangs: before it claimed its effect the stall limit
// gives it up and it takes none; once it claimed its effect (the step was
// taken and hangs while it finishes) the caller waits for its result, and
// only the end of the program gives it up, which the step learns.
TEST_F(Threaded, AClaimedEffectIsWaitedForUntilTheProgramEnds)
{
    struct Case {
        const char *what;
        bool claimed;  // the close claims its effect before it hangs
        bool ending;   // the program ends meanwhile
        FileError told;
        QByteArray file;
    };
    const Case cases[] = {
        {"given up before its claim", false, false, FileError::DeviceUnavailable, "old"},
        {"stalls after its claim", true, false, FileError::None, "new"},
        {"the program ends after its claim", true, true, FileError::Abandoned, "new"},
        {"the program ends before its claim", false, true, FileError::Abandoned, "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        memory->files["A.INI"] = "old";
        auto gatedFs = std::make_shared<GatedFileSystem>(memory, std::set<Call>{Call::Close});
        gatedFs->claimAtGate = c.claimed;
        // Once the close came to the gate the hook ends the program, or else
        // the clock hangs, and the hook lets the close go on after the stall
        // limit was looked at twice with it hanging.
        std::atomic<int> hungLooks{0};
        StallClock own;
        own.hangsWhen = [&] { return !c.ending && gatedFs->gate.hasArrived(1) && ++hungLooks; };
        ThreadedFileSystem fs(gatedFs, own.waiting([&](std::chrono::milliseconds) {
            if (!gatedFs->gate.hasArrived(1))
                return true;
            if (c.ending)
                return false;
            if (hungLooks >= 3)
                gatedFs->gate.open();
            return true;
        }));
        std::unique_ptr<OpenFile> file;
        ASSERT_EQ(fs.open("A.INI", ModeWrite, file), FileError::None);
        ASSERT_EQ(file->write("new"), FileError::None);
        EXPECT_EQ(file->close(), c.told);
        file.reset();
        gatedFs->gate.open();
        ASSERT_TRUE(gatedFs->awaitLetGo(1));
        EXPECT_EQ(memory->files["A.INI"], c.file);
        ASSERT_TRUE(eventually([] { return FileWorker::leftBehind() == 0; }));
    }
}

// The end of the program gives every running call up, and waits (at most as
// long as it is told) for one that claimed its effect to finish; one that
// claimed nothing takes no effect and is not waited for.
TEST_F(Threaded, TheEndGivesRunningCallsUpAndWaitsForThoseThatTookEffect)
{
    struct Case {
        const char *what;
        bool claims;
        bool letFinish; // the call may finish once it saw itself given up
        std::chrono::milliseconds wait;
        bool noneLeft;          // what the end says
        bool finishedBeforeEnd; // the call had finished when the end returned
    };
    const Case cases[] = {
        {"claimed, finishes", true, true, 1h, true, true},
        {"claimed, does not finish in time", true, false, 0ms, false, false},
        {"claimed nothing", false, false, 1h, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ThreadedFileSystem fs(memory, clock.waiting());
        std::atomic<bool> began = false, sawEnd = false, go = false, finished = false;
        std::atomic<int> claimedLate{-1};
        std::thread caller([&] {
            EXPECT_EQ(fs.run([&](CallControl &control) {
                if (c.claims)
                    EXPECT_TRUE(control.claim());
                began = true;
                while (!control.cancelled())
                    std::this_thread::yield();
                sawEnd = true;
                go.wait(false);
                if (!c.claims)
                    claimedLate = control.claim();
                finished = true;
            }),
                      // Ended by the end before it took effect: given up.
                      c.claims ? FileError::None : FileError::Abandoned);
        });
        ASSERT_TRUE(eventually([&] { return began.load(); }));
        std::atomic<bool> ended = false, finishedAtEnd = false, noneLeft = false;
        std::thread ender([&] {
            noneLeft = FileWorker::endCalls(c.wait);
            finishedAtEnd = finished.load();
            ended = true;
        });
        ASSERT_TRUE(eventually([&] { return sawEnd.load(); })) << "the running call was not given up";
        if (c.letFinish) {
            go = true;
            go.notify_all();
        }
        ender.join();
        EXPECT_EQ(noneLeft, c.noneLeft);
        EXPECT_EQ(finishedAtEnd, c.finishedBeforeEnd);
        go = true;
        go.notify_all();
        caller.join();
        if (!c.claims)
            EXPECT_EQ(claimedLate, 0) << "a call given up by the end took effect";
    }
}

// Steps that follow one another without a wait (start-up's folders, then
// its LOAD): start() returns at once, the step that follows runs once on the
// caller's thread, from its event loop once the work ended, or at once when
// asked for a work that is over, and the next call goes after the work on
// the same worker. A work that hangs is given
// up after the stall limit, and the calls after it go to another worker; a
// work whose caller let go of it is given up and nothing follows it.
TEST_F(Threaded, AStartedCallIsFollowedFromTheEventLoopOnceItEnds)
{
    enum class End { Ends, EndsFollowedNow, Hangs, CallerGoes };
    struct Case {
        const char *what;
        End end;
        std::optional<FileError> followedWith; // nothing: the step that follows never runs
    };
    const Case cases[] = {
        {"ends", End::Ends, FileError::None},
        {"ends, and is asked to be followed now", End::EndsFollowedNow, FileError::None},
        {"hangs", End::Hangs, FileError::DeviceUnavailable},
        {"let go of by its caller", End::CallerGoes, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        memory->files["A.INI"] = "aaa";
        test::Gate gate;
        std::atomic<bool> hangs = false;
        StallClock own;
        own.hangsWhen = [&] { return hangs.load(); };
        ThreadedFileSystem fs(memory, own.waiting());
        std::atomic<bool> sawGivenUp = false;
        std::thread::id workedOn;
        std::optional<FileError> followed;
        std::thread::id followedOn;
        std::unique_ptr<StartedWork> started = fs.start(
            [&](CallControl &control) {
                workedOn = std::this_thread::get_id();
                gate.pass();
                sawGivenUp = control.cancelled();
            },
            [&](FileError err) {
                followed = err;
                followedOn = std::this_thread::get_id();
            });
        ASSERT_TRUE(gate.arrived(1)) << "the work was not handed over";
        QCoreApplication::processEvents();
        EXPECT_FALSE(followed) << "followed before the work ended";

        if (c.end == End::Hangs)
            hangs = true;
        else if (c.end == End::CallerGoes)
            started.reset();
        if (c.end != End::Hangs)
            gate.open();
        if (c.end == End::EndsFollowedNow)
            EXPECT_TRUE(eventually([&] { return started->followNow(); }));
        // The event loop runs for at most ten seconds, or until the work
        // given up with its caller has learned it.
        for (int i = 0; i < 10000 && !followed && !(c.end == End::CallerGoes && sawGivenUp); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(followed, c.followedWith);
        if (followed)
            EXPECT_EQ(followedOn, std::this_thread::get_id());
        if (c.end == End::CallerGoes)
            EXPECT_TRUE(eventually([&] { return sawGivenUp.load(); })) << "the work was not given up";

        // The next call: on the same worker after a work that ended, on
        // another after one given up.
        hangs = false;
        std::thread::id next;
        EXPECT_EQ(fs.run([&next](CallControl &) { next = std::this_thread::get_id(); }), FileError::None);
        EXPECT_EQ(next == workedOn, c.end == End::Ends || c.end == End::EndsFollowedNow);
        gate.open();
        ASSERT_TRUE(eventually([] { return FileWorker::leftBehind() == 0; }));
        followed.reset();
        QCoreApplication::processEvents();
        EXPECT_FALSE(followed) << "followed twice";
    }
}

// --- with the host's files --------------------------------------------------

// Writes every file in place, as the host does where the folder takes no
// new file.
class InPlaceFiles : public FileSystem {
public:
    FileError findFile(const QString &name, bool &exists, CallControl &) override
    {
        exists = QFile::exists(name);
        return FileError::None;
    }
    FileError identifyFile(const QString &, qint64, FileIdentity &identity, CallControl &) override
    {
        identity = FileIdentity{};
        return FileError::None;
    }
    FileError openFile(const QString &name, OpenMode, std::unique_ptr<OpenFile> &file, CallControl &) override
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

        auto [gatedHost, fs] = gated({Call::Close}, c.host);
        hangAt = 1;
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
