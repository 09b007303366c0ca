// Every way a SAVE can end leaves the old file or the new one whole, and
// nothing of the program beside it. The file lies on a FUSE share
// (tests/support/quietfs.c) that fails as real shares and disks do: a sync
// that fails with EIO, a disk that fills part-way, a server that stops
// answering while the caller gives the call up or the program ends, a kill
// at each step, and a power cut that forgets whatever was not synced. The
// step hook of the host files (WriteStep) says when each fault comes, so no
// test races a clock. Needs root and /dev/fuse (as CI has).

#include "config/Commands.h"
#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/HostFiles.h"
#include "fileaccess/threaded/ThreadedFileSystem.h"
#include "support/CommandFixture.h"
#include "support/Printers.h"
#include "support/StallClock.h"
#include "ProbeRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <sys/mount.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace hitvane;
using namespace std::chrono_literals;

namespace {

// Starts program with args by fork and exec, and gives its process id (-1
// when it could not). Not QProcess: Qt starts a child with
// clone(CLONE_VM | CLONE_VFORK), which ThreadSanitizer does not follow, and
// after which it misreads this process's locks for the rest of the test.
pid_t spawn(const QString &program, const QStringList &args)
{
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString &arg : args)
        bytes.push_back(QFile::encodeName(arg));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits up to timeout for the child pid to end; its wait status, or -1 when
// it did not end in time.
int awaitChild(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(10ms);
    }
}

// A folder served through quietfs at share/, its backing folder files/, and
// the words that steer it.
class QuietShare {
public:
    QuietShare()
    {
        QDir(m_tmp.path()).mkpath("files");
        QDir(m_tmp.path()).mkpath("share");
        say("");
    }
    ~QuietShare() { unmount(); }

    static bool available() { return ::geteuid() == 0 && QFile::exists("/dev/fuse"); }

    bool mount()
    {
        m_server = spawn(QUIETFS, {path("files"), path("share"), path("control"), path("log")});
        if (m_server < 0)
            return false;
        // Mounted once share/ lies on another device than its folder.
        for (int i = 0; i < 1000; ++i) {
            struct stat mp, parent;
            if (::stat(QFile::encodeName(path("share")), &mp) == 0
                && ::stat(QFile::encodeName(m_tmp.path()), &parent) == 0 && mp.st_dev != parent.st_dev)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    void unmount()
    {
        if (m_server < 0)
            return;
        ::umount2(QFile::encodeName(path("share")).constData(), MNT_DETACH);
        if (awaitChild(m_server, 30s) == -1) {
            ::kill(m_server, SIGKILL);
            ::waitpid(m_server, nullptr, 0);
        }
        m_server = -1;
    }
    void say(const QByteArray &words)
    {
        QFile f(path("control"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(words);
    }

    QString path(const QString &name) const { return m_tmp.filePath(name); }
    QString onShare(const QString &name) const { return path("share/" + name); }
    QString backing(const QString &name) const { return path("files/" + name); }
    QByteArray bytes(const QString &name) const
    {
        QFile f(backing(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile f(backing(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QStringList entries() const
    {
        QStringList all = QDir(path("files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        all.sort();
        return all;
    }
    void clear() const
    {
        for (const QString &e : entries())
            QFile::remove(backing(e));
    }

private:
    QTemporaryDir m_tmp;
    pid_t m_server = -1;
};

// The host files, whose closes tell when they have returned: a close the
// caller gave up goes on on its worker, and the file is looked at after. What
// they tell lives as long as the last of them, which may outlive the test's
// file system on a worker given up on.
struct Closes {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;

    void tell()
    {
        const std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }
    // Waits until a file's close has returned, or the file was let go of
    // without one (a close given up before it began): a bound, never
    // reached, so that a fault cannot hang the whole run.
    bool await()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return closed; });
    }
};

class ClosesTold : public FileSystem {
public:
    using FileSystem::exists;
    using FileSystem::identify;
    using FileSystem::open;
    FileError exists(const QString &name, bool &exists, CallControl &control) override
    {
        return m_host.exists(name, exists, control);
    }
    FileError identify(const QString &name, qint64 hashBytes, FileIdentity &identity, CallControl &control) override
    {
        return m_host.identify(name, hashBytes, identity, control);
    }
    FileError open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file, CallControl &control) override
    {
        std::unique_ptr<OpenFile> inner;
        const FileError err = m_host.open(name, mode, inner, control);
        if (inner)
            file = std::make_unique<File>(closes, std::move(inner));
        return err;
    }

    const std::shared_ptr<Closes> closes = std::make_shared<Closes>();

private:
    class File : public OpenFile {
    public:
        File(std::shared_ptr<Closes> closes, std::unique_ptr<OpenFile> inner)
            : m_closes(std::move(closes)), m_inner(std::move(inner))
        {
        }
        ~File() override
        {
            m_inner.reset();
            m_closes->tell();
        }
        void expect(const FileIdentity &seen) override { m_inner->expect(seen); }
        FileError write(const QByteArray &bytes, CallControl &control) override
        {
            return m_inner->write(bytes, control);
        }
        FileError read(QByteArray &bytes, qsizetype maxBytes, CallControl &control) override
        {
            return m_inner->read(bytes, maxBytes, control);
        }
        FileError close(FileIdentity &identity, CallControl &control) override
        {
            const FileError err = m_inner->close(identity, control);
            m_closes->tell();
            return err;
        }

    private:
        std::shared_ptr<Closes> m_closes;
        std::unique_ptr<OpenFile> m_inner;
    };

    HostFileSystem m_host;
};

enum class Way { Replacement, InPlace };
enum class Length { Shorter, Longer, Same };
enum class Fault { FsyncFails, DiskFills, GiveUpDuringWrite, GiveUpDuringSync, Exit, Sigterm, WindowClose };

const char *nameOf(Way w) { return w == Way::Replacement ? "Replacement" : "InPlace"; }
const char *nameOf(Length l)
{
    return l == Length::Shorter ? "Shorter" : l == Length::Longer ? "Longer" : "Same";
}
const char *nameOf(Fault f)
{
    static const char *const names[] = {"FsyncFails", "DiskFills", "GiveUpDuringWrite", "GiveUpDuringSync",
                                        "Exit", "Sigterm", "WindowClose"};
    return names[int(f)];
}

QByteArray linesOf(char fill, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(40, fill) + QByteArray::number(i) + "\r\n";
    return out;
}

const QByteArray kOld = linesOf('o', 23);

QByteArray newBytes(Length l)
{
    switch (l) {
    case Length::Shorter:
        return linesOf('s', 5);
    case Length::Longer:
        return linesOf('l', 60);
    case Length::Same:
        break;
    }
    QByteArray same = kOld;
    same.replace('o', 'n');
    return same;
}

class SaveFaults : public ::testing::TestWithParam<std::tuple<Way, Length, Fault>> {
protected:
    static void SetUpTestSuite()
    {
        if (!QuietShare::available())
            return;
        share = new QuietShare;
        if (!share->mount()) {
            delete share;
            share = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete share;
        share = nullptr;
    }
    void SetUp() override
    {
        if (!share)
            GTEST_SKIP() << "needs root, /dev/fuse and quietfs";
        share->say("");
        share->clear();
    }
    void TearDown() override
    {
        if (share)
            share->say("");
    }

    static inline QuietShare *share = nullptr;
};

// The file afterwards is the old one or the new one, whole, as the result
// says: the new one after success, the old one after a failure told, either
// (finished or put back) when the program ended meanwhile. Nothing but the
// file (and its second name) is left in its folder.
TEST_P(SaveFaults, LeaveTheOldFileOrTheNewOneWhole)
{
    const auto [way, length, fault] = GetParam();
    const QByteArray fresh = newBytes(length);
    share->put("c.ini", kOld);
    QStringList names{"c.ini"};
    if (way == Way::InPlace) { // a second name: written in place
        ASSERT_EQ(::link(QFile::encodeName(share->backing("c.ini")), QFile::encodeName(share->backing("d.ini"))), 0);
        names << "d.ini";
    }
    names.sort();

    // What comes when: the words for the share, and whether the program
    // ends (EXIT, SIGTERM, the window closed) there. Kept apart from the
    // test's own variables, as a worker given up on may come late.
    struct Row {
        QByteArray words;
        bool ends = false;
        std::optional<WriteStep> at;
        std::atomic<bool> ending = false, came = false, held = false, active = true;

        // The share is told first and only then is the call held: the clock
        // may give a held call up at once, and the test then clears the
        // words; told after that, the share would hold every later call.
        void comes()
        {
            if (active && !came.exchange(true)) {
                share->say(words);
                held = true;
                if (ends)
                    ending = true;
            }
        }
    };
    auto row = std::make_shared<Row>();

    auto host = std::make_shared<ClosesTold>();
    const std::shared_ptr<Closes> closes = host->closes;
    // The stall clock stands still until the share holds a call: a slow
    // machine gives nothing up, and a held call is given up at the caller's
    // next look that finds no progress.
    test::StallClock clock;
    clock.hangsWhen = [row] {
        return row->held && (row->words == "write" || row->words == "fsync" || row->words == "lookup");
    };
    ThreadedFileSystem fs(host, clock.waiting([row](std::chrono::milliseconds) { return !row->ending; }));

    switch (fault) {
    case Fault::FsyncFails:
        row->words = "fsync-eio";
        break;
    case Fault::DiskFills:
        row->words = "nospace="
            + QByteArray::number(way == Way::Replacement ? fresh.size() / 2
                                                          : std::max<qsizetype>(0, fresh.size() - kOld.size()) / 2);
        break;
    case Fault::GiveUpDuringWrite:
        row->words = "write";
        break;
    case Fault::GiveUpDuringSync:
        row->words = "fsync";
        break;
    case Fault::Exit: // while the bytes go out
        row->words = "write";
        row->ends = true;
        break;
    case Fault::Sigterm: // while they are synced
        row->words = "fsync";
        row->ends = true;
        break;
    case Fault::WindowClose: // while the last look is taken, before the effect
        row->words = "lookup";
        row->ends = true;
        break;
    }
    // The step after which the fault comes (none: from the start of the
    // close, where a replacement's bytes all go out). A rewrite's come after
    // its journal is on the disk: the journal's own faults are failures
    // before anything changed.
    if (way == Way::InPlace) {
        row->at = fault == Fault::GiveUpDuringSync || fault == Fault::Sigterm ? WriteStep::NewWritten
            : fault == Fault::WindowClose                                     ? WriteStep::OldRead
                                                                              : WriteStep::JournalSynced;
    } else if (fault == Fault::WindowClose) {
        row->at = WriteStep::TemporarySynced;
    }
    setWriteStepHook([row](WriteStep done) {
        if (row->at && done == *row->at)
            row->comes();
    });

    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs.open(share->onShare("c.ini"), ModeWrite, file), FileError::None);
    ASSERT_EQ(file->write(fresh), FileError::None);
    if (!row->at)
        row->comes();
    auto closedAs = std::make_shared<std::atomic<FileError>>(FileError::None);
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread caller([&file, closedAs, returned] {
        *closedAs = file->close();
        *returned = true;
    });
    // A call held by the share is given up by the caller (the stall limit,
    // or the program's end); one that is not (once the step that takes
    // effect was made) is waited for. Either way the share answers after
    // that, and the file is looked at once the close itself has returned.
    const bool holds = row->words == "write" || row->words == "fsync" || row->words == "lookup";
    if (holds) {
        for (int i = 0; i < 300 && !*returned; ++i)
            std::this_thread::sleep_for(10ms);
        share->say("");
    }
    caller.join();
    share->say("");
    file.reset();
    ASSERT_TRUE(closes->await());
    row->active = false;
    // A close given up may still be on its way out when the file was let go
    // of first: what it leaves is looked at once it is gone.
    for (int i = 0; i < 500 && share->entries() != names; ++i)
        std::this_thread::sleep_for(10ms);

    const FileError result = *closedAs;
    SCOPED_TRACE("result " + std::to_string(int(result)));
    const QByteArray now = share->bytes("c.ini");
    if (result == FileError::None) {
        EXPECT_EQ(now, fresh);
    } else if (result == FileError::Abandoned) {
        EXPECT_TRUE(now == kOld || now == fresh) << now.toStdString();
    } else {
        EXPECT_EQ(now, kOld);
    }
    if (way == Way::InPlace)
        EXPECT_EQ(share->bytes("d.ini"), now);
    EXPECT_EQ(share->entries(), names);
    // The faults that fail the write are told.
    if (fault == Fault::FsyncFails)
        EXPECT_EQ(result, FileError::DeviceIo);
    if (fault == Fault::DiskFills && (way == Way::Replacement || length == Length::Longer))
        EXPECT_EQ(result, FileError::DeviceIo);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveFaults,
    ::testing::Combine(::testing::Values(Way::Replacement, Way::InPlace),
                       ::testing::Values(Length::Shorter, Length::Longer, Length::Same),
                       ::testing::Values(Fault::FsyncFails, Fault::DiskFills, Fault::GiveUpDuringWrite,
                                         Fault::GiveUpDuringSync, Fault::Exit, Fault::Sigterm,
                                         Fault::WindowClose)),
    [](const auto &info) {
        return std::string(nameOf(std::get<0>(info.param))) + "_" + nameOf(std::get<1>(info.param)) + "_"
            + nameOf(std::get<2>(info.param));
    });

// ---------------------------------------------------------------------------
// A kill (SIGKILL) at each step of both ways, and a power cut there: the next
// LOAD finds the old file or the new one whole (and says so when it had to
// put a rewrite right), and the next SAVE leaves nothing else beside it.
// ---------------------------------------------------------------------------

struct Cut {
    Way way;
    Length length;
    WriteStep step;
    bool powerCut;
};

class KilledSave : public ::testing::TestWithParam<Cut> {
protected:
    void SetUp() override
    {
        if (!QuietShare::available())
            GTEST_SKIP() << "needs root and /dev/fuse";
        if (GetParam().powerCut)
            share.say("forget");
    }

    QuietShare share;
};

TEST_P(KilledSave, TheNextLoadAndSaveFindTheOldFileOrTheNewOneWhole)
{
    const Cut c = GetParam();
    const QByteArray fresh = newBytes(c.length);
    share.put("c.ini", kOld);
    QStringList names{"c.ini"};
    if (c.way == Way::InPlace) {
        ASSERT_EQ(::link(QFile::encodeName(share.backing("c.ini")), QFile::encodeName(share.backing("d.ini"))), 0);
        names << "d.ini";
    }
    ASSERT_TRUE(share.mount());

    QStringList args{"killed-at", QString::number(int(c.step)), share.onShare("c.ini")};
    for (const QByteArray &line : fresh.split('\n')) {
        if (!line.isEmpty())
            args << QString::fromLatin1(line.chopped(1));
    }
    const pid_t killed = spawn(test::probeProgram(), args);
    ASSERT_GT(killed, 0);
    const int status = awaitChild(killed, 60s);
    ASSERT_NE(status, -1) << "the writer did not end";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was never killed at that step";
    if (c.powerCut) {
        share.unmount(); // and all that was not synced is gone
        share.say("");
        ASSERT_TRUE(share.mount());
    }

    // A rewrite cut short after its journal was made is told of, once.
    const bool journalLeft = share.entries().filter("journal").size() == 1;
    test::CommandFixture<HostFileSystem> f;
    f.dialogs.answerInput(share.onShare("c.ini"));
    f.dialogs.onShow = [&](const test::ShownBox &box) {
        if (box.title == "Save Cut Short" || box.title == "Lines Not Loaded")
            f.dialogs.answerMessage(MessageAnswer::Ok);
    };
    runLoad(f.ctx);
    int told = 0;
    for (const test::ShownBox &box : f.dialogs.shown)
        told += box.title == "Save Cut Short";
    EXPECT_EQ(told, journalLeft ? 1 : 0);
    const QByteArray now = share.bytes("c.ini");
    EXPECT_TRUE(now == kOld || now == fresh) << now.toStdString();
    if (c.way == Way::InPlace)
        EXPECT_EQ(share.bytes("d.ini"), now);

    f.dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
    runSave(f.ctx);
    EXPECT_TRUE(f.dialogs.allAnswersUsed());
    EXPECT_EQ(share.entries(), names);
}

std::vector<Cut> cuts()
{
    std::vector<Cut> out;
    for (bool power : {false, true}) {
        for (Length l : {Length::Shorter, Length::Longer}) {
            for (WriteStep s : {WriteStep::TemporaryWritten, WriteStep::TemporarySynced, WriteStep::Renamed})
                out.push_back({Way::Replacement, l, s, power});
            for (WriteStep s : {WriteStep::OldRead, WriteStep::JournalSynced, WriteStep::NewWritten,
                                WriteStep::NewSynced, WriteStep::JournalRemoved})
                out.push_back({Way::InPlace, l, s, power});
        }
        out.push_back({Way::InPlace, Length::Shorter, WriteStep::Cut, power});
    }
    return out;
}

std::string nameOf(const Cut &c)
{
    static const char *const steps[] = {"TemporaryWritten", "TemporarySynced", "Renamed",
                                        "OldRead",          "JournalSynced",   "NewWritten",
                                        "NewSynced",        "Cut",             "JournalRemoved"};
    return std::string(nameOf(c.way)) + "_" + nameOf(c.length) + "_" + steps[int(c.step)]
        + (c.powerCut ? "_PowerCut" : "_Kill");
}

INSTANTIATE_TEST_SUITE_P(EachStep, KilledSave, ::testing::ValuesIn(cuts()),
                         [](const auto &info) { return nameOf(info.param); });

} // namespace
