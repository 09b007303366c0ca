#pragma once

// Programs a test starts and waits for, by fork and exec. Not QProcess: Qt
// starts a child with clone(CLONE_VM | CLONE_VFORK), which ThreadSanitizer
// does not follow, and after which it misreads this process's locks for the
// rest of the test.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hitvane::test {

// Starts program with args and gives its process id (-1 when it could not);
// its output goes to the file log when one is named, else where the test's
// goes.
inline pid_t spawn(const QString &program, const QStringList &args, const QString &log = QString())
{
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString &arg : args)
        bytes.push_back(QFile::encodeName(arg));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray logName = QFile::encodeName(log);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!logName.isEmpty()) {
            const int fd = ::open(logName.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits up to timeout for the child pid to end; its wait status, or -1 when
// it did not end in time.
inline int awaitChild(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace hitvane::test
