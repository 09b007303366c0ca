// Typed names to host paths: drives, folders matched without case, and the
// drive C: that start-up makes.

#include "config/FileAccess.h"
#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/HostNames.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace hitvane;
using hitvane::test::ScriptedDialogs;

namespace {

// A file system made of a set of paths; folders are the paths that have
// something under them. The unlistable folders may be entered but not listed.
class TreeLookup : public NameLookup {
public:
    explicit TreeLookup(std::initializer_list<const char *> paths,
                        std::initializer_list<const char *> unlistable = {})
    {
        for (const char *p : unlistable)
            m_unlistable.insert(p);
        for (const char *p : paths) {
            QByteArray path(p);
            while (!path.isEmpty() && path != "/") {
                m_paths.insert(path);
                path = path.left(path.lastIndexOf('/'));
            }
        }
    }
    bool present(const QByteArray &path) override { return m_paths.contains(path); }
    std::optional<QList<QByteArray>> entries(const QByteArray &folder) override
    {
        if ((folder != "/" && !m_paths.contains(folder)) || m_unlistable.contains(folder))
            return std::nullopt;
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        QList<QByteArray> names;
        for (const QByteArray &p : m_paths) {
            if (p.startsWith(prefix) && !p.mid(prefix.size()).contains('/'))
                names.append(p.mid(prefix.size()));
        }
        std::sort(names.begin(), names.end(), std::greater<>()); // no help from the order
        return names;
    }

private:
    QSet<QByteArray> m_paths;
    QSet<QByteArray> m_unlistable;
};

const DriveMap kDrives{"/xdg/hitvane"};

TEST(ResolveHostName, MatchesEachPartAsTypedElseInUpperCaseElseWithoutCase)
{
    TreeLookup tree{{"/windows/Counter.ini", "/data/abc.ini", "/data/ABC.INI", "/data/Abc.Ini",
                     "/data/aBc.ini", "/work/Sub/file.txt", "/srv/Web Site/hits.ini",
                     "/data/Stra\xc3\x9f" "e.ini", "/closed/Counter.ini", "/closed/HITS.INI",
                     "/closed/hits.ini", "/closed/Web/a.ini", "/Hits.ini"},
                    {"/closed"}};
    struct Case {
        const char *typed;
        const char *expected;
    };
    const Case cases[] = {
        // Z: and a leading "\" or "/" are the host's root
        {"Z:\\WINDOWS\\COUNTER.INI", "/windows/Counter.ini"},
        {"z:\\windows\\counter.ini", "/windows/Counter.ini"},
        {"Z:/Windows/counter.INI", "/windows/Counter.ini"},
        {"Z:WINDOWS\\COUNTER.INI", "/windows/Counter.ini"},
        {"\\WINDOWS\\COUNTER.INI", "/windows/Counter.ini"},
        {"/windows//\\Counter.ini", "/windows/Counter.ini"},
        // a file directly under the root
        {"Z:\\HITS.INI", "/Hits.ini"},
        {"\\hits.ini", "/Hits.ini"},
        {"Z:\\NEW.INI", "/NEW.INI"},
        // the spelling typed wins, then the upper case, then the first
        // candidate in byte order
        {"Z:\\DATA\\Abc.Ini", "/data/Abc.Ini"},
        {"Z:\\DATA\\abc.ini", "/data/abc.ini"},
        {"Z:\\DATA\\aBc.ini", "/data/aBc.ini"},
        {"Z:\\DATA\\ABc.ini", "/data/ABC.INI"},
        {"Z:\\DATA\\ABC.INI", "/data/ABC.INI"},
        {"z:\\Data\\abc.INI", "/data/ABC.INI"},
        {"Z:\\WINDOWS\\counter.INI", "/windows/Counter.ini"},
        // a folder that cannot be listed serves the names typed exactly or
        // in upper case
        {"Z:\\CLOSED\\Counter.ini", "/closed/Counter.ini"},
        {"Z:\\closed\\hits.ini", "/closed/hits.ini"},
        {"Z:\\closed\\Hits.ini", "/closed/HITS.INI"},
        {"Z:\\closed\\web\\a.ini", "/closed/WEB/A.INI"},
        {"Z:\\CLOSED\\counter.ini", "/closed/COUNTER.INI"},
        // a missing part takes the upper case the prompt showed
        {"Z:\\WINDOWS\\NEW.INI", "/windows/NEW.INI"},
        {"Z:\\windows\\new.ini", "/windows/NEW.INI"},
        {"Z:\\NOPE\\DEEPER\\X.INI", "/NOPE/DEEPER/X.INI"},
        // relative names start from the working directory
        {"SUB\\FILE.TXT", "/work/Sub/file.txt"},
        {"sub/New.txt", "/work/Sub/NEW.TXT"},
        {"Z:\\", "/"},
        {"Z:", "/"},
        {"Z:\\SRV\\WEB SITE\\HITS.INI", "/srv/Web Site/hits.ini"},
        // upper-casing as the prompt does: the sharp s became SS there
        {"Z:\\DATA\\STRASSE.INI", "/data/Stra\xc3\x9f" "e.ini"},
        {"Z:\\data\\stra\xc3\x9f" "e.ini", "/data/Stra\xc3\x9f" "e.ini"},
        // a colon after the first character is no drive
        {"1:\\data", "/work/1:/DATA"},
        {"SUB\\C:\\X", "/work/Sub/C:/X"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveHostName(QString::fromUtf8(c.typed), "/work", kDrives, tree), c.expected)
            << c.typed;
}

TEST(ResolveHostName, DriveLettersLeadToTheUsersFoldersAndZToTheRoot)
{
    TreeLookup tree{"/xdg/hitvane/drive_c/WINDOWS", "/xdg/hitvane/drive_d/Web/hits.ini",
                    "/windows/Counter.ini", "/etc/passwd"};
    struct Case {
        const char *typed;
        const char *expected;
    };
    const Case cases[] = {
        // the default name lands in C:'s WINDOWS folder under the typed name
        {"C:\\WINDOWS\\COUNTER.INI", "/xdg/hitvane/drive_c/WINDOWS/COUNTER.INI"},
        {"c:\\windows\\counter.ini", "/xdg/hitvane/drive_c/WINDOWS/COUNTER.INI"},
        {"C:", "/xdg/hitvane/drive_c"},
        {"C:\\", "/xdg/hitvane/drive_c"},
        {"C:WINDOWS", "/xdg/hitvane/drive_c/WINDOWS"},
        // other letters: their own folder, matched without case as usual
        {"D:\\WEB\\HITS.INI", "/xdg/hitvane/drive_d/Web/hits.ini"},
        {"d:\\web\\new.ini", "/xdg/hitvane/drive_d/Web/NEW.INI"},
        {"A:\\X.INI", "/xdg/hitvane/drive_a/X.INI"},
        {"Y:\\X.INI", "/xdg/hitvane/drive_y/X.INI"},
        // a drive that was never made stays missing: nothing matches there
        {"E:\\HITS.INI", "/xdg/hitvane/drive_e/HITS.INI"},
        // ".." stops at the drive's folder, whichever drive
        {"C:\\..\\..\\ETC\\PASSWD", "/xdg/hitvane/drive_c/ETC/PASSWD"},
        {"C:\\WINDOWS\\..\\..\\X.INI", "/xdg/hitvane/drive_c/WINDOWS/../X.INI"},
        {"Z:\\..\\ETC\\PASSWD", "/etc/passwd"},
        // without a drive ".." is left to the host, as it always was
        {"..\\X.INI", "/work/../X.INI"},
        // only A to Z are drives
        {"\xc3\x84:\\X", "/work/\xc3\x84:/X"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveHostName(QString::fromUtf8(c.typed), "/work", kDrives, tree), c.expected)
            << c.typed;
}

// The data home is the XDG one, without the program's name in between; with
// neither variable there is none, and no drive is guessed under "/". The
// paths are in a folder of the test's own, where HOME ("/h") exists and the
// XDG data home ("/x/data") is yet to be made.
TEST(DriveMap, FollowsTheXdgDataHome)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath("h"));
    const QByteArray base = QFile::encodeName(tmp.path());
    auto inTmp = [&](const std::optional<QByteArray> &path) -> std::optional<QByteArray> {
        return path && path->startsWith('/') ? std::optional(base + *path) : path;
    };
    const std::optional<QByteArray> saved[] = {
        qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME"))
                                                   : std::nullopt,
        qEnvironmentVariableIsSet("HOME") ? std::optional(qgetenv("HOME")) : std::nullopt};
    auto setOrUnset = [](const char *variable, const std::optional<QByteArray> &value) {
        if (value)
            qputenv(variable, *value);
        else
            qunsetenv(variable);
    };
    struct Case {
        std::optional<QByteArray> xdgDataHome; // nullopt: not set
        std::optional<QByteArray> home;
        const char *expected;                  // "": no data home
    };
    const Case cases[] = {
        {"/x/data", "/h", "/x/data/hitvane"},
        {std::nullopt, "/h", "/h/.local/share/hitvane"},
        {"", "/h", "/h/.local/share/hitvane"},
        {"/x/data", std::nullopt, "/x/data/hitvane"},
        {std::nullopt, std::nullopt, ""},
        {"", "", ""},
        {std::nullopt, "", ""},
    };
    for (const Case &c : cases) {
        setOrUnset("XDG_DATA_HOME", inTmp(c.xdgDataHome));
        setOrUnset("HOME", inTmp(c.home));
        const DriveMap drives = DriveMap::forThisUser();
        SCOPED_TRACE((c.xdgDataHome.value_or("(unset)") + " " + c.home.value_or("(unset)"))
                         .toStdString());
        const QByteArray expected = *c.expected ? base + c.expected : QByteArray();
        EXPECT_EQ(drives.drivesFolder, expected);
        EXPECT_EQ(drives.folderOf(u'c'), *c.expected ? expected + "/drive_c" : "");
        EXPECT_EQ(drives.ownProgramFolder(), *c.expected ? expected + "/program" : "");
        EXPECT_EQ(drives.folderOf(u'Z'), "/");
    }
    setOrUnset("XDG_DATA_HOME", saved[0]);
    setOrUnset("HOME", saved[1]);
}

TEST(ResolveHostName, WithoutADataHomeTheDrivesOtherThanZHaveNoPath)
{
    TreeLookup tree{"/drive_c/WINDOWS", "/hitvane/drive_c/WINDOWS", "/etc/passwd"};
    const DriveMap none;
    for (const char *typed : {"C:\\WINDOWS\\COUNTER.INI", "c:", "D:\\X.INI"})
        EXPECT_EQ(resolveHostName(typed, "/work", none, tree), "") << typed;
    EXPECT_EQ(resolveHostName("Z:\\ETC\\PASSWD", "/work", none, tree), "/etc/passwd");
    EXPECT_EQ(resolveHostName("\\ETC\\PASSWD", "/work", none, tree), "/etc/passwd");
    EXPECT_EQ(resolveHostName("X.INI", "/work", none, tree), "/work/X.INI");
}

// Without a folder for them, names without a drive or a leading separator
// lead nowhere; the others are found as ever.
TEST(ResolveHostName, WithoutAWorkingFolderNamesWithoutOneHaveNoPath)
{
    TreeLookup tree{"/xdg/hitvane/drive_c/WINDOWS/COUNTER.INI", "/etc/passwd", "/X.INI"};
    for (const char *typed : {"X.INI", "SUB\\X.INI", ".\\X.INI", "..\\X.INI", "."})
        EXPECT_EQ(resolveHostName(typed, "", kDrives, tree), "") << typed;
    EXPECT_EQ(resolveHostName("C:\\WINDOWS\\COUNTER.INI", "", kDrives, tree),
              "/xdg/hitvane/drive_c/WINDOWS/COUNTER.INI");
    EXPECT_EQ(resolveHostName("C:COUNTER.INI", "", kDrives, tree), "/xdg/hitvane/drive_c/COUNTER.INI");
    EXPECT_EQ(resolveHostName("\\X.INI", "", kDrives, tree), "/X.INI");
    EXPECT_EQ(resolveHostName("/etc/passwd", "", kDrives, tree), "/etc/passwd");
}

TEST(MakeDriveC, MakesTheDefaultFolderOnlyWhereItIsMissing)
{
    struct Case {
        const char *before;        // a folder under the drives folder, or ""
        QStringList expectedInC;   // what drive_c holds afterwards
    };
    const Case cases[] = {
        {"", {"WINDOWS"}},
        {"drive_c", {"WINDOWS"}},
        {"drive_c/WINDOWS", {"WINDOWS"}},
        {"drive_c/windows", {"windows"}}, // another spelling counts as there
    };
    for (const Case &c : cases) {
        QTemporaryDir tmp;
        const QString drives = tmp.filePath("share/hitvane");
        if (*c.before) {
            ASSERT_TRUE(QDir().mkpath(drives + "/" + c.before));
        }
        HostNameLookup lookup;
        makeDriveC(DriveMap{QFile::encodeName(drives)}, lookup);
        EXPECT_EQ(QDir(drives + "/drive_c").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  c.expectedInC)
            << c.before;
    }

    // Without a data home nothing is made, under "/" least of all. The files
    // the file system's tests save directly under "/" (by their process's
    // number) may come and go meanwhile: they are another test's.
    const auto inRoot = [] {
        QStringList names = QDir("/").entryList(QDir::AllEntries | QDir::Hidden);
        names.removeIf([](const QString &n) { return n.contains(QLatin1String("HITVANE-TEST-")); });
        return names;
    };
    const QStringList rootBefore = inRoot();
    HostNameLookup hostLookup;
    makeDriveC(DriveMap{}, hostLookup);
    EXPECT_EQ(inRoot(), rootBefore);

    // Where the folder cannot be made nothing is said and nothing is made.
    QTemporaryDir tmp;
    QFile blocker(tmp.filePath("hitvane"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HostNameLookup lookup;
    makeDriveC(DriveMap{QFile::encodeName(blocker.fileName())}, lookup);
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());
}

TEST(ResolveHostName, FindsMixedCaseFoldersOnTheRealFileSystem)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath("Web/Conf"));
    QFile f(tmp.path() + "/Web/Conf/Counter.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Server]\r\n");
    f.close();

    const QString typed = "Z:" + QDir::toNativeSeparators(tmp.path()).toUpper() + "\\WEB\\CONF\\";
    HostFileSystem fs;
    EXPECT_EQ(fs.hostPath(typed + "COUNTER.INI"), QFile::encodeName(f.fileName()));
    EXPECT_EQ(fs.hostPath(typed + "NEW.INI"), QFile::encodeName(tmp.path() + "/Web/Conf/NEW.INI"));

    // the whole way through the guarded opener
    ScriptedDialogs dialogs;
    FileTable files;
    const qint16 n = OpenFileGuarded(typed + "COUNTER.INI", ModeRead, dialogs, fs, files);
    ASSERT_EQ(n, 1);
    QByteArray bytes;
    EXPECT_EQ(files.read(n, bytes, 100), FileError::None);
    EXPECT_EQ(bytes, "[Server]\r\n");
    EXPECT_EQ(files.close(n), FileError::None);
    EXPECT_TRUE(dialogs.shown.empty());
}

} // namespace
