// Pipes and devices through the host file layer and the file threads:
// nothing blocks the caller, a silent pipe is given up by the threads' stall
// clock while the caller's timer goes on, and the host's wait for it ends
// once it is given up; a reader that leaves is an unavailable device and no
// signal; a wait the caller calls off is abandoned.
//
// The stall clock is the test's own (StallClock.h): it hangs only once the
// caller's timer ticked beside the call, so no test races the machine.

#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/threaded/ThreadedFileSystem.h"
#include "support/Printers.h"
#include "support/StallClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace hitvane;
using namespace std::chrono_literals;

namespace {

struct Pipes : ::testing::Test {
    QTemporaryDir tmp;
    QString fifo;
    int ticks = 0;
    QTimer timer;
    test::StallClock clock;
    // The stall clock hangs once this is set and the timer ticked thrice.
    bool armed = false;
    // The caller calls its waits off.
    bool callingOff = false;

    void SetUp() override
    {
        ASSERT_TRUE(eventually([] { return FileWorker::leftBehind() == 0; }));
        fifo = tmp.filePath("pipe");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start();
        clock.hangsWhen = [this] { return armed && ticks >= 3; };
    }

    // Waits, for at most ten seconds, until done() holds.
    template <class Done>
    static bool eventually(Done done)
    {
        for (int i = 0; i < 10000 && !done(); ++i)
            std::this_thread::sleep_for(1ms);
        return done();
    }

    // The host's files on the file threads, the caller doing what the window
    // does between slices: handle events other than input, so the timer
    // ticks; more runs once on each slice.
    std::unique_ptr<ThreadedFileSystem> threaded(std::function<void()> more = {})
    {
        return std::make_unique<ThreadedFileSystem>(
            std::make_shared<HostFileSystem>(), clock.waiting([this, more](std::chrono::milliseconds) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                if (more)
                    more();
                return !callingOff;
            }));
    }

    // The other end of the FIFO, opened without waiting.
    int openEnd(int flags) { return ::open(QFile::encodeName(fifo).constData(), flags | O_NONBLOCK | O_CLOEXEC); }

    // Writes 320 KiB, more than a pipe holds, and closes: the first failure.
    static FileError writeMoreThanAPipeHolds(OpenFile &file)
    {
        FileError err = FileError::None;
        for (int i = 0; i < 40 && err == FileError::None; ++i)
            err = file.write(QByteArray(8 * 1024, 'x'));
        return err != FileError::None ? err : file.close();
    }

    std::unique_ptr<OpenFile> openFifo(FileSystem &fs, OpenMode mode)
    {
        std::unique_ptr<OpenFile> file;
        EXPECT_EQ(fs.open(fifo, mode, file), FileError::None);
        return file;
    }
};

// Given up after the stall limit while the timer goes on; the file's calls
// then fail at once, and the host's wait on the worker ends although the
// pipe still has a writer.
TEST_F(Pipes, AFifoThatNeverDeliversGivesUpAndTheTimerGoesOn)
{
    const int writer = openEnd(O_RDWR); // a writer that never writes
    ASSERT_GE(writer, 0);
    const auto fs = threaded();
    std::unique_ptr<OpenFile> file = openFifo(*fs, ModeRead);
    ASSERT_TRUE(file);

    armed = true;
    QByteArray bytes;
    EXPECT_EQ(file->read(bytes, 100), FileError::DeviceUnavailable);
    EXPECT_GE(ticks, 3) << "the timer stood still while the read waited";
    EXPECT_EQ(file->read(bytes, 100), FileError::DeviceUnavailable) << "a failed read stays failed";
    EXPECT_EQ(file->close(), FileError::DeviceUnavailable);
    file.reset();
    EXPECT_TRUE(eventually([] { return FileWorker::leftBehind() == 0; }))
        << "the read given up still waits for the pipe";
    ::close(writer);
}

// A FIFO no writer has opened yet is no empty file: its reader waits for a
// writer as for a silent pipe, for as long as it is not given up, and takes
// what the writer brings, or the end it leaves by going away without a word.
TEST_F(Pipes, AFifoWithoutAWriterWaitsForOne)
{
    struct Case {
        const char *what;
        bool writerComes;
        QByteArray brings;
        FileError ends;
    };
    const Case cases[] = {
        {"never", false, "", FileError::DeviceUnavailable},
        {"with a line", true, "late\r\n", FileError::PastEnd},
        {"with nothing", true, "", FileError::PastEnd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ticks = 0;
        armed = false;
        const auto fs = threaded();
        const std::unique_ptr<OpenFile> file = openFifo(*fs, ModeRead);
        ASSERT_TRUE(file);
        armed = !c.writerComes;
        if (c.writerComes) {
            QTimer::singleShot(100, [this, &c] {
                const int writer = openEnd(O_WRONLY);
                ASSERT_GE(writer, 0);
                ASSERT_EQ(::write(writer, c.brings.constData(), size_t(c.brings.size())),
                          c.brings.size());
                ::close(writer);
            });
        }
        QByteArray all, bytes;
        FileError err;
        while ((err = file->read(bytes, 100)) == FileError::None)
            all += bytes;
        EXPECT_EQ(err, c.ends);
        EXPECT_EQ(all, c.brings);
    }
}

// Data that comes slowly is progress: each line comes three quarters of the
// stall limit after the one before, four and a half limits in all, and the
// whole is read.
TEST_F(Pipes, AFifoThatDeliversSlowlyIsReadWhole)
{
    const int writer = openEnd(O_RDWR);
    ASSERT_GE(writer, 0);
    int sent = 0, received = 0;
    const auto fs = threaded([&] {
        if (sent != received || sent > 6)
            return;
        clock.advance(750ms);
        const QByteArray line = sent < 6 ? "line " + QByteArray::number(sent) + "\r\n" : QByteArray();
        if (line.isEmpty())
            ::close(writer);
        else
            ASSERT_EQ(::write(writer, line.constData(), size_t(line.size())), line.size());
        ++sent;
    });
    std::unique_ptr<OpenFile> file = openFifo(*fs, ModeRead);
    ASSERT_TRUE(file);
    QByteArray all, bytes;
    FileError err;
    while ((err = file->read(bytes, 100)) == FileError::None) {
        all += bytes;
        ++received;
    }
    EXPECT_EQ(err, FileError::PastEnd);
    EXPECT_EQ(all, "line 0\r\nline 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\n");
}

// SIGPIPE keeps its default action here, which ends the process: the write
// must not raise it. Written directly on this thread, which waits for room
// for as long as it takes: the reader takes a little once the pipe is full
// and leaves.
TEST_F(Pipes, AReaderThatLeavesMidWriteIsAnUnavailableDevice)
{
    const auto oldAction = std::signal(SIGPIPE, SIG_DFL);
    const int reader = openEnd(O_RDONLY);
    ASSERT_GE(reader, 0);
    HostFileSystem fs;
    std::unique_ptr<OpenFile> file = openFifo(fs, ModeWrite);
    ASSERT_TRUE(file);

    std::thread leaver([reader] {
        pollfd p{reader, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, -1), 1);
        char some[100];
        EXPECT_GT(::read(reader, some, sizeof some), 0);
        ::close(reader);
    });
    const FileError err = writeMoreThanAPipeHolds(*file);
    leaver.join();
    EXPECT_EQ(err, FileError::DeviceUnavailable);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    std::signal(SIGPIPE, oldAction);
}

TEST_F(Pipes, AFullPipeGivesUpAfterTheStallLimit)
{
    const int reader = openEnd(O_RDONLY); // a reader that never reads
    ASSERT_GE(reader, 0);
    const auto fs = threaded();
    std::unique_ptr<OpenFile> file = openFifo(*fs, ModeWrite);
    ASSERT_TRUE(file);
    armed = true;
    const FileError err = writeMoreThanAPipeHolds(*file);
    EXPECT_EQ(err, FileError::DeviceUnavailable);
    EXPECT_GE(ticks, 3);
    file.reset();
    EXPECT_TRUE(eventually([] { return FileWorker::leftBehind() == 0; }));
    ::close(reader);
}

// The window calls a wait off when it closes: the read ends as Abandoned,
// which nobody is told about.
TEST_F(Pipes, AWaitTheCallerCallsOffIsAbandoned)
{
    const int writer = openEnd(O_RDWR);
    ASSERT_GE(writer, 0);
    const auto fs = threaded();
    std::unique_ptr<OpenFile> file = openFifo(*fs, ModeRead);
    ASSERT_TRUE(file);
    QTimer::singleShot(20, [this] { callingOff = true; });
    QByteArray bytes;
    EXPECT_EQ(file->read(bytes, 100), FileError::Abandoned);
    file.reset();
    EXPECT_TRUE(eventually([] { return FileWorker::leftBehind() == 0; }));
    ::close(writer);
}

} // namespace
