#pragma once

// Runs the probe program (HostOpenProbe.cpp), or another program, as another
// user or under limits, and hands back what it printed.

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hitvane::test {

// The user nobody and its group.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// The probe as another user may run it: the build tree may lie below a folder
// that only its owner can enter (a clone in a private temporary folder), so
// the probe runs from a copy in a folder that everyone can enter.
inline QString probeProgram()
{
    static QTemporaryDir dir;
    static const QString copy = [] {
        const QString target = dir.filePath("fileaccess_probe");
        if (!dir.isValid() || !QFile::copy(FILEACCESS_PROBE, target))
            return QString(FILEACCESS_PROBE);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(target).constData(), 0755);
        return target;
    }();
    return copy;
}

// Runs program with args and gives its output, its lines joined by '|'. As
// root, asNobody runs it as nobody:nogroup with no other group, so that
// permissions apply. fileSizeLimit > 0 caps the size of any file it writes.
inline QString runProgram(const QString &program, const QStringList &args, bool asNobody,
                          rlim_t fileSizeLimit = 0)
{
    QProcess p;
    const bool drop = ::geteuid() == 0 && asNobody;
    p.setChildProcessModifier([drop, fileSizeLimit] {
        if (fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0
                     || ::setuid(kNobody) != 0))
            ::_exit(99);
    });
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().replace('\n', '|');
}

inline QString runProbe(const QStringList &args, bool asNobody, rlim_t fileSizeLimit = 0)
{
    return runProgram(probeProgram(), args, asNobody, fileSizeLimit);
}

} // namespace hitvane::test
