// SAVE keeps what a file is: each case makes a file as an administrator
// would (owners, ACLs, attributes, links, mounts), saves new lines over it
// through the probe as root or as nobody, and checks the bytes and the file's
// identity afterwards: owner, group, mode, ACL, attributes, links, and the
// inode, which stays for a file written in place and is new for a
// replacement. Links planted in sticky folders are refused as the kernel
// refuses them with fs.protected_symlinks=1.
//
// Everything here needs root (to give files away, to set attributes, to
// mount) and the acl, attr, e2fsprogs and util-linux tools: without them the
// tests are skipped, except on CI, where they fail.

#include "ProbeRunner.h"
#include "support/CaseNames.h"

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
const QByteArray kOld = "old old old\r\n";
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

// The file after is the file before in all but its bytes; the same inode
// when written in place, another when replaced.
void expectSameFile(const Identity &before, const Identity &after, bool sameInode)
{
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(octal(after.mode), octal(before.mode));
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.acl, before.acl);
    EXPECT_EQ(after.attributes, before.attributes);
    if (sameInode)
        EXPECT_EQ(after.inode, before.inode) << "written in place";
    else
        EXPECT_NE(after.inode, before.inode) << "replaced";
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
        for (const char *tool : {"getfacl", "setfacl", "getfattr", "setfattr", "chattr", "unshare",
                                 "mount", "setpriv", "sh"}) {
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

    void TearDown() override
    {
        // An append-only folder would keep its files from being removed.
        if (::geteuid() == 0) {
            QProcess::execute("chattr", {"-R", "-a", tmp.path()});
        }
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

// --- the way of writing and what it keeps ------------------------------------

enum class Way { InPlace, Replaced };

struct IdentityCase {
    std::string name;
    bool asNobody;
    QString setup;       // run as root in the folder that holds c.ini
    Way way;
    QString alsoNamed{}; // another name of the file, which must show the new bytes
};

void PrintTo(const IdentityCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeepsTheFile : public AsAdministrator, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(KeepsTheFile, AllButItsBytes)
{
    const IdentityCase &c = GetParam();
    folder("dir");
    write("dir/c.ini", kOld);
    if (script("dir", c.setup) == 77)
        GTEST_SKIP() << "this file system takes no such attribute";
    const QStringList entriesBefore = entries("dir");
    const Identity before = identityOf(path("dir/c.ini"));

    EXPECT_EQ(runProbe({"write", path("dir/c.ini"), "new"}, c.asNobody), kSaved);

    EXPECT_EQ(contents(path("dir/c.ini")), kNew);
    if (!c.alsoNamed.isEmpty()) {
        EXPECT_EQ(contents(path("dir/" + c.alsoNamed)), kNew);
    }
    expectSameFile(before, identityOf(path("dir/c.ini")), c.way == Way::InPlace);
    EXPECT_EQ(entries("dir"), entriesBefore) << "a temporary file was left";
}

// Setups: the file c.ini holds the old bytes, and belongs to root, 0644.
const QString kNobodysFile = "chown 65534:65534 c.ini; ";

INSTANTIATE_TEST_SUITE_P(
    Host, KeepsTheFile,
    ::testing::Values(
        // the usual case: nothing stands in the way of a replacement
        IdentityCase{"PlainFileAsNobody", true, kNobodysFile + "chmod 0640 c.ini", Way::Replaced},
        // the web server's file, written by the user through an ACL entry:
        // only root may give the replacement to the web server
        IdentityCase{"AclEntryAsNobody", true,
                     "chown $WEB_UID:$WEB_GID c.ini; chmod 0600 c.ini; setfacl -m u:65534:rw c.ini",
                     Way::InPlace},
        IdentityCase{"AclEntryAsRoot", false,
                     "chown $WEB_UID:$WEB_GID c.ini; chmod 0600 c.ini; setfacl -m u:65534:rw c.ini",
                     Way::Replaced},
        IdentityCase{"UserAttributeAsNobody", true,
                     kNobodysFile + "setfattr -n user.hitvane -v kept c.ini", Way::Replaced},
        IdentityCase{"UserAttributeAsRoot", false,
                     kNobodysFile + "setfattr -n user.hitvane -v kept c.ini", Way::Replaced},
        // nobody's file in the web server's group, which nobody is not in
        IdentityCase{"GroupTheUserIsNotInAsNobody", true,
                     "chown 65534:$WEB_GID c.ini; chmod 0640 c.ini", Way::InPlace},
        IdentityCase{"GroupTheUserIsNotInAsRoot", false,
                     "chown 65534:$WEB_GID c.ini; chmod 0640 c.ini", Way::Replaced},
        // both names must see the new bytes
        IdentityCase{"HardLinkAsNobody", true, kNobodysFile + "ln c.ini other.ini", Way::InPlace,
                     "other.ini"},
        IdentityCase{"HardLinkAsRoot", false, kNobodysFile + "ln c.ini other.ini", Way::InPlace,
                     "other.ini"},
        // a folder that keeps every name made in it: no temporary file
        IdentityCase{"AppendOnlyFolderAsNobody", true, kNobodysFile + "chattr +a .", Way::InPlace},
        IdentityCase{"AppendOnlyFolderAsRoot", false, kNobodysFile + "chattr +a .", Way::InPlace},
        // security.* and trusted.* attributes are root's to set
        IdentityCase{"SecurityAttributeAsRoot", false,
                     kNobodysFile + "setfattr -n security.hitvane -v kept c.ini || exit 77",
                     Way::Replaced},
        IdentityCase{"SecurityAttributeAsNobody", true,
                     kNobodysFile + "setfattr -n security.hitvane -v kept c.ini || exit 77",
                     Way::InPlace},
        IdentityCase{"TrustedAttributeAsRoot", false,
                     kNobodysFile + "setfattr -n trusted.hitvane -v kept c.ini || exit 77",
                     Way::Replaced},
        // a change of owner, and a write by a user, clear set-id bits
        IdentityCase{"SetIdBitsAsNobody", true, kNobodysFile + "chmod 06755 c.ini", Way::Replaced},
        IdentityCase{"SetIdBitsAsRoot", false, kNobodysFile + "chmod 06755 c.ini", Way::Replaced},
        // the folder's default ACL, set after the file was made, is not the
        // file's: the replacement must not take it
        IdentityCase{"FolderDefaultAclAsNobody", true,
                     kNobodysFile + "setfacl -d -m u:$WEB_UID:rwx,m::rwx .", Way::Replaced},
        IdentityCase{"FolderDefaultAclAsRoot", false,
                     kNobodysFile + "setfacl -d -m u:$WEB_UID:rwx,m::rwx .", Way::Replaced},
        // an ACL that the mask limits, with the set-group-ID bit: the mask is
        // the group bits, so their order matters
        IdentityCase{"AclWithMaskAndSetGidAsRoot", false,
                     kNobodysFile + "setfacl -m u:$WEB_UID:rwx,g:$WEB_GID:r,m::r c.ini; chmod g+s c.ini",
                     Way::Replaced}),
    test::ByCaseName{});

// A file that is itself a mount point (as containers bind their
// configuration files) cannot be renamed over: it is written in place when
// it is seen at the open. A mount that comes only after the open puts
// another file at the name: the write takes no effect there and says the
// file changed, and both files keep their bytes.
TEST_F(AsAdministrator, AMountedFileIsWrittenInPlace)
{
    struct Case {
        const char *what;
        bool asNobody;
        bool mountBeforeClose; // else before the open
    };
    const Case cases[] = {
        {"mounted before the open, as root", false, false},
        {"mounted before the open, as nobody", true, false},
        {"mounted before the close, as root", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        folder("dir");
        write("dir/source.ini", kOld);
        write("dir/c.ini", "underneath\r\n");
        ASSERT_EQ(script("dir", "chown 65534:65534 source.ini; chmod 0666 source.ini"), 0);
        const Identity before = identityOf(path("dir/source.ini"));

        // In a mount namespace of its own, gone when the probe ends.
        const QString probe = test::probeProgram();
        const QString run = c.mountBeforeClose
            ? QString("exec \"$3\" mount \"$1\" \"$2\" new")
            : QString("mount --bind \"$1\" \"$2\"; exec %1 \"$3\" write \"$2\" new")
                  .arg(c.asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
        EXPECT_EQ(runProgram("unshare", {"-m", "--propagation", "private", "sh", "-ec", run, "sh",
                                         path("dir/source.ini"), path("dir/c.ini"), probe},
                             false),
                  c.mountBeforeClose ? QString("open 0|write 0|close %1").arg(-2 /* Changed */)
                                     : QString(kSaved));

        EXPECT_EQ(contents(path("dir/source.ini")), c.mountBeforeClose ? kOld : kNew);
        expectSameFile(before, identityOf(path("dir/source.ini")), true);
        EXPECT_EQ(contents(path("dir/c.ini")), "underneath\r\n");
        EXPECT_EQ(entries("dir"), QStringList({"c.ini", "source.ini"}));
        ASSERT_TRUE(QDir(path("dir")).removeRecursively());
    }
}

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

// A new file in a folder that keeps every name: made by its own name, no
// temporary file left.
TEST_F(AsAdministrator, ANewFileInAnAppendOnlyFolderIsMadeByItsName)
{
    folder("dir");
    ASSERT_EQ(script("dir", "chattr +a ."), 0);
    EXPECT_EQ(runProbe({"write", path("dir/NEW.INI"), "new"}, true), kSaved);
    EXPECT_EQ(contents(path("dir/NEW.INI")), kNew);
    EXPECT_EQ(entries("dir"), QStringList{"NEW.INI"});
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
