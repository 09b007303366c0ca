// Pipes and devices through the host file layer: nothing blocks the caller,
// a silent pipe gives up after the stall limit while the caller's timer
// goes on, a reader that leaves is an unavailable device and no signal, and
// a wait the caller calls off is abandoned.

#include "fileaccess/host/HostFileSystem.h"
#include "support/Printers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hitvane;
using namespace std::chrono_literals;

namespace {

struct Pipes : ::testing::Test {
    QTemporaryDir tmp;
    QString fifo;
    int ticks = 0;
    QTimer timer;

    void SetUp() override
    {
        fifo = tmp.filePath("pipe");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start();
    }

    // Short waits, and between the slices what the window does: handle
    // events other than input, so the timer ticks.
    HostWaiting waiting(std::function<bool()> goOn = [] { return true; })
    {
        HostWaiting w;
        w.stallLimit = 300ms;
        w.slice = 5ms;
        w.between = [goOn] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return goOn();
        };
        return w;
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

    // The FIFO opened through the host file system with the short waits.
    std::unique_ptr<OpenFile> openFifo(OpenMode mode)
    {
        HostFileSystem fs(waiting());
        std::unique_ptr<OpenFile> file;
        EXPECT_EQ(fs.open(fifo, mode, file), FileError::None);
        return file;
    }
};

TEST_F(Pipes, AFifoThatNeverDeliversGivesUpAndTheTimerGoesOn)
{
    const int writer = openEnd(O_RDWR); // a writer that never writes
    ASSERT_GE(writer, 0);
    const std::unique_ptr<OpenFile> file = openFifo(ModeRead);
    ASSERT_TRUE(file);

    QByteArray bytes;
    EXPECT_EQ(file->read(bytes, 100), FileError::DeviceUnavailable);
    EXPECT_GT(ticks, 10) << "the timer stood still while the read waited";
    EXPECT_EQ(file->read(bytes, 100), FileError::DeviceUnavailable) << "a failed read stays failed";
    EXPECT_EQ(file->close(), FileError::None);
    ::close(writer);
}

// A FIFO no writer has opened yet is no empty file: its reader waits for a
// writer as for a silent pipe, and takes what the writer brings, or the end
// it leaves by going away without a word.
TEST_F(Pipes, AFifoWithoutAWriterWaitsForOne)
{
    struct Case {
        const char *what;
        int comesAfterMs; // -1: never
        QByteArray brings;
        FileError ends;
    };
    const Case cases[] = {
        {"never", -1, "", FileError::DeviceUnavailable},
        {"with a line", 100, "late\r\n", FileError::PastEnd},
        {"with nothing", 100, "", FileError::PastEnd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ticks = 0;
        const std::unique_ptr<OpenFile> file = openFifo(ModeRead);
        ASSERT_TRUE(file);
        if (c.comesAfterMs >= 0) {
            QTimer::singleShot(c.comesAfterMs, [this, &c] {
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
        EXPECT_GT(ticks, c.comesAfterMs < 0 ? 10 : 3) << "the timer stood still while the read waited";
        EXPECT_EQ(file->close(), FileError::None);
    }
}

// Data that comes slowly is progress: only a wait without any byte gives up.
TEST_F(Pipes, AFifoThatDeliversSlowlyIsReadWhole)
{
    const int writer = openEnd(O_RDWR);
    ASSERT_GE(writer, 0);
    int sent = 0;
    QTimer feeder;
    feeder.setInterval(150); // a quarter of the stall limit between lines
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const QByteArray line = sent < 6 ? "line " + QByteArray::number(sent++) + "\r\n" : QByteArray();
        if (line.isEmpty())
            ::close(writer), feeder.stop();
        else
            ASSERT_EQ(::write(writer, line.constData(), size_t(line.size())), line.size());
    });
    feeder.start();

    HostWaiting w = waiting();
    w.stallLimit = 600ms; // less than the whole feed takes
    HostFileSystem fs(w);
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs.open(fifo, ModeRead, file), FileError::None);
    QByteArray all, bytes;
    FileError err;
    while ((err = file->read(bytes, 100)) == FileError::None)
        all += bytes;
    EXPECT_EQ(err, FileError::PastEnd);
    EXPECT_EQ(all, "line 0\r\nline 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\n");
}

// SIGPIPE keeps its default action here, which ends the process: the write
// must not raise it.
TEST_F(Pipes, AReaderThatLeavesMidWriteIsAnUnavailableDevice)
{
    const auto oldAction = std::signal(SIGPIPE, SIG_DFL);
    const int reader = openEnd(O_RDONLY);
    ASSERT_GE(reader, 0);
    // A stall would end as Abandoned: only the broken pipe gives
    // DeviceUnavailable here.
    QElapsedTimer clock;
    clock.start();
    HostWaiting w = waiting([&clock] { return clock.elapsed() < 3000; });
    w.stallLimit = 1h;
    HostFileSystem fs(w);
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs.open(fifo, ModeWrite, file), FileError::None);

    // More than the pipe holds: the first block fills it, and while the
    // writer waits for room the reader takes a little and leaves.
    QTimer::singleShot(50, [reader] {
        char some[100];
        EXPECT_GT(::read(reader, some, sizeof some), 0);
        ::close(reader);
    });
    const FileError err = writeMoreThanAPipeHolds(*file);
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
    const std::unique_ptr<OpenFile> file = openFifo(ModeWrite);
    ASSERT_TRUE(file);
    const FileError err = writeMoreThanAPipeHolds(*file);
    EXPECT_EQ(err, FileError::DeviceUnavailable);
    EXPECT_GT(ticks, 10);
    ::close(reader);
}

// The window calls a wait off when it closes: the read ends at once, as
// Abandoned, which nobody is told about.
TEST_F(Pipes, AWaitTheCallerCallsOffIsAbandoned)
{
    const int writer = openEnd(O_RDWR);
    ASSERT_GE(writer, 0);
    bool closing = false;
    QTimer::singleShot(20, [&] { closing = true; });
    HostWaiting w = waiting([&] { return !closing; });
    w.stallLimit = 1h; // so that only the call-off can end the wait
    HostFileSystem fs(w);
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs.open(fifo, ModeRead, file), FileError::None);
    QByteArray bytes;
    EXPECT_EQ(file->read(bytes, 100), FileError::Abandoned);
    ::close(writer);
}

} // namespace
