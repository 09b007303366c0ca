// LOAD and SAVE on a real network share: an OpenSSH server on the loopback,
// with a key of its own and a folder of this test, mounted by sshfs, both
// started and stopped here. sshfs refuses rename flags (EINVAL), so a new
// file takes its name by a link and a replacement by a plain rename; and
// when its connection drops it unmounts itself, leaving the bare folder of
// the mount point, where SAVE must not make the file. Needs root, /dev/fuse,
// sshd and sshfs (scripts/deps.sh installs them).

#include "config/Commands.h"
#include "fileaccess/host/HostFileSystem.h"
#include "support/Children.h"
#include "support/CommandFixture.h"
#include "support/Printers.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace hitvane;
using namespace std::chrono_literals;

namespace {

using test::awaitChild;
using test::spawn;

// Ends a child: SIGTERM, and SIGKILL when that is not enough.
void stop(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (awaitChild(pid, 5s) == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// A port on the loopback that nothing listens on now.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

class SshShare {
public:
    ~SshShare()
    {
        if (mounted())
            ::umount2(QFile::encodeName(mountPoint()).constData(), MNT_DETACH);
        stop(m_sshfs);
        dropConnection(); // the sessions, should sshd leave them
        stop(m_sshd);
    }

    // What this machine lacks to run the share, or empty.
    static QString missing()
    {
        QStringList out;
        if (::geteuid() != 0)
            out << "root";
        if (!QFile::exists("/dev/fuse"))
            out << "/dev/fuse";
        for (const char *tool : {"sshd", "sshfs", "ssh-keygen"}) {
            if (tool_(tool).isEmpty())
                out << tool;
        }
        return out.join(", ");
    }

    // The server with its own keys, then the mount; false with the logs
    // told when either does not come up.
    bool start()
    {
        if (!m_tmp.isValid() || !QDir(m_tmp.path()).mkpath("served") || !QDir(m_tmp.path()).mkpath("mnt"))
            return false;
        for (const char *key : {"hostkey", "id"}) {
            const pid_t p = spawn(tool_("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", path(key)},
                                  path("keygen.log"));
            int status = -1;
            if (p < 0 || ::waitpid(p, &status, 0) != p || status != 0)
                return false;
        }
        if (!QFile::copy(path("id.pub"), path("authorized_keys")))
            return false;
        ::mkdir("/run/sshd", 0755); // sshd's own empty folder for its unprivileged part
        const int port = freePort();
        QFile config(path("sshd_config"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QString("ListenAddress 127.0.0.1\nPort %1\nHostKey %2\nPidFile none\n"
                             "AuthorizedKeysFile %3\nPermitRootLogin prohibit-password\n"
                             "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                             "StrictModes no\nSubsystem sftp internal-sftp\nLogLevel ERROR\n")
                         .arg(port)
                         .arg(path("hostkey"), path("authorized_keys"))
                         .toUtf8());
        config.close();
        m_sshd = spawn(tool_("sshd"), {"-D", "-e", "-f", path("sshd_config")}, path("sshd.log"));
        // sshfs runs in the foreground, so that it is this test's child; it
        // is told not to reconnect (its default), so a dropped connection
        // ends it and its mount. No cache: each look reaches the server.
        const QString options =
            QString("IdentityFile=%1,port=%2,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                    "BatchMode=yes,dir_cache=no")
                .arg(path("id"))
                .arg(port);
        for (int i = 0; i < 50 && !mounted(); ++i) {
            if (m_sshfs > 0 && ::waitpid(m_sshfs, nullptr, WNOHANG) == m_sshfs)
                m_sshfs = -1; // sshd was not listening yet
            if (m_sshfs <= 0)
                m_sshfs = spawn(tool_("sshfs"), {"-f", "-o", options, "root@127.0.0.1:" + path("served"),
                                                 mountPoint()},
                                path("sshfs.log"));
            std::this_thread::sleep_for(100ms);
        }
        if (!mounted())
            ADD_FAILURE() << "no mount: " << logs().toStdString();
        return mounted();
    }

    // Kills the server, its side of every connection included: sshfs sees
    // its connection drop, and unmounts itself. True once the mount point is
    // bare.
    bool dropConnection()
    {
        if (m_sshd <= 0)
            return true;
        // Every process below the listener: a connection's monitor and the
        // session it forked, which holds the socket too and would otherwise
        // go on serving the share for a while after its monitor is gone.
        QMap<int, int> parentOf;
        for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
            QFile stat("/proc/" + entry + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // pid (comm) state ppid ...
            const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (after.size() > 1)
                parentOf.insert(entry.toInt(), after[1].toInt());
        }
        const auto below = [&parentOf, this](int pid) {
            for (int up = parentOf.value(pid); up > 1; up = parentOf.value(up)) {
                if (up == m_sshd)
                    return true;
            }
            return false;
        };
        for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
            if (below(it.key()))
                ::kill(it.key(), SIGKILL);
        }
        // And the listener: sshfs, told not to reconnect, still connects
        // anew for a request that comes before it has ended (the look at
        // the mount point below is one), and a server that takes that
        // connection keeps the share up.
        ::kill(m_sshd, SIGKILL);
        ::waitpid(m_sshd, nullptr, 0);
        m_sshd = -1;
        for (int i = 0; i < 1000 && mounted(); ++i)
            std::this_thread::sleep_for(10ms);
        return !mounted();
    }

    bool mounted() const
    {
        struct stat mp, parent;
        return ::stat(QFile::encodeName(mountPoint()).constData(), &mp) == 0
            && ::stat(QFile::encodeName(m_tmp.path()).constData(), &parent) == 0 && mp.st_dev != parent.st_dev;
    }

    QString path(const QString &name) const { return m_tmp.filePath(name); }
    QString mountPoint() const { return path("mnt"); }
    QString onShare(const QString &name) const { return path("mnt/" + name); }
    QByteArray served(const QString &name) const
    {
        QFile f(path("served/" + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    QStringList servedEntries() const
    {
        return QDir(path("served")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString logs() const
    {
        QString out;
        for (const char *log : {"sshd.log", "sshfs.log", "keygen.log"}) {
            QFile f(path(log));
            if (f.open(QIODevice::ReadOnly))
                out += QString(log) + ": " + QString::fromUtf8(f.readAll()) + "\n";
        }
        return out;
    }

private:
    static QString tool_(const char *name)
    {
        return QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    }

    QTemporaryDir m_tmp;
    pid_t m_sshd = -1;
    pid_t m_sshfs = -1;
};

TEST(SshShare, SavesWholeFilesAndTellsADroppedShareAsAnUnavailableDevice)
{
    if (const QString missing = SshShare::missing(); !missing.isEmpty()) {
        if (qgetenv("CI") == "true")
            FAIL() << "CI runs as root with every tool: missing " << missing.toStdString();
        GTEST_SKIP() << "needs " << missing.toStdString();
    }
    SshShare share;
    ASSERT_TRUE(share.start());
    test::CommandFixture<HostFileSystem> f;
    auto titles = [&f] {
        QStringList out;
        for (const test::ShownBox &box : f.dialogs.shown)
            out << box.title;
        f.dialogs.shown.clear();
        return out;
    };

    // A new file: LOAD finds none and fills in the defaults; SAVE makes it,
    // by a link where the share refuses RENAME_NOREPLACE.
    f.dialogs.answerInput(share.onShare("HITS.INI"));
    f.dialogs.answerMessage(MessageAnswer::Ok); // "Create File?"
    runLoad(f.ctx);
    f.dialogs.answerMessage(MessageAnswer::Ok); // "Create File?"
    runSave(f.ctx);
    EXPECT_EQ(titles(), QStringList({"Enter File Name", "Create File?", "Create File?"}));
    EXPECT_EQ(share.served("HITS.INI"), test::crlfLines(test::linesOf(f.view.shown)));
    EXPECT_EQ(share.servedEntries(), QStringList{"HITS.INI"});

    // Its replacement, by a plain rename after the last look.
    f.view.shown[Server].values[0] = "ServerName=edited";
    f.dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
    runSave(f.ctx);
    EXPECT_EQ(titles(), QStringList{"Replace File?"});
    EXPECT_EQ(share.served("HITS.INI"), test::crlfLines(test::linesOf(f.view.shown)));
    EXPECT_EQ(share.servedEntries(), QStringList{"HITS.INI"});
    const QByteArray saved = share.served("HITS.INI");

    // The connection drops and the share is gone from beneath the name:
    // SAVE tells the device as unavailable, and writes nothing in the bare
    // folder of the mount point.
    ASSERT_TRUE(share.dropConnection()) << share.logs().toStdString();
    f.view.shown[Server].values[1] = "after the drop";
    f.dialogs.answerMessage(MessageAnswer::Retry);
    f.dialogs.answerMessage(MessageAnswer::Cancel);
    runSave(f.ctx);
    for (const test::ShownBox &box : f.dialogs.shown)
        EXPECT_EQ(box.text, "That device appears to be unavailable.");
    EXPECT_EQ(titles(), QStringList({"File Error", "File Error"}));
    EXPECT_TRUE(QDir(share.mountPoint()).isEmpty()) << "written beneath the share";
    EXPECT_EQ(share.served("HITS.INI"), saved);
}

} // namespace
