// Files as an administrator sets them up, saved through the probe as root or
// as nobody: a new file gets what `touch` gives it, and links planted in
// sticky folders are refused as the kernel refuses them with
// fs.protected_symlinks=1.
//
// Everything here needs root (to give files away) and the acl tools: without
// them the tests are skipped, except on CI, where they fail.

#include "ProbeRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hitvane {
namespace {

using test::kNobody;
using test::runProbe;
using test::runProgram;

constexpr uid_t kOtherUser = 4243; // a user with no name, neither root nor nobody
const QByteArray kNew = "new\r\n";
const char *const kSaved = "open 0|write 0|close 0";

// The web server's user and group: www-data where there is one, else ids
// that no name stands for; either way nobody is not in the group.
uid_t webUser()
{
    const passwd *pw = ::getpwnam("www-data");
    return pw ? pw->pw_uid : 4242;
}
gid_t webGroup()
{
    const group *gr = ::getgrnam("www-data");
    return gr ? gr->gr_gid : 4242;
}

// What a file is, but for its bytes.
struct Identity {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    ino_t inode = 0;
    QString acl;        // getfacl's entries
    QString attributes; // getfattr's dump of every attribute root may see
};

QString output(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

Identity identityOf(const QString &path)
{
    Identity id;
    struct stat st;
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    id.uid = st.st_uid;
    id.gid = st.st_gid;
    id.mode = st.st_mode & 07777;
    id.links = st.st_nlink;
    id.inode = st.st_ino;
    id.acl = output("getfacl", {"--omit-header", "--absolute-names", "--numeric", path});
    // getfattr names the file on its first line
    id.attributes = output("getfattr", {"--absolute-names", "-d", "-m", "-", "-e", "hex", path})
                        .section('\n', 1);
    return id;
}

QString octal(mode_t mode)
{
    return QString::number(mode, 8);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A temporary tree that root and nobody may both work in, with root and the
// tools at hand.
class AsAdministrator : public ::testing::Test {
protected:
    QTemporaryDir tmp;

    void SetUp() override
    {
        QStringList missing;
        if (::geteuid() != 0)
            missing << "root";
        for (const char *tool : {"getfacl", "setfacl", "getfattr", "sh"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                missing << tool;
        }
        if (!missing.isEmpty()) {
            if (qgetenv("CI") == "true")
                FAIL() << "CI runs as root with every tool: missing " << missing.join(", ").toStdString();
            GTEST_SKIP() << "needs " << missing.join(", ").toStdString();
        }
        ASSERT_TRUE(tmp.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0777), 0);
    }

    QString path(const QString &rel) const { return tmp.filePath(rel); }

    // Makes a folder that root and nobody may write.
    void folder(const QString &rel, mode_t mode = 0777)
    {
        ASSERT_TRUE(QDir(tmp.path()).mkpath(rel));
        ASSERT_EQ(::chmod(QFile::encodeName(path(rel)).constData(), mode), 0);
    }

    void write(const QString &rel, const QByteArray &bytes)
    {
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // Runs a shell script as root in the folder rel, with WEB_UID and WEB_GID
    // set; its exit status.
    int script(const QString &rel, const QString &text)
    {
        QProcess p;
        p.setWorkingDirectory(path(rel));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("WEB_UID", QString::number(webUser()));
        env.insert("WEB_GID", QString::number(webGroup()));
        p.setProcessEnvironment(env);
        p.start("sh", {"-ec", text});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        const QByteArray err = p.readAllStandardError();
        if (p.exitCode() != 0 && p.exitCode() != 77)
            ADD_FAILURE() << text.toStdString() << ": " << err.toStdString();
        return p.exitCode();
    }

    QStringList entries(const QString &rel) const
    {
        return QDir(path(rel)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                         | QDir::NoDotAndDotDot);
    }
};

// A new file gets what `touch` gives any new file in its folder: here the
// folder's default ACL, which overrides the umask.
TEST_F(AsAdministrator, ANewFileGetsWhatTouchGivesIt)
{
    for (bool asNobody : {false, true}) {
        SCOPED_TRACE(asNobody ? "as nobody" : "as root");
        folder("acl");
        ASSERT_EQ(script("acl", "setfacl -d -m u::rw,u:$WEB_UID:rw,g::r,m::rw,o::- ."), 0);
        EXPECT_EQ(runProbe({"write", path("acl/NEW.INI"), "new"}, asNobody), kSaved);
        EXPECT_EQ(runProgram("touch", {path("acl/touched")}, asNobody), "");

        EXPECT_EQ(contents(path("acl/NEW.INI")), kNew);
        const Identity saved = identityOf(path("acl/NEW.INI"));
        const Identity touched = identityOf(path("acl/touched"));
        EXPECT_EQ(saved.uid, touched.uid);
        EXPECT_EQ(saved.gid, touched.gid);
        EXPECT_EQ(octal(saved.mode), octal(touched.mode));
        EXPECT_EQ(saved.acl, touched.acl);
        EXPECT_TRUE(saved.acl.contains(QString("user:%1:rw-").arg(webUser()))) << saved.acl.toStdString();
        EXPECT_EQ(entries("acl"), QStringList({"NEW.INI", "touched"}));
        ASSERT_TRUE(QDir(path("acl")).removeRecursively());
    }
}

// --- links planted in sticky folders --------------------------------------

// A folder like /tmp, which anyone may write but where only the owner of a
// name may change it: a link there is followed only when it belongs to the
// follower or to the folder's owner, for SAVE, LOAD and the existence test
// alike. Anywhere else links are followed as always.
TEST_F(AsAdministrator, LinksInStickyFoldersAreFollowedAsTheKernelWould)
{
    struct Case {
        const char *what;
        bool asNobody;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool folderLink; // the link stands for a folder on the way, not the file
        bool followed;
    };
    const Case cases[] = {
        {"planted by another user, root saves", false, 01777, 0, kOtherUser, false, false},
        {"planted folder link, root saves", false, 01777, 0, kOtherUser, true, false},
        {"planted by another user, nobody saves", true, 01777, 0, kOtherUser, false, false},
        {"planted folder link, nobody saves", true, 01777, 0, kOtherUser, true, false},
        {"root's own link", false, 01777, 0, 0, false, true},
        {"nobody's own link", true, 01777, 0, kNobody, false, true},
        {"the folder owner's link, root saves", false, 01777, kOtherUser, kOtherUser, false, true},
        {"the folder owner's link, nobody saves", true, 01777, 0, 0, true, true},
        {"another user's link, no sticky bit", false, 0777, 0, kOtherUser, false, true},
        {"another user's link, sticky but not for all", false, 01775, 0, kOtherUser, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        folder("target");
        folder("sticky", c.folderMode);
        write("target/secret.ini", "secret\r\n");
        const uid_t saver = c.asNobody ? kNobody : 0;
        ASSERT_EQ(::chown(QFile::encodeName(path("target/secret.ini")).constData(), saver, saver), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("target/secret.ini")).constData(), 0600), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path("sticky")).constData(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("sticky")).constData(), c.folderMode), 0);
        const QString link = c.folderLink ? "sticky/d" : "sticky/c.ini";
        const QString name = c.folderLink ? "sticky/d/secret.ini" : "sticky/c.ini";
        ASSERT_EQ(::symlink(QFile::encodeName(path(c.folderLink ? "target" : "target/secret.ini")).constData(),
                            QFile::encodeName(path(link)).constData()),
                  0);
        ASSERT_EQ(::lchown(QFile::encodeName(path(link)).constData(), c.linkOwner, c.linkOwner), 0);

        EXPECT_EQ(runProbe({"exists", path(name)}, c.asNobody), c.followed ? "exists 0 1" : "exists 54 0");
        EXPECT_EQ(runProbe({"read", path(name)}, c.asNobody),
                  c.followed ? "open 0|line secret|close 0" : "open 54");
        EXPECT_EQ(runProbe({"write", path(name), "new"}, c.asNobody), c.followed ? kSaved : "open 54");
        EXPECT_EQ(contents(path("target/secret.ini")), c.followed ? kNew : "secret\r\n");
        ASSERT_TRUE(QDir(path("sticky")).removeRecursively());
        ASSERT_TRUE(QDir(path("target")).removeRecursively());
    }
}

} // namespace
} // namespace hitvane
