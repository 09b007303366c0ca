// The host file layer: what the operator sees of host failures, real
// failures on a temporary tree, reading in blocks, and crash-safe writing.
// Name resolution: HostNamesTest.cpp.

#include "config/FileAccess.h"
#include "fileaccess/host/HostErrors.h"
#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/HostFiles.h"
#include "fileaccess/host/HostIo.h"
#include "fileaccess/host/HostNames.h"
#include "fileaccess/host/ResolvedPath.h"
#include "support/Printers.h"
#include "ProbeRunner.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace hitvane;
using hitvane::test::ScriptedDialogs;

namespace {

struct TempTree : ::testing::Test {
    QTemporaryDir tmp;
    HostFileSystem fs;

    QByteArray path(const QString &rel) const { return QFile::encodeName(tmp.filePath(rel)); }
    QString name(const QString &rel) const { return tmp.filePath(rel); }

    void write(const QString &rel, const QByteArray &bytes, mode_t mode = 0644)
    {
        QFile f(tmp.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(f.fileName()).constData(), mode), 0);
    }
    QByteArray read(const QString &rel) const
    {
        QFile f(tmp.filePath(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    QStringList entries(const QString &rel = ".") const
    {
        return QDir(tmp.filePath(rel)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                 | QDir::NoDotAndDotDot);
    }
    FileError open(const QString &rel, OpenMode mode)
    {
        std::unique_ptr<OpenFile> file;
        const FileError err = fs.open(name(rel), mode, file);
        EXPECT_EQ(err == FileError::None, file != nullptr);
        return err;
    }
};

// --- errors ---------------------------------------------------------------

// What the operator is told of a host failure: the translation of the host's
// failure (at the file, or on the way to it) followed by the error dialog.
TEST(HostFailures, ReachTheOperatorAsTheseMessages)
{
    const char *const badMode = "Can't open your file for that type of access.";
    struct Case {
        const char *what;
        int hostError;
        bool onTheWay; // finding the file's folder failed
        const char *message; // nullptr: no box
        MessageStyle style;
    };
    const Case cases[] = {
        {"permission denied", EACCES, false, badMode, MessageStyle::Exclamation},
        {"link refused or folder closed", EACCES, true, badMode, MessageStyle::Exclamation},
        {"read-only file system", EROFS, false, badMode, MessageStyle::Exclamation},
        {"disk full", ENOSPC, false, "The disk is full.", MessageStyle::Exclamation},
        {"no medium", ENOMEDIUM, false, "The disk is not ready.", MessageStyle::Exclamation},
        {"name too long", ENAMETOOLONG, false, "That filename is illegal.",
         MessageStyle::Exclamation},
        {"no device", ENXIO, false, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        // a network file system's server that went away, may come back: the
        // operator may retry
        {"stale handle", ESTALE, false, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {"stale handle on the way", ESTALE, true, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {"timed out", ETIMEDOUT, false, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {"connection reset", ECONNRESET, false, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {"connection aborted", ECONNABORTED, false, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {"not connected", ENOTCONN, true, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {"host down", EHOSTDOWN, false, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {"host unreachable", EHOSTUNREACH, false, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {"network down", ENETDOWN, false, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {"network unreachable", ENETUNREACH, false, "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {"missing file", ENOENT, false, nullptr, {}},
        {"missing folder", ENOENT, true, "That path doesn't exist.", MessageStyle::Exclamation},
        {"not a folder", ENOTDIR, true, "That path doesn't exist.", MessageStyle::Exclamation},
        {"too many links", ELOOP, true, "That path doesn't exist.", MessageStyle::Exclamation},
        // no failure that was not foreseen passes without a word
        {"unlisted", EOVERFLOW, false, badMode, MessageStyle::Exclamation},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs dialogs;
        const bool retry = c.style == MessageStyle::ExclamationRetryCancel;
        if (c.message)
            dialogs.answerMessage(retry ? MessageAnswer::Retry : MessageAnswer::Ok);
        const FileError error = c.onTheWay ? placeFailure(c.hostError) : fileErrorForErrno(c.hostError);
        const FileErrorResponse response = ReportFileError(dialogs, error);
        if (!c.message) {
            EXPECT_EQ(response, FileErrorResponse::NotHandled);
            EXPECT_TRUE(dialogs.shown.empty());
            continue;
        }
        EXPECT_EQ(response, retry ? FileErrorResponse::Retry : FileErrorResponse::GiveUp);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, c.message);
        EXPECT_EQ(dialogs.shown[0].style, c.style);
    }
}

TEST_F(TempTree, OpenFailuresOnARealTree)
{
    write("file.ini", "x");
    ASSERT_TRUE(QDir(tmp.path()).mkdir("folder"));
    struct Case {
        const char *name;
        OpenMode mode;
        FileError expected;
    };
    using E = FileError;
    const Case cases[] = {
        {"missing.ini", ModeRead, E::FileNotFound},
        {"nofolder/a.ini", ModeRead, E::PathNotFound},
        {"nofolder/a.ini", ModeWrite, E::PathNotFound},
        {"folder", ModeRead, E::BadFileMode},
        {"folder", ModeWrite, E::BadFileMode},
        {"file.ini/a.ini", ModeRead, E::PathNotFound},
        {"file.ini/a.ini", ModeWrite, E::PathNotFound},
        {"a/../../../../../../../../../../x.ini", ModeWrite, E::PathNotFound},
    };
    for (const Case &c : cases)
        EXPECT_EQ(open(c.name, c.mode), c.expected) << c.name << " mode " << int(c.mode);
    EXPECT_EQ(open(QString(300, QLatin1Char('n')), ModeWrite), FileError::BadFileName);
    // a NUL must not cut the name short to "file.ini"
    const QString withNul = QString("file.ini") + QChar(0) + "x";
    EXPECT_EQ(open(withNul, ModeRead), FileError::BadFileName);
    EXPECT_EQ(open(withNul, ModeWrite), FileError::BadFileName);
    bool exists = true;
    EXPECT_EQ(fs.exists(name(withNul), exists), FileError::BadFileName);
    EXPECT_FALSE(exists);
    EXPECT_EQ(entries(), QStringList({"file.ini", "folder"}));
}

// Out of descriptors, a folder that cannot be listed is no folder without
// the name: a name typed in another case than the file's fails both calls,
// never counts as missing (which would ask to create a file that is there).
TEST_F(TempTree, OutOfDescriptorsNoNameIsTakenForMissing)
{
    write("Hits.ini", "x");
    const QString typed = name("HITS.INI");
    // A first call while descriptors are left: UndefinedBehaviorSanitizer
    // checks the type of the file system at its first call, with a pipe of
    // its own, and without one would take it for no object at all.
    bool found = false;
    ASSERT_EQ(fs.exists(name("Hits.ini"), found), FileError::None);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    bool exists = true;
    const FileError existsError = fs.exists(typed, exists);
    std::unique_ptr<OpenFile> file;
    const FileError openError = fs.open(typed, ModeRead, file);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(existsError, FileError::TooManyFiles);
    EXPECT_FALSE(exists);
    EXPECT_EQ(openError, FileError::TooManyFiles);
    EXPECT_EQ(fs.exists(typed, exists), FileError::None);
    EXPECT_TRUE(exists);
}

TEST_F(TempTree, ExistenceCountsRegularFilesFollowingLinks)
{
    write("file.ini", "x");
    write(".hidden.ini", "x");
    ASSERT_TRUE(QDir(tmp.path()).mkdir("folder"));
    ASSERT_EQ(::symlink("file.ini", path("link.ini")), 0);
    ASSERT_EQ(::symlink("gone.ini", path("dangling.ini")), 0);
    ASSERT_EQ(::mkfifo(path("fifo").constData(), 0600), 0);
    const std::pair<const char *, bool> cases[] = {
        {"file.ini", true},      {".hidden.ini", true}, {"link.ini", true},
        {"dangling.ini", false}, {"folder", false},     {"fifo", false},
        {"missing.ini", false},  {"nofolder/x", false}, {"file.ini/x", false},
    };
    for (auto [rel, expected] : cases) {
        bool exists = !expected;
        EXPECT_EQ(fs.exists(name(rel), exists), FileError::None) << rel;
        EXPECT_EQ(exists, expected) << rel;
    }
}

// Links are followed as the kernel follows them, up to 40 in a row, on the
// way to the file's folder as at the file itself: one more is refused, as
// is a link that leads back to itself, whatever the kernel would do.
TEST_F(TempTree, AChainOfLinksOneLongerThanTheLimitIsRefused)
{
    constexpr int kLimit = 40;
    write("file.ini", "x");
    ASSERT_TRUE(QDir(tmp.path()).mkdir("folder"));
    write("folder/in.ini", "x");
    // chain(to, n): a chain of n links that ends at `to`; its first link.
    const auto chain = [&](const QString &prefix, const QByteArray &to, int n) {
        QByteArray next = to;
        for (int i = n; i >= 1; --i) {
            const QString link = prefix + QString::number(i);
            EXPECT_EQ(::symlink(next.constData(), path(link).constData()), 0);
            next = QFile::encodeName(link);
        }
        return QString::fromLocal8Bit(next);
    };
    ASSERT_EQ(::symlink("self", path("self").constData()), 0);
    struct Case {
        const char *what;
        QString name;
        int error; // 0: found
    };
    const Case cases[] = {
        {"to the file, as many as allowed", chain("f", "file.ini", kLimit), 0},
        {"to the file, one more", chain("g", "file.ini", kLimit + 1), ELOOP},
        {"to the folder, as many as allowed", chain("d", "folder", kLimit) + "/in.ini", 0},
        {"to the folder, one more", chain("e", "folder", kLimit + 1) + "/in.ini", ELOOP},
        {"to itself", "self", ELOOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResolvedPath place;
        CallControl control;
        EXPECT_EQ(resolvePath(path(c.name), place, control), c.error);
        if (c.error == 0) {
            EXPECT_TRUE(place.found);
            EXPECT_TRUE(S_ISREG(place.st.st_mode));
        }
        bool exists = c.error != 0;
        std::unique_ptr<OpenFile> file;
        EXPECT_EQ(fs.exists(name(c.name), exists) == FileError::None, c.error == 0);
        EXPECT_EQ(exists, c.error == 0);
        EXPECT_EQ(fs.open(name(c.name), ModeRead, file) == FileError::None, c.error == 0);
    }
}

TEST_F(TempTree, GuardedOpenOnExistingAndMissingFiles)
{
    struct Case {
        bool exists;
        OpenMode mode;
        std::optional<MessageAnswer> answer;
        const char *title;
        qint16 number;
        const char *after; // the file once the opened file is closed
    };
    // (a new file takes the name in upper case, as the create question shows it)
    const Case cases[] = {
        {true, ModeRead, std::nullopt, nullptr, 1, "old\r\n"},
        {false, ModeRead, MessageAnswer::Ok, "Create File?", 0, "(missing)"},
        {false, ModeRead, MessageAnswer::Cancel, "Create File?", 0, "(missing)"},
        {true, ModeWrite, MessageAnswer::Ok, "Replace File?", 1, "new\r\n"},
        {true, ModeWrite, MessageAnswer::Cancel, "Replace File?", 0, "old\r\n"},
        {false, ModeWrite, MessageAnswer::Ok, "Create File?", 1, "new\r\n"},
        {false, ModeWrite, MessageAnswer::Cancel, "Create File?", 0, "(missing)"},
    };
    for (const Case &c : cases) {
        QFile::remove(tmp.filePath("C.INI"));
        if (c.exists)
            write("C.INI", "old\r\n");
        ScriptedDialogs dialogs;
        FileTable files;
        if (c.answer)
            dialogs.answerMessage(*c.answer);
        const qint16 n = OpenFileGuarded(name("C.INI"), c.mode, dialogs, fs, files);
        EXPECT_EQ(n, c.number) << c.exists << int(c.mode) << int(c.answer.value_or(MessageAnswer(0)));
        EXPECT_EQ(dialogs.shown.size(), c.title ? 1u : 0u);
        if (c.title && !dialogs.shown.empty()) {
            EXPECT_EQ(dialogs.shown[0].title, c.title);
        }
        if (n != 0) {
            if (c.mode == ModeWrite) {
                EXPECT_EQ(files.write(n, "new\r\n"), FileError::None);
            }
            EXPECT_EQ(files.close(n), FileError::None);
        }
        EXPECT_EQ(read("C.INI"), c.after) << c.exists << int(c.mode) << int(c.answer.value_or(MessageAnswer(0)));
        EXPECT_EQ(entries().size(), c.after == QByteArray("(missing)") ? 0 : 1);
    }
}

// Without a data home drive C: leads nowhere: the file does not exist, and
// opening it is "That path doesn't exist.", whatever folders happen to be
// where a guess would have put the drive.
TEST(HostFileSystem, WithoutADataHomeDriveCIsAPathThatDoesNotExist)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    const bool hadHome = qEnvironmentVariableIsSet("HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    HostFileSystem fs;
    for (OpenMode mode : {ModeRead, ModeWrite}) {
        ScriptedDialogs dialogs;
        FileTable files;
        dialogs.answerMessage(MessageAnswer::Ok); // create it
        dialogs.answerMessage(MessageAnswer::Ok); // acknowledge
        EXPECT_EQ(OpenFileGuarded("C:\\WINDOWS\\COUNTER.INI", mode, dialogs, fs, files), 0);
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[0].title, "Create File?");
        EXPECT_EQ(dialogs.shown[1].text, "That path doesn't exist.");
    }
    EXPECT_EQ(fs.hostPath("C:\\WINDOWS\\COUNTER.INI"), "");
    EXPECT_EQ(fs.hostPath("Z:\\ETC"), "/etc");
    if (hadHome)
        qputenv("HOME", home);
    if (hadXdg)
        qputenv("XDG_DATA_HOME", xdg);
}

// A file directly under the root: its folder is "/" itself, which is found,
// listed and written in as any other (the name typed on drive Z:, the root).
TEST(HostFileSystem, AFileDirectlyUnderTheRootIsFoundAndSaved)
{
    HostFileSystem fs;
    const QString typed = QStringLiteral("Z:\\HITVANE-TEST-%1.INI").arg(::getpid());
    const QByteArray path = "/HITVANE-TEST-" + QByteArray::number(::getpid()) + ".INI";
    EXPECT_EQ(fs.hostPath(typed), path);
    bool exists = true;
    EXPECT_EQ(fs.exists(typed, exists), FileError::None);
    EXPECT_FALSE(exists);
    std::unique_ptr<OpenFile> in;
    EXPECT_EQ(fs.open(typed, ModeRead, in), FileError::FileNotFound);
    if (::access("/", W_OK) != 0)
        GTEST_SKIP() << "writing in / needs root";

    struct Removed {
        QByteArray path;
        ~Removed() { ::unlink(path.constData()); }
    } removed{path};
    // Its own name only (its temporary files carry it too): another run's
    // file may be in / beside it.
    const QString own = QFile::decodeName(path.mid(1));
    const auto inRoot = [own] { return QDir("/").entryList(QDir::Files | QDir::Hidden).filter(own); };
    for (const char *bytes : {"first\r\n", "second\r\n"}) {
        SCOPED_TRACE(bytes);
        std::unique_ptr<OpenFile> out;
        ASSERT_EQ(fs.open(typed, ModeWrite, out), FileError::None);
        EXPECT_EQ(out->write(bytes), FileError::None);
        EXPECT_EQ(out->close(), FileError::None);
        EXPECT_EQ(fs.exists(typed, exists), FileError::None);
        EXPECT_TRUE(exists);
        ASSERT_EQ(fs.open(typed, ModeRead, in), FileError::None);
        QByteArray back;
        EXPECT_EQ(in->read(back, 100), FileError::None);
        EXPECT_EQ(back, bytes);
        EXPECT_EQ(in->close(), FileError::None);
        EXPECT_EQ(inRoot(), QStringList{QFile::decodeName(path.mid(1))}) << "a temporary file left";
    }
}

// A SAVE still writing its temporary file is no writer that went away: a
// second SAVE of the same file in the same program (whose start removes what
// dead writers left) leaves it, and the first then takes its place.
TEST_F(TempTree, ASecondSaveLeavesTheTemporaryFileOfOneThatRuns)
{
    write("c.ini", "old\r\n");
    std::unique_ptr<OpenFile> first;
    ASSERT_EQ(fs.open(name("c.ini"), ModeWrite, first), FileError::None);
    EXPECT_EQ(first->write(QByteArray("first\r\n").repeated(20000)), FileError::None);
    const QStringList beforeSecond = entries();
    {
        std::unique_ptr<OpenFile> second;
        fs.open(name("c.ini"), ModeWrite, second); // whatever it says, then abandoned
    }
    EXPECT_TRUE(entries() == beforeSecond) << entries().join(' ').toStdString();
    EXPECT_EQ(first->close(), FileError::None);
    EXPECT_EQ(read("c.ini"), QByteArray("first\r\n").repeated(20000));
    EXPECT_EQ(entries(), QStringList{"c.ini"});
}

// The installed program keeps names without a folder out of its working
// directory until it has a folder of the user's own for them: such a name
// is a path that does not exist, and nothing is made in the working
// directory. The other names are found as ever.
TEST_F(TempTree, NamesWithoutAFolderKeptOutAreAPathThatDoesNotExist)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    write("HERE.INI", "[Server]\r\n");
    keepNamesWithoutAFolderOut(true);
    for (OpenMode mode : {ModeRead, ModeWrite}) {
        for (const char *typed : {"NEW.INI", "HERE.INI"}) {
            ScriptedDialogs dialogs;
            FileTable files;
            dialogs.answerMessage(MessageAnswer::Ok); // create it
            dialogs.answerMessage(MessageAnswer::Ok); // acknowledge
            EXPECT_EQ(OpenFileGuarded(typed, mode, dialogs, fs, files), 0) << typed;
            ASSERT_EQ(dialogs.shown.size(), 2u) << typed;
            EXPECT_EQ(dialogs.shown[0].title, "Create File?");
            EXPECT_EQ(dialogs.shown[1].text, "That path doesn't exist.");
        }
    }
    EXPECT_EQ(fs.hostPath("NEW.INI"), "");
    EXPECT_EQ(fs.hostPath(name("HERE.INI")), path("HERE.INI"));
    EXPECT_EQ(entries(), QStringList{"HERE.INI"});

    keepNamesWithoutAFolderOut(false);
    EXPECT_EQ(fs.hostPath("HERE.INI"), QFile::encodeName(QDir::current().filePath("HERE.INI")));
    ASSERT_TRUE(QDir::setCurrent(previous));
}

// A path just short of the longest the host takes: the temporary file's
// longer name is no matter, as it is made relative to the folder.
TEST_F(TempTree, APathNearTheLongestIsSavedAndReplaced)
{
    // A file name of 20 bytes, whose temporary file's name is longer, in a
    // folder whose path takes the rest: the whole path is PATH_MAX - 1
    // bytes, the most a path may have.
    const qsizetype nameLength = 20;
    const qsizetype folderLength = PATH_MAX - 1 - 1 - nameLength;
    QByteArray folder = QFile::encodeName(tmp.path());
    while (folder.size() < folderLength) {
        const qsizetype left = folderLength - folder.size();
        folder += '/' + QByteArray(left > 300 ? 200 : left - 1, 'd');
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0) << std::strerror(errno);
    }
    const QByteArray file = folder + '/' + QByteArray(nameLength, 'F');
    ASSERT_EQ(file.size(), PATH_MAX - 1);
    for (const char *bytes : {"first\r\n", "second\r\n"}) {
        std::unique_ptr<OpenFile> out;
        ASSERT_EQ(fs.open(QFile::decodeName(file), ModeWrite, out), FileError::None) << bytes;
        EXPECT_EQ(out->write(bytes), FileError::None);
        EXPECT_EQ(out->close(), FileError::None);
        std::unique_ptr<OpenFile> in;
        ASSERT_EQ(fs.open(QFile::decodeName(file), ModeRead, in), FileError::None);
        QByteArray back;
        EXPECT_EQ(in->read(back, 100), FileError::None);
        EXPECT_EQ(back, bytes);
        EXPECT_EQ(QDir(QFile::decodeName(folder)).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

// A path longer than the host takes (ENAMETOOLONG) is an illegal name, in
// every call alike, both for reading and for writing: the operator is told
// so at once, and is never asked to create a file that could not be made.
TEST_F(TempTree, APathLongerThanTheHostTakesIsAnIllegalName)
{
    // Folders made one below the other, each by its own short name, until
    // their path is longer than PATH_MAX.
    // Taken down again the same way, deepest first: the temporary folder's
    // own removal goes by whole paths.
    const QByteArray part(200, 'd');
    QByteArray folder = QFile::encodeName(tmp.path());
    std::vector<int> levels{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const auto takeDown = qScopeGuard([&levels, &part] {
        for (size_t i = levels.size(); i-- > 0;) {
            if (i + 1 < levels.size())
                ::unlinkat(levels[i], part.constData(), AT_REMOVEDIR);
            ::close(levels[i]);
        }
    });
    ASSERT_GE(levels.back(), 0);
    while (folder.size() < PATH_MAX) {
        ASSERT_EQ(::mkdirat(levels.back(), part.constData(), 0755), 0) << std::strerror(errno);
        levels.push_back(::openat(levels.back(), part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(levels.back(), 0);
        folder += '/' + part;
    }
    const QString file = QFile::decodeName(folder + "/COUNTER.INI");

    bool exists = true;
    EXPECT_EQ(fs.exists(file, exists), FileError::BadFileName);
    FileIdentity identity;
    EXPECT_EQ(fs.identify(file, 0, identity), FileError::BadFileName);
    for (const OpenMode mode : {ModeWrite, ModeRead}) {
        SCOPED_TRACE(mode == ModeWrite ? "write" : "read");
        std::unique_ptr<OpenFile> out;
        EXPECT_EQ(fs.open(file, mode, out), FileError::BadFileName);
        ScriptedDialogs dialogs;
        FileTable files;
        dialogs.answerMessage(MessageAnswer::Ok);
        EXPECT_EQ(OpenFileGuarded(file, mode, dialogs, fs, files), 0);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, "That filename is illegal.");
        EXPECT_EQ(dialogs.shown[0].title, "File Error");
    }
}

TEST_F(TempTree, ADotFileIsReplacedOnlyAfterTheQuestion)
{
    write(".counter.ini", "old\r\n");
    ScriptedDialogs dialogs;
    FileTable files;
    dialogs.answerMessage(MessageAnswer::Cancel);
    EXPECT_EQ(OpenFileGuarded(name(".counter.ini"), ModeWrite, dialogs, fs, files), 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Replace File?");
    EXPECT_EQ(read(".counter.ini"), "old\r\n");
}

// --- reading --------------------------------------------------------------

// Reads to the end; every read hands back 1 to maxBytes bytes, and the end
// nothing.
QByteArray readAll(OpenFile &file, qsizetype maxBytes)
{
    QByteArray all, bytes;
    FileError err;
    while ((err = file.read(bytes, maxBytes)) == FileError::None) {
        EXPECT_GE(bytes.size(), 1);
        EXPECT_LE(bytes.size(), maxBytes);
        all += bytes;
    }
    EXPECT_EQ(err, FileError::PastEnd);
    EXPECT_TRUE(bytes.isEmpty());
    return all;
}

// The bytes come back as they are, line ends, NULs and all, however the
// reads and the blocks underneath cut them.
TEST_F(TempTree, ReadingHandsBackTheBytesAsTheyAre)
{
    const qsizetype block = kHostBlockSize;
    const QByteArray cases[] = {
        "",
        "a\r\nb\nc\rd",
        "a\n\rb\r\r\nc\r\n",
        QByteArray("a\0b\xff\r\n", 6),
        // a CR LF across the boundary of a read block, and more than two blocks
        QByteArray(block - 1, 'a') + "\r\nb",
        QByteArray(2 * block + 5, 'z'),
    };
    for (const QByteArray &bytes : cases) {
        write("in.txt", bytes);
        for (qsizetype maxBytes : {qsizetype(1), qsizetype(3), block, qsizetype(1) << 20}) {
            std::unique_ptr<OpenFile> file;
            ASSERT_EQ(fs.open(name("in.txt"), ModeRead, file), FileError::None);
            EXPECT_EQ(readAll(*file, maxBytes), bytes)
                << bytes.left(40).toStdString() << " by " << maxBytes;
            EXPECT_EQ(file->close(), FileError::None);
        }
    }
}

TEST_F(TempTree, AHugeFileIsReadInBoundedPieces)
{
    // 1 GiB of zero bytes, stored sparse: reading two pieces must neither
    // read the whole file nor hold it.
    const int fd = ::open(path("huge.bin").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, qint64(1) << 30), 0);
    ::close(fd);

    FileTable files;
    ScriptedDialogs dialogs;
    const qint16 n = OpenFileGuarded(name("huge.bin"), ModeRead, dialogs, fs, files);
    ASSERT_EQ(n, 1);
    QByteArray bytes;
    EXPECT_EQ(files.read(n, bytes, 1000), FileError::None);
    EXPECT_EQ(bytes, QByteArray(1000, '\0'));
    EXPECT_EQ(files.read(n, bytes, qsizetype(1) << 20), FileError::None);
    EXPECT_GE(bytes.size(), 1);
    EXPECT_LE(bytes.size(), kHostBlockSize);
    EXPECT_EQ(bytes, QByteArray(bytes.size(), '\0'));
    EXPECT_EQ(files.close(n), FileError::None);
}

// A long transfer asks the system for at most a mebibyte at a time and
// tells its progress after each piece, so that the file threads' stall
// clock hears of a long read or write on a slow share while it goes on. A
// call given up stops before its next piece, unless it claimed its effect.
TEST_F(TempTree, ALongTransferGoesInPiecesAndStopsOnceGivenUp)
{
    const qsizetype size = 3 * 1024 * 1024 + 1; // four pieces
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);
    enum class Given { No, Up, UpAfterItsClaim };
    struct Op {
        const char *what;
        bool reads;
        std::function<FileError(int fd, CallControl &, QByteArray &read)> run;
    };
    const Op ops[] = {
        {"writeAll", false, [&](int fd, CallControl &c, QByteArray &) { return writeAll(fd, bytes, c); }},
        {"writeAt", false, [&](int fd, CallControl &c, QByteArray &) { return writeAt(fd, 0, bytes, c); }},
        {"readAt", true, [&](int fd, CallControl &c, QByteArray &read) { return readAt(fd, 0, size, read, c); }},
    };
    for (const Op &op : ops) {
        for (Given given : {Given::No, Given::Up, Given::UpAfterItsClaim}) {
            SCOPED_TRACE(std::string(op.what) + " given up: " + std::to_string(int(given)));
            write("t.bin", op.reads ? bytes : QByteArray());
            const int fd = ::open(path("t.bin").constData(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const auto closeFd = qScopeGuard([fd] { ::close(fd); });
            CallControl control;
            if (given == Given::UpAfterItsClaim)
                ASSERT_TRUE(control.claim());
            if (given != Given::No)
                control.end();
            QByteArray read;
            const FileError err = op.run(fd, control, read);
            if (given == Given::Up) {
                EXPECT_EQ(err, FileError::Abandoned);
                EXPECT_EQ(control.progress(), 0u);
                EXPECT_TRUE(read.isEmpty());
                if (!op.reads)
                    EXPECT_EQ(this->read("t.bin"), QByteArray());
                continue;
            }
            EXPECT_EQ(err, FileError::None);
            EXPECT_GE(control.progress(), 4u) << "a piece larger than a mebibyte was asked for";
            EXPECT_EQ(op.reads ? read : this->read("t.bin"), bytes);
        }
    }
}

// --- writing --------------------------------------------------------------

TEST_F(TempTree, WritingReplacesTheFileOnlyAtClose)
{
    write("c.ini", "old\r\n", 0640);
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs.open(name("c.ini"), ModeWrite, file), FileError::None);
    EXPECT_EQ(file->write("new\r\n"), FileError::None);
    EXPECT_EQ(read("c.ini"), "old\r\n");
    EXPECT_EQ(entries().size(), 2); // the file and its replacement
    EXPECT_EQ(file->close(), FileError::None);
    EXPECT_EQ(read("c.ini"), "new\r\n");
    EXPECT_EQ(entries(), QStringList{"c.ini"});
    struct stat st;
    ASSERT_EQ(::stat(path("c.ini").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(TempTree, AnAbandonedWriteLeavesTheOldFile)
{
    write("c.ini", "old\r\n");
    {
        std::unique_ptr<OpenFile> file;
        ASSERT_EQ(fs.open(name("c.ini"), ModeWrite, file), FileError::None);
        EXPECT_EQ(file->write("new\r\n"), FileError::None);
    }
    EXPECT_EQ(read("c.ini"), "old\r\n");
    EXPECT_EQ(entries(), QStringList{"c.ini"});
}

TEST_F(TempTree, ANewFileGetsTheUsualPermissions)
{
    const mode_t mask = ::umask(027);
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs.open(name("NEW.INI"), ModeWrite, file), FileError::None);
    ::umask(mask);
    EXPECT_EQ(read("NEW.INI"), "(missing)");
    EXPECT_EQ(file->close(), FileError::None);
    EXPECT_EQ(read("NEW.INI"), "");
    struct stat st;
    ASSERT_EQ(::stat(path("NEW.INI").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(TempTree, WritingThroughALinkReplacesItsTarget)
{
    ASSERT_TRUE(QDir(tmp.path()).mkdir("real"));
    write("real/target.ini", "old\r\n", 0604);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path("real/target.ini").constData(), 65534, 65534), 0);
    }
    ASSERT_EQ(::symlink("real/target.ini", path("link.ini")), 0);

    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs.open(name("link.ini"), ModeWrite, file), FileError::None);
    EXPECT_EQ(file->write("new\r\n"), FileError::None);
    EXPECT_EQ(file->close(), FileError::None);

    struct stat st;
    ASSERT_EQ(::lstat(path("link.ini").constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read("real/target.ini"), "new\r\n");
    ASSERT_EQ(::stat(path("real/target.ini").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(entries("real"), QStringList{"target.ini"});

    // a dangling link: its target is created
    ASSERT_EQ(::symlink("real/fresh.ini", path("fresh-link.ini")), 0);
    ASSERT_EQ(fs.open(name("fresh-link.ini"), ModeWrite, file), FileError::None);
    EXPECT_EQ(file->close(), FileError::None);
    EXPECT_EQ(read("real/fresh.ini"), "");
    ASSERT_EQ(::lstat(path("fresh-link.ini").constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(HostFileSystem, WritesDevicesDirectlyAndNeverReplacesThem)
{
    struct stat before;
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "no /dev/full here";
    // What a write of /dev/full could leave there (the device's name, or a
    // temporary file by it): other entries of /dev come and go with the rest
    // of the machine.
    const auto inDev = [] {
        return QDir("/dev").entryList(QDir::AllEntries | QDir::Hidden | QDir::System).filter("full");
    };
    const QStringList devBefore = inDev();

    HostFileSystem fs;
    ScriptedDialogs dialogs;
    FileTable files;
    dialogs.answerMessage(MessageAnswer::Ok); // not a regular file, so: create it?
    const qint16 n = OpenFileGuarded("Z:\\DEV\\FULL", ModeWrite, dialogs, fs, files);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Create File?");
    EXPECT_EQ(files.write(n, "[Server]\r\n"), FileError::None); // buffered
    EXPECT_EQ(files.close(n), FileError::DeviceIo);
    EXPECT_FALSE(files.inUse(n));

    struct stat after;
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(inDev(), devBefore);
}

// /proc takes no new files: the temporary file fails with ENOENT (as root;
// as another user the file itself is not writable). Either way the operator
// is told, and nothing is written.
TEST(HostFileSystem, AFolderThatTakesNoNewFilesIsBadFileMode)
{
    QFile version("/proc/version");
    if (!version.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /proc/version here";
    const QByteArray before = version.readAll();
    HostFileSystem fs;
    ScriptedDialogs dialogs;
    FileTable files;
    dialogs.answerMessage(MessageAnswer::Ok); // replace
    dialogs.answerMessage(MessageAnswer::Ok); // acknowledge
    EXPECT_EQ(OpenFileGuarded("Z:\\PROC\\VERSION", ModeWrite, dialogs, fs, files), 0);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].text, "Can't open your file for that type of access.");
    version.close();
    ASSERT_TRUE(version.open(QIODevice::ReadOnly));
    EXPECT_EQ(version.readAll(), before);
}

// The links of /proc name an open file, not a path: the kernel follows them,
// so /dev/stdin or /proc/self/fd/N reads the pipe they stand for.
TEST(HostFileSystem, ALinkOfProcReadsTheFileItStandsFor)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::write(ends[1], "hi\r\n", 4), 4);
    ::close(ends[1]);
    HostFileSystem fs;
    const QString name = "/proc/self/fd/" + QString::number(ends[0]);
    bool exists = true;
    EXPECT_EQ(fs.exists(name, exists), FileError::None);
    EXPECT_FALSE(exists); // a pipe, no regular file
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs.open(name, ModeRead, file), FileError::None);
    QByteArray bytes;
    EXPECT_EQ(file->read(bytes, 100), FileError::None);
    EXPECT_EQ(bytes, "hi\r\n");
    EXPECT_EQ(file->close(), FileError::None);
    ::close(ends[0]);
}

TEST_F(TempTree, AFifoWithoutAReaderIsAnUnavailableDevice)
{
    ASSERT_EQ(::mkfifo(path("fifo").constData(), 0600), 0);
    EXPECT_EQ(open("fifo", ModeWrite), FileError::DeviceUnavailable);
    struct stat st;
    ASSERT_EQ(::lstat(path("fifo").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(), QStringList{"fifo"});
}

// --- identity ---------------------------------------------------------------

// What a read or a write reports at close, against what identify() then finds
// at the name: the same, until another program changes the file.
struct Identity : TempTree {
    // Reads the first n bytes (all for -1) and closes: what was read.
    FileIdentity readSome(const QString &rel, qsizetype n = -1)
    {
        std::unique_ptr<OpenFile> file;
        EXPECT_EQ(fs.open(name(rel), ModeRead, file), FileError::None);
        QByteArray bytes;
        for (qsizetype got = 0; n < 0 || got < n; got += bytes.size()) {
            if (file->read(bytes, n < 0 ? 1000 : n - got) != FileError::None)
                break;
        }
        FileIdentity id;
        EXPECT_EQ(file->close(id), FileError::None);
        return id;
    }
    FileIdentity now(const QString &rel, qint64 hashBytes)
    {
        FileIdentity id;
        EXPECT_EQ(fs.identify(name(rel), hashBytes, id), FileError::None);
        return id;
    }
    // Sets the modification time back to what it was, as a program that
    // rewrites the file within one tick of the clock leaves it.
    void keepTime(const QString &rel, const struct stat &before)
    {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path(rel).constData(), times, 0), 0);
    }
};

TEST_F(Identity, AChangeSinceTheReadShows)
{
    const QByteArray counts = "[Secure]\r\nCounter1=0041 01/31/03 00:15:00\r\n";
    struct Case {
        const char *what;
        std::function<void(Identity &)> change;
    };
    const Case cases[] = {
        // Only the hash tells: same size, same time, same inode.
        {"one digit counted on in place, within the same tick",
         [&](Identity &t) {
             struct stat st;
             ASSERT_EQ(::stat(t.path("c.ini").constData(), &st), 0);
             QByteArray next = counts;
             t.write("c.ini", next.replace("0041", "0042"));
             t.keepTime("c.ini", st);
         }},
        {"a line added", [&](Identity &t) { t.write("c.ini", counts + "more\r\n"); }},
        {"replaced by another file of the same bytes",
         [&](Identity &t) {
             t.write("other.ini", counts);
             ASSERT_EQ(::rename(t.path("other.ini").constData(), t.path("c.ini").constData()), 0);
         }},
        {"a link put in its place, to a copy",
         [&](Identity &t) {
             t.write("copy.ini", counts);
             ASSERT_EQ(::unlink(t.path("c.ini").constData()), 0);
             ASSERT_EQ(::symlink("copy.ini", t.path("c.ini").constData()), 0);
         }},
        {"removed", [&](Identity &t) { ASSERT_EQ(::unlink(t.path("c.ini").constData()), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &f : entries())
            ASSERT_TRUE(QFile::remove(tmp.filePath(f)));
        write("c.ini", counts);
        // Unchanged, read wholly or in part: only what was handed out is hashed.
        for (qsizetype n : {qsizetype(-1), qsizetype(12)}) {
            const FileIdentity read = readSome("c.ini", n);
            EXPECT_EQ(read.hashedBytes, n < 0 ? counts.size() : n);
            EXPECT_EQ(now("c.ini", read.hashedBytes), read);
        }
        const FileIdentity read = readSome("c.ini");
        c.change(*this);
        EXPECT_NE(now("c.ini", read.hashedBytes), read);
    }
}

TEST_F(Identity, WhatIsWrittenIsWhatIsFound)
{
    write("c.ini", "old\r\n");
    for (const char *rel : {"c.ini", "new.ini"}) {
        std::unique_ptr<OpenFile> file;
        ASSERT_EQ(fs.open(name(rel), ModeWrite, file), FileError::None);
        const QByteArray block(100 * 1024, 'x'); // more than one block goes out
        EXPECT_EQ(file->write(block), FileError::None);
        EXPECT_EQ(file->write("\r\n"), FileError::None);
        FileIdentity written;
        EXPECT_EQ(file->close(written), FileError::None);
        EXPECT_TRUE(written.regular);
        EXPECT_EQ(written.hashedBytes, block.size() + 2);
        EXPECT_EQ(now(rel, written.hashedBytes), written) << rel;
        // and a later read of it reports the same
        EXPECT_EQ(readSome(rel), written) << rel;
    }
}

// Devices and FIFOs are known by device and inode, and never read to be
// identified: the bytes waiting in a FIFO stay for its reader.
TEST_F(Identity, DevicesAndFifosAreNeverRead)
{
    ASSERT_EQ(::mkfifo(path("fifo").constData(), 0600), 0);
    const int end = ::open(path("fifo").constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(end, 0);
    ASSERT_EQ(::write(end, "data", 4), 4);
    const FileIdentity fifo = now("fifo", 1 << 20);
    EXPECT_TRUE(fifo.exists);
    EXPECT_FALSE(fifo.regular);
    EXPECT_EQ(fifo.hashedBytes, FileIdentity::kNotHashed);
    char back[8] = {};
    EXPECT_EQ(::read(end, back, sizeof back), 4);
    EXPECT_STREQ(back, "data");
    ASSERT_EQ(::write(end, "more", 4), 4);
    EXPECT_EQ(now("fifo", 1 << 20), fifo) << "other bytes in a FIFO are no other FIFO";
    ::close(end);

    FileIdentity null;
    ASSERT_EQ(fs.identify("/dev/null", 1 << 20, null), FileError::None);
    EXPECT_FALSE(null.regular);
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(fs.open("/dev/null", ModeRead, file), FileError::None);
    QByteArray bytes;
    EXPECT_EQ(file->read(bytes, 10), FileError::PastEnd);
    FileIdentity read;
    EXPECT_EQ(file->close(read), FileError::None);
    EXPECT_EQ(read, null);
    ASSERT_EQ(fs.open("/dev/null", ModeWrite, file), FileError::None);
    FileIdentity written;
    EXPECT_EQ(file->close(written), FileError::None);
    EXPECT_EQ(written, null);
}

TEST_F(Identity, NothingThereIsNoFailure)
{
    write("file.ini", "x");
    for (const char *rel : {"missing.ini", "file.ini/a.ini", "nofolder/a.ini"}) {
        const FileIdentity id = now(rel, 100);
        EXPECT_FALSE(id.exists) << rel;
        EXPECT_EQ(id, FileIdentity{}) << rel;
    }
    FileIdentity id;
    EXPECT_EQ(fs.identify(name(QString("file.ini") + QChar(0) + "x"), 100, id),
              FileError::BadFileName);
    EXPECT_EQ(now("file.ini", FileIdentity::kNotHashed).hashedBytes, FileIdentity::kNotHashed);
}

// A call given up while it hashes the file tells so: it never passes for
// the identity of a file that has no hash.
TEST_F(Identity, AHashGivenUpIsNoIdentity)
{
    write("c.ini", "[Server]\r\n");
    CallControl givenUp;
    ASSERT_TRUE(givenUp.cancel());
    FileIdentity id;
    EXPECT_EQ(fs.identify(name("c.ini"), 10, id, givenUp), FileError::Abandoned);
}

// --- as another user, or with limits: through a small probe program -------

struct Probe : TempTree {
    // Runs the probe; as root it runs as nobody (unless told to stay), so
    // that permissions apply. fileSizeLimit > 0 caps the size of any file the
    // probe writes.
    QString run(const QStringList &args, rlim_t fileSizeLimit = 0, bool asNobody = true)
    {
        return test::runProbe(args, asNobody, fileSizeLimit);
    }
    void SetUp() override
    {
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0777), 0);
    }
    void TearDown() override
    {
        // let the temporary tree be removed when we are not root
        for (const QString &d : QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            ::chmod(path(d).constData(), 0755);
    }
    void mkdir(const QString &rel, mode_t mode)
    {
        ASSERT_TRUE(QDir(tmp.path()).mkdir(rel));
        ASSERT_EQ(::chmod(path(rel).constData(), mode), 0);
    }
};

TEST_F(Probe, PermissionDeniedIsBadFileMode)
{
    write("readonly.ini", "old\r\n", 0444);
    write("secret.ini", "old\r\n", 0000);
    mkdir("closed", 0555);
    EXPECT_EQ(run({"write", name("readonly.ini"), "new"}), "open 54");
    EXPECT_EQ(run({"read", name("secret.ini")}), "open 54");
    // a file that may not be read is there all the same, without a hash
    EXPECT_EQ(run({"identify", name("secret.ini")}), "identify 0|exists 1 regular 1 hashed -1");
    EXPECT_EQ(run({"write", name("closed/new.ini"), "new"}), "open 54");
    EXPECT_EQ(read("readonly.ini"), "old\r\n");
    EXPECT_EQ(entries(), QStringList({"closed", "readonly.ini", "secret.ini"}));
    EXPECT_EQ(entries("closed"), QStringList());
}

TEST_F(Probe, AFolderThatRefusesTheReplacementGetsTheFileWrittenInPlace)
{
    mkdir("closed", 0777);
    write("closed/c.ini", "old old old\r\n", 0666);
    // in place the old bytes are read back to be kept: a file that may be
    // written but not read is refused
    write("closed/writeonly.ini", "old\r\n", 0222);
    ASSERT_EQ(::chmod(path("closed").constData(), 0555), 0);
    EXPECT_EQ(run({"written", name("closed/c.ini"), "new"}), "open 0|write 0|close 0|same");
    EXPECT_EQ(read("closed/c.ini"), "new\r\n");
    EXPECT_EQ(run({"write", name("closed/writeonly.ini"), "new"}), "open 54");
    EXPECT_EQ(read("closed/writeonly.ini"), "old\r\n");
    EXPECT_EQ(entries("closed"), QStringList({"c.ini", "writeonly.ini"}));
}

// The 23 lines of a counter file, and longer ones for the same file: more
// than the one page or block the old file takes.
QByteArray counterFile()
{
    QByteArray out;
    for (int i = 0; i < 23; ++i)
        out += "Counter" + QByteArray::number(i) + "=0000 01/31/03 00:15:00\r\n";
    return out;
}

QStringList longerLines()
{
    QStringList lines;
    for (int i = 0; i < 23; ++i)
        lines << QString(300, QLatin1Char('a' + i % 26));
    return lines;
}

// What the probe prints for a write of these lines that fails or not at close.
QString probeOutput(const QStringList &lines, int closeError)
{
    return "open 0|" + QStringList(lines.size(), "write 0").join('|') + "|close "
        + QString::number(closeError);
}

// A write in place that fails after it has begun to overwrite the file (here
// at the file size limit) puts the old bytes and the old length back.
TEST_F(Probe, AnInPlaceWriteThatFailsMidwayLeavesTheOldBytes)
{
    mkdir("closed", 0777);
    const QByteArray old = counterFile();
    write("closed/c.ini", old, 0666);
    ASSERT_EQ(::chmod(path("closed").constData(), 0555), 0);
    const QStringList lines = longerLines();
    EXPECT_EQ(run(QStringList{"write", name("closed/c.ini")} + lines, 1024), probeOutput(lines, 57));
    EXPECT_EQ(read("closed/c.ini"), old);
    EXPECT_EQ(entries("closed"), QStringList{"c.ini"});
}

// A folder that may be entered but not listed: a name typed exactly, or in
// upper case, is found; another spelling cannot be matched without listing.
TEST_F(Probe, AFolderThatCannotBeListedServesTheNamesTypedExactly)
{
    mkdir("closed", 0777);
    write("closed/Counter.ini", "mixed\r\n", 0666);
    write("closed/HITS.INI", "upper\r\n", 0666);
    ASSERT_EQ(::chmod(path("closed").constData(), 0311), 0);
    EXPECT_EQ(run({"read", name("closed/Counter.ini")}), "open 0|line mixed|close 0");
    EXPECT_EQ(run({"read", name("closed/hits.ini")}), "open 0|line upper|close 0");
    EXPECT_EQ(run({"read", name("closed/counter.ini")}), "open 53");
    EXPECT_EQ(run({"exists", name("closed/Counter.ini")}), "exists 0 1");
    EXPECT_EQ(run({"write", name("closed/Counter.ini"), "new"}), "open 0|write 0|close 0");
    ASSERT_EQ(::chmod(path("closed").constData(), 0755), 0);
    EXPECT_EQ(read("closed/Counter.ini"), "new\r\n");
    EXPECT_EQ(entries("closed"), QStringList({"Counter.ini", "HITS.INI"}));
}

TEST_F(Probe, AnotherUsersFileInAStickyFolderIsWrittenInPlace)
{
    mkdir("shared", 01777);
    write("shared/c.ini", "old old old\r\n", 0666);
    EXPECT_EQ(run({"write", name("shared/c.ini"), "new"}), "open 0|write 0|close 0");
    EXPECT_EQ(read("shared/c.ini"), "new\r\n");
    EXPECT_EQ(entries("shared"), QStringList{"c.ini"});
}

TEST_F(Probe, AFailedWriteLeavesTheOldFileWhole)
{
    const QByteArray old = "[Server]\r\nCounter1=0000\r\n";
    write("c.ini", old);
    const QString line(200, QLatin1Char('x'));
    EXPECT_EQ(run({"write", name("c.ini"), line, line}, 100, false), "open 0|write 0|write 0|close 57");
    EXPECT_EQ(read("c.ini"), old);
    EXPECT_EQ(entries(), QStringList{"c.ini"});
}

// A disk of its own, 64 KiB of memory, that the test can fill. Mounting it
// needs root: without root it is skipped, except on CI, which runs as root.
struct SmallDisk : Probe {
    bool mounted = false;

    void SetUp() override
    {
        Probe::SetUp();
        if (::geteuid() != 0) {
            if (qgetenv("CI") == "true")
                FAIL() << "CI runs as root: the small disk cannot be mounted";
            GTEST_SKIP() << "mounting a small disk needs root";
        }
        mkdir("disk", 0777);
        ASSERT_EQ(::mount("tmpfs", path("disk").constData(), "tmpfs", 0, "size=64k,mode=0777"), 0)
            << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted)
            ::umount2(path("disk").constData(), MNT_DETACH);
        Probe::TearDown();
    }
    // Fills the disk to the last byte.
    void fill(const QString &rel)
    {
        const int fd = ::open(path(rel).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray block(512, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        while (::write(fd, "f", 1) > 0) {
        }
        ::close(fd);
    }
};

// As an ordinary user, a file in a folder the user cannot write, on a full
// disk: a longer SAVE fails before it changes a byte, and goes through in
// place once there is room.
TEST_F(SmallDisk, AnInPlaceWriteOnAFullDiskKeepsTheOldFile)
{
    mkdir("disk/closed", 0777);
    const QByteArray old = counterFile();
    write("disk/closed/c.ini", old, 0666);
    ASSERT_EQ(::chmod(path("disk/closed").constData(), 0555), 0);
    fill("disk/filler");
    const QStringList lines = longerLines();
    const QStringList args = QStringList{"write", name("disk/closed/c.ini")} + lines;
    EXPECT_EQ(run(args), probeOutput(lines, 57));
    EXPECT_EQ(read("disk/closed/c.ini"), old);

    ASSERT_TRUE(QFile::remove(name("disk/filler")));
    EXPECT_EQ(run(args), probeOutput(lines, 0));
    EXPECT_EQ(read("disk/closed/c.ini"), (lines.join("\r\n") + "\r\n").toUtf8());
    EXPECT_EQ(entries("disk/closed"), QStringList{"c.ini"});
}

// The start time /proc tells of a process, as the names of temporary files
// carry it.
QString startOf(pid_t pid)
{
    QFile f("/proc/" + QString::number(pid) + "/stat");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    return QString::fromLatin1(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19));
}

// A writer killed in the middle leaves its temporary file; the next SAVE of
// that file removes it, and the files of dead writers of this user that the
// stamp in their names proves dead (also one whose process id now belongs
// to another process), and nothing else: not a file of another name, not a
// temporary file of another file, not one of a writer that still runs, not
// another user's, not a name that proves nothing.
TEST_F(Probe, TheNextSaveRemovesWhatAKilledWriterLeft)
{
    write("c.ini", "old\r\n");
    QProcess killed;
    killed.start(test::probeProgram(), {"killed", name("c.ini"), "new"});
    ASSERT_TRUE(killed.waitForFinished(30000));
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit);
    QStringList left = entries();
    left.removeAll("c.ini");
    ASSERT_EQ(left.size(), 1) << "the killed writer left no temporary file";
    EXPECT_TRUE(left[0].startsWith(".c.ini.hitvane-")) << left[0].toStdString();
    const QString dead = left[0].section('-', 1, 1); // "<pid>.<start>.<place>"
    const QString deadPid = dead.section('.', 0, 0);
    const QString deadStart = dead.section('.', 1, 1);
    const QString place = dead.section('.', 2, 2); // this host, boot and PID namespace
    const QString parent = QString::number(::getppid());
    const QString me = QString::number(::getpid());

    const QStringList kept = {
        ".c.ini.hitvane-" + parent + "." + startOf(::getppid()) + "." + place + "-a1B2c3", // another copy, running
        ".c.ini.hitvane-" + me + "." + startOf(::getpid()) + "." + place + "-a1B2c3",      // this process
        ".other.ini.hitvane-" + dead + "-a1B2c3",                                          // another file's
        ".c.ini.tmp-a1B2c3",                                                               // no name of ours
        ".c.ini.hitvane-" + dead + "-a1B2c",
        ".c.ini.hitvane-0" + dead + "-a1B2c3",
        ".c.ini.hitvane-" + dead + "-a1B2c3.bak",
        ".c.ini.hitvane-" + deadPid + "-a1B2c3", // no start time: proves nothing
        // Written before stamps told their place: left alone.
        ".c.ini.hitvane-" + deadPid + "." + deadStart + "-a1B2c3",
        // Of another host, boot or PID namespace, where that pid means nothing.
        ".c.ini.hitvane-" + deadPid + "." + deadStart + ".0123456789abcdef-a1B2c3",
    };
    for (const QString &k : kept)
        write(k, "x");
    ASSERT_TRUE(QDir(tmp.path()).mkdir(".c.ini.hitvane-" + dead + "-folder"));
    QStringList expected = kept;
    expected << "c.ini" << ".c.ini.hitvane-" + dead + "-folder";
    if (::geteuid() == 0) { // another user's, dead too
        const QString others = ".c.ini.hitvane-" + dead + "-zZ9yY8";
        write(others, "x");
        ASSERT_EQ(::chown(path(others).constData(), test::kNobody, test::kNogroup), 0);
        expected << others;
    }
    // A process id that a process of another start now has.
    write(".c.ini.hitvane-" + parent + ".1." + place + "-a1B2c3", "x");

    EXPECT_EQ(run({"write", name("c.ini"), "new"}, 0, false), "open 0|write 0|close 0");
    expected.sort();
    QStringList got = entries();
    got.sort();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(read("c.ini"), "new\r\n");
}

TEST_F(Probe, ReadsWhatItWrote)
{
    EXPECT_EQ(run({"write", name("C.INI"), "[Server]", "", "Counter1=0000"}),
              "open 0|write 0|write 0|write 0|close 0");
    EXPECT_EQ(read("C.INI"), "[Server]\r\n\r\nCounter1=0000\r\n");
    EXPECT_EQ(run({"read", name("C.INI")}), "open 0|line [Server]|line |line Counter1=0000|close 0");
}

} // namespace
