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
#include "support/Children.h"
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
#include <fcntl.h>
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

using test::awaitChild;
using test::spawn;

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
    FileError findFile(const QString &name, bool &exists, CallControl &control) override
    {
        return m_host.exists(name, exists, control);
    }
    FileError identifyFile(const QString &name, qint64 hashBytes, FileIdentity &identity, CallControl &control) override
    {
        return m_host.identify(name, hashBytes, identity, control);
    }
    FileError openFile(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file, CallControl &control) override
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
        FileError writeData(const QByteArray &bytes, CallControl &control) override
        {
            return m_inner->write(bytes, control);
        }
        FileError readData(QByteArray &bytes, qsizetype maxBytes, CallControl &control) override
        {
            return m_inner->read(bytes, maxBytes, control);
        }
        FileError closeFile(FileIdentity &identity, CallControl &control) override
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
// When the counter wrote the file after the kill, LOAD leaves what the
// counter wrote, keeps the old bytes beside it, and says so.
// ---------------------------------------------------------------------------

// What the counter does to the file between the kill and the next LOAD.
enum class Then {
    Nothing,
    ChangesALineInPlace,
    ReplacesItByRename, // with bytes that look like a torn rewrite
};

struct Cut {
    Way way;
    Length length;
    WriteStep step;
    bool powerCut;
    Then then = Then::Nothing;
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

    QByteArray theirs;
    const QByteArray onShare = QFile::encodeName(share.onShare("c.ini"));
    if (c.then == Then::ChangesALineInPlace) {
        theirs = share.bytes("c.ini");
        theirs.replace(43, 13, "Counter1=0042");
        const int fd = ::open(onShare.constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "Counter1=0042", 13, 43), 13);
        ::close(fd);
    } else if (c.then == Then::ReplacesItByRename) {
        theirs = fresh.left(kOld.size() + 100);
        QFile f(share.onShare("theirs"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(theirs), theirs.size());
        f.close();
        ASSERT_EQ(::rename(QFile::encodeName(share.onShare("theirs")).constData(), onShare.constData()), 0);
    }
    if (c.then != Then::Nothing)
        names << "c.ini.before-save";
    names.sort();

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
    for (const test::ShownBox &box : f.dialogs.shown) {
        told += box.title == "Save Cut Short";
        if (box.title == "Save Cut Short" && c.then != Then::Nothing) // claims nothing of who wrote
            EXPECT_EQ(box.text, "A SAVE of " + share.onShare("c.ini").toUpper()
                          + " was cut short. The file is not as that SAVE could have left it, so it was "
                            "left as it was found. What it held before that SAVE is kept beside it, under "
                            "its name followed by \".before-save\".");
    }
    EXPECT_EQ(told, journalLeft ? 1 : 0);
    const QByteArray now = share.bytes("c.ini");
    if (c.then == Then::Nothing) {
        // Once SAVE has said it is done, the new file lasts a power cut: the
        // folder was synced after the rename.
        if (c.step == WriteStep::Renamed || c.step == WriteStep::JournalRemoved)
            EXPECT_EQ(now, fresh);
        else
            EXPECT_TRUE(now == kOld || now == fresh) << now.toStdString();
    } else {
        EXPECT_EQ(now, theirs);
        EXPECT_EQ(share.bytes("c.ini.before-save"), kOld);
    }
    if (c.way == Way::InPlace && c.then != Then::ReplacesItByRename)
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
    // The SAVE was as good as done when it was killed.
    out.push_back({Way::InPlace, Length::Same, WriteStep::NewSynced, false, Then::ChangesALineInPlace});
    out.push_back({Way::InPlace, Length::Longer, WriteStep::NewWritten, false, Then::ReplacesItByRename});
    return out;
}

std::string nameOf(const Cut &c)
{
    static const char *const steps[] = {"TemporaryWritten", "TemporarySynced", "Renamed",
                                        "OldRead",          "JournalSynced",   "NewWritten",
                                        "NewSynced",        "Cut",             "JournalRemoved"};
    static const char *const then[] = {"", "_ThenALineChangedInPlace", "_ThenReplacedByRename"};
    return std::string(nameOf(c.way)) + "_" + nameOf(c.length) + "_" + steps[int(c.step)]
        + (c.powerCut ? "_PowerCut" : "_Kill") + then[int(c.then)];
}

INSTANTIATE_TEST_SUITE_P(EachStep, KilledSave, ::testing::ValuesIn(cuts()),
                         [](const auto &info) { return nameOf(info.param); });


// ---------------------------------------------------------------------------
// The name changes at the last moment: another program puts a file there,
// or removes the file, after SAVE's last look or while its rename is on its
// way to the server; the share refuses rename flags as sshfs does, or
// refuses the rename as across two mounts. Nothing another program put at
// the name is ever replaced, and a removed file is not made again unasked.
// ---------------------------------------------------------------------------

enum class Meddling { None, OtherFileComes, FileRemoved };

struct LastMoment {
    const char *name;
    bool existing;        // C.INI is there before the SAVE
    bool secondName;      // and has a second name, D.INI: written in place
    QByteArray words;     // for the share, from the close on
    std::optional<WriteStep> at; // the meddling comes after this step; none:
                                 // while the share holds the rename (or link)
    Meddling meddling;
    FileError result;
    const char *after; // what C.INI then holds: "new", "old", "other" or "missing"
    QByteArray held = "rename"; // the request held when the meddling is not at a step
};

class NameAtTheLastMoment : public ::testing::TestWithParam<LastMoment> {
protected:
    void SetUp() override
    {
        if (!QuietShare::available())
            GTEST_SKIP() << "needs root and /dev/fuse";
    }
    void TearDown() override { setWriteStepHook({}); }

    QuietShare share;
};

TEST_P(NameAtTheLastMoment, ReplacesNothingItDidNotSee)
{
    const LastMoment c = GetParam();
    const QByteArray fresh = newBytes(Length::Shorter);
    const QByteArray other = "other program's\r\n";
    if (c.existing)
        share.put("C.INI", kOld);
    if (c.secondName)
        ASSERT_EQ(::link(QFile::encodeName(share.backing("C.INI")), QFile::encodeName(share.backing("D.INI"))), 0);
    ASSERT_TRUE(share.mount());
    struct stat before {};
    if (c.existing)
        ASSERT_EQ(::stat(QFile::encodeName(share.backing("C.INI")), &before), 0);

    const QuietShare *s = &share;
    auto meddle = [s, c, other] {
        if (c.meddling == Meddling::FileRemoved) {
            QFile::remove(s->backing("C.INI"));
        } else if (c.meddling == Meddling::OtherFileComes) {
            // Made beside and renamed over: another file, not the same one
            // written again.
            s->put("C.TMP", other);
            ::rename(QFile::encodeName(s->backing("C.TMP")), QFile::encodeName(s->backing("C.INI")));
        }
    };
    if (c.at) {
        setWriteStepHook([c, meddle](WriteStep done) {
            if (done == *c.at)
                meddle();
        });
    }

    HostFileSystem fs;
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs.open(share.onShare("C.INI"), ModeWrite, file), FileError::None);
    ASSERT_EQ(file->write(fresh), FileError::None);
    share.say(c.words + (c.at ? QByteArray() : " " + c.held));
    FileError result = FileError::None;
    std::thread closing([&] { result = file->close(); });
    if (!c.at) {
        bool held = false;
        for (int i = 0; i < 1000 && !held; ++i) {
            QFile log(share.path("log"));
            held = log.open(QIODevice::ReadOnly) && log.readAll().contains("held " + c.held.split(' ').first());
            if (!held)
                std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(held) << "the request never reached the share";
        meddle();
        share.say(c.words);
    }
    closing.join();
    share.say("");
    file.reset();

    EXPECT_EQ(result, c.result);
    const QByteArray expected = QByteArray(c.after) == "new" ? fresh
        : QByteArray(c.after) == "old"                       ? kOld
        : QByteArray(c.after) == "other"                     ? other
                                                             : QByteArray("(missing)");
    EXPECT_EQ(share.bytes("C.INI"), expected);
    QStringList names;
    if (expected != "(missing)")
        names << "C.INI";
    if (c.secondName)
        names << "D.INI";
    names.sort();
    EXPECT_EQ(share.entries(), names) << "nothing else is left beside it";
    if (c.secondName)
        EXPECT_EQ(share.bytes("D.INI"), kOld);
    struct stat after {};
    if (c.existing && c.result == FileError::None && c.words == "exdev") {
        // Written in place: the same file.
        ASSERT_EQ(::stat(QFile::encodeName(share.backing("C.INI")), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

const LastMoment kLastMoments[] = {
    {"NewFile_OtherFileComesDuringTheRename", false, false, "", {}, Meddling::OtherFileComes,
     FileError::Changed, "other"},
    {"NewFile_NoRenameFlags", false, false, "noflags", WriteStep::TemporarySynced, Meddling::None,
     FileError::None, "new"},
    {"NewFile_NoRenameFlags_OtherFileComesDuringTheLink", false, false, "noflags", {},
     Meddling::OtherFileComes, FileError::Changed, "other"},
    {"NewFile_NoRenameFlagsNorLinks", false, false, "noflags nolinks", WriteStep::TemporarySynced,
     Meddling::None, FileError::None, "new"},
    {"NewFile_NoRenameFlagsNorLinks_OtherFileComesDuringTheCreate", false, false, "noflags nolinks", {},
     Meddling::OtherFileComes, FileError::Changed, "other", "open only=/C.INI"},
    {"Replacement_OtherFileComesDuringTheRename", true, false, "", {}, Meddling::OtherFileComes,
     FileError::Changed, "other"},
    {"Replacement_FileRemovedDuringTheRename", true, false, "", {}, Meddling::FileRemoved, FileError::Changed,
     "missing"},
    {"Replacement_FileRemovedBeforeTheLastLook", true, false, "", WriteStep::TemporarySynced,
     Meddling::FileRemoved, FileError::Changed, "missing"},
    {"Replacement_NoRenameFlags_FileRemovedBeforeTheLastLook", true, false, "noflags",
     WriteStep::TemporarySynced, Meddling::FileRemoved, FileError::Changed, "missing"},
    {"InPlace_FileRemovedBeforeTheLastLook", true, true, "", WriteStep::JournalSynced, Meddling::FileRemoved,
     FileError::Changed, "missing"},
    {"Replacement_RenameRefusedWithExdev", true, false, "exdev", WriteStep::TemporarySynced, Meddling::None,
     FileError::None, "new"},
    {"NewFile_RenameRefusedWithExdev", false, false, "exdev", WriteStep::TemporarySynced, Meddling::None,
     FileError::BadFileMode, "missing"},
};

INSTANTIATE_TEST_SUITE_P(Table, NameAtTheLastMoment, ::testing::ValuesIn(kLastMoments),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A share that goes away beneath its name after LOAD (sshfs unmounts itself
// when its connection drops) leaves the bare folder of its mount point: SAVE
// says the device is unavailable, with Retry, and never offers to create the
// file in that folder. Once the share is back, Retry saves to it.
// ---------------------------------------------------------------------------

TEST(ShareGone, SaveSaysTheDeviceIsUnavailableAndNeverCreatesTheFileBeneath)
{
    if (!QuietShare::available())
        GTEST_SKIP() << "needs root and /dev/fuse";
    QuietShare share;
    share.put("C.INI", kOld);
    ASSERT_TRUE(share.mount());

    for (const QString &name : {QString("C.INI"), QString("SUB/C.INI")}) {
        SCOPED_TRACE(name.toStdString());
        if (name.contains('/')) { // a folder of the share, gone with it
            ASSERT_TRUE(QDir(share.backing("")).mkpath("SUB"));
            share.put(name, kOld);
            ASSERT_TRUE(share.mount());
        }
        test::CommandFixture<HostFileSystem> f;
        f.dialogs.answerInput(share.onShare(name));
        f.dialogs.onShow = [&](const test::ShownBox &box) {
            if (box.title == "Lines Not Loaded")
                f.dialogs.answerMessage(MessageAnswer::Ok);
        };
        runLoad(f.ctx);
        f.dialogs.onShow = nullptr;
        Sections edited = f.view.shown;
        edited[Server].values[0] = "edited";
        f.view.shown = edited;
        share.unmount();

        f.dialogs.shown.clear();
        f.dialogs.answerMessage(MessageAnswer::Retry);
        f.dialogs.answerMessage(MessageAnswer::Cancel);
        runSave(f.ctx);
        ASSERT_EQ(f.dialogs.shown.size(), 2u);
        for (const test::ShownBox &box : f.dialogs.shown) {
            EXPECT_EQ(box.title, "File Error");
            EXPECT_EQ(box.text, "That device appears to be unavailable.");
        }
        EXPECT_TRUE(QDir(share.path("share")).isEmpty()) << "written beneath the share";

        // A LOAD of the same name says so too, and keeps the window.
        f.dialogs.shown.clear();
        f.dialogs.answerInput(share.onShare(name));
        f.dialogs.answerMessage(MessageAnswer::Cancel);
        runLoad(f.ctx);
        ASSERT_EQ(f.dialogs.shown.size(), 2u);
        EXPECT_EQ(f.dialogs.shown[1].text, "That device appears to be unavailable.");
        EXPECT_EQ(f.view.shown, edited);

        // Back again (a new mount, so the file counts as changed): the SAVE
        // lands on the share.
        ASSERT_TRUE(share.mount());
        f.dialogs.shown.clear();
        f.dialogs.onShow = [&](const test::ShownBox &box) {
            EXPECT_NE(box.title, "File Error");
            f.dialogs.answerMessage(MessageAnswer::Ok);
        };
        runSave(f.ctx);
        EXPECT_TRUE(share.bytes(name).contains("edited\r\n"));
        share.unmount();
    }
}

// The other way round: LOAD found nothing at the name, as the share was not
// mounted yet; mounted since, it is where SAVE makes the new file.
TEST(ShareGone, AShareMountedAfterALoadThatFoundNothingTakesTheNewFile)
{
    if (!QuietShare::available())
        GTEST_SKIP() << "needs root and /dev/fuse";
    QuietShare share;
    test::CommandFixture<HostFileSystem> f;
    f.dialogs.answerInput(share.onShare("C.INI"));
    f.dialogs.answerMessage(MessageAnswer::Ok); // "Create File?"
    runLoad(f.ctx);
    ASSERT_TRUE(share.mount());
    f.dialogs.shown.clear();
    f.dialogs.answerMessage(MessageAnswer::Ok); // "Create File?"
    runSave(f.ctx);
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].title, "Create File?");
    EXPECT_EQ(share.bytes("C.INI"), test::crlfLines(test::linesOf(f.view.shown)));
}

} // namespace
