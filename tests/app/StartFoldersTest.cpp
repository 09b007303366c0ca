// Where start-up leaves names without a folder: the program's own folder for
// a program run from a folder of the user's, a folder of the user's own for
// the installed program, and nowhere when the user has none; never a system
// folder.

#include "app/Program.h"
#include "config/FileAccess.h"
#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/HostNames.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace hitvane::test {
namespace {

std::optional<QByteArray> variable(const char *name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

void setOrUnset(const char *name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

struct StartFolders : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(launchDir.isValid() && homes.isValid());
        ASSERT_TRUE(QDir::setCurrent(launchDir.path()));
    }
    void TearDown() override
    {
        keepNamesWithoutAFolderOut(false);
        QDir::setCurrent(previousDir);
        setOrUnset("HOME", previousHome);
        setOrUnset("XDG_DATA_HOME", previousDataHome);
    }

    // SAVE's open of a name: OK to the create question; the boxes shown.
    std::vector<ShownBox> save(const QString &name)
    {
        ScriptedDialogs dialogs;
        FileTable table;
        dialogs.answerMessage(MessageAnswer::Ok); // create it
        dialogs.answerMessage(MessageAnswer::Ok); // acknowledge a failure
        const qint16 n = OpenFileGuarded(name, ModeWrite, dialogs, files, table);
        if (n != 0) {
            EXPECT_EQ(table.write(n, "[Server]"), FileError::None);
            EXPECT_EQ(table.close(n), FileError::None);
        }
        return dialogs.shown;
    }

    const QString previousDir = QDir::currentPath();
    const std::optional<QByteArray> previousHome = variable("HOME");
    const std::optional<QByteArray> previousDataHome = variable("XDG_DATA_HOME");
    QTemporaryDir launchDir;
    QTemporaryDir homes;
    HostFileSystem files;
    const QString name = QStringLiteral("HVSTART%1.INI").arg(QCoreApplication::applicationPid());
};

// The program run from the user's own folder (the tests' build folder) works
// there, as ever; installed in a system folder it works in the user's own
// folder beside drive C:, and nothing lands in the system folder.
TEST_F(StartFolders, NamesWithoutAFolderLandInTheProgramsFolderOrTheUsersOwn)
{
    const QString dataHome = homes.filePath("data");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString buildFolder = QCoreApplication::applicationDirPath();
    const QString own = dataHome + "/hitvane/program";
    struct Case {
        QString programFolder;
        QString expectedFolder;
    };
    const Case cases[] = {
        {buildFolder, QDir(buildFolder).canonicalPath()},
        {QStringLiteral("/usr/bin"), own},
        {QStringLiteral("/usr/local/bin"), own},
        {QStringLiteral("/opt/hitvane/bin"), own},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.programFolder.toStdString());
        ASSERT_TRUE(QDir::setCurrent(launchDir.path()));
        const QStringList systemBefore = QDir(c.programFolder).entryList();

        prepareFolders(c.programFolder);
        EXPECT_EQ(QDir::currentPath(), c.expectedFolder);
        EXPECT_TRUE(QFileInfo(dataHome + "/hitvane/drive_c/WINDOWS").isDir());

        const std::vector<ShownBox> shown = save(name);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "The file " + name + " does not exist. Do you want to create it?");
        EXPECT_TRUE(QFile::exists(c.expectedFolder + '/' + name));
        EXPECT_FALSE(QFile::exists(launchDir.filePath(name)));
        if (c.programFolder != buildFolder) {
            EXPECT_EQ(QDir(c.programFolder).entryList(), systemBefore);
        }
        QFile::remove(c.expectedFolder + '/' + name);
    }
}

// Installed, for a user without a home of the program's own: names without a
// folder lead nowhere ("Create File?", then "That path doesn't exist."), the
// HOME that does not exist stays absent, and nothing lands in the launch
// folder or the system folder.
TEST_F(StartFolders, InstalledWithoutAHomeNamesWithoutAFolderLeadNowhere)
{
    const QString missingHome = homes.filePath("missing");
    qputenv("HOME", QFile::encodeName(missingHome));
    qunsetenv("XDG_DATA_HOME");
    const QStringList systemBefore = QDir("/usr/bin").entryList();

    prepareFolders(QStringLiteral("/usr/bin"));
    for (const QString &typed : {name, QStringLiteral("C:\\WINDOWS\\COUNTER.INI")}) {
        const std::vector<ShownBox> shown = save(typed);
        ASSERT_EQ(shown.size(), 2u) << typed.toStdString();
        EXPECT_EQ(shown[0].title, "Create File?");
        EXPECT_EQ(shown[1].text, "That path doesn't exist.");
    }
    EXPECT_FALSE(QFileInfo::exists(missingHome));
    EXPECT_EQ(QDir(launchDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(QDir("/usr/bin").entryList(), systemBefore);
}

} // namespace
} // namespace hitvane::test
