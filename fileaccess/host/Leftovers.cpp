#include "fileaccess/host/Leftovers.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hitvane {

namespace {

constexpr qsizetype kNameBytes = 64;
constexpr qsizetype kRandomChars = 6;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAlnum(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool allDigits(const QByteArray &s)
{
    if (s.isEmpty() || s.size() > 20 || s[0] == '0')
        return false;
    for (char c : s) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// The start time of process pid, field 22 of /proc/<pid>/stat; empty when
// no such process runs, "?" when /proc cannot tell.
QByteArray startOf(const QByteArray &pid)
{
    const int fd = ::open(("/proc/" + pid + "/stat").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? QByteArray() : QByteArray("?");
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return n == 0 || errno == ESRCH ? QByteArray() : QByteArray("?");
    const QByteArray stat(buffer, n);
    // The command name (field 2) is in parentheses and may hold anything:
    // the fields are counted after its last ")".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return "?";
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (the state): field 22 is fields[19].
    return fields.size() > 19 ? fields[19] : QByteArray("?");
}

} // namespace

QByteArray writerStamp()
{
    static const QByteArray stamp = [] {
        const QByteArray pid = QByteArray::number(::getpid());
        return pid + '.' + startOf(pid);
    }();
    return stamp;
}

QByteArray keptNamePrefix(const QByteArray &finalName)
{
    return "." + finalName.left(kNameBytes) + ".hitvane-";
}

KeptKind keptKind(const QByteArray &entryName, const QByteArray &prefix, QByteArray *stamp)
{
    if (!entryName.startsWith(prefix))
        return KeptKind::None;
    // "<pid>.<start>-<tail>"
    const QByteArray rest = entryName.mid(prefix.size());
    const qsizetype dash = rest.lastIndexOf('-');
    const qsizetype dot = rest.indexOf('.');
    if (dash < 0 || dot < 0 || dot > dash)
        return KeptKind::None;
    if (!allDigits(rest.left(dot)) || !allDigits(rest.mid(dot + 1, dash - dot - 1)))
        return KeptKind::None;
    const QByteArray tail = rest.mid(dash + 1);
    KeptKind kind = KeptKind::None;
    if (tail == "journal")
        kind = KeptKind::Journal;
    else if (tail.size() == kRandomChars && std::all_of(tail.begin(), tail.end(), isAlnum))
        kind = KeptKind::Temporary;
    if (kind != KeptKind::None && stamp)
        *stamp = rest.left(dash);
    return kind;
}

bool writerIsDead(const QByteArray &stamp)
{
    if (stamp == writerStamp())
        return false;
    const qsizetype dot = stamp.indexOf('.');
    if (dot < 0)
        return false;
    const QByteArray start = startOf(stamp.left(dot));
    if (start == "?")
        return false; // /proc cannot tell: nothing is proven
    return start != stamp.mid(dot + 1);
}

bool isDeadWritersFile(int folder, const QByteArray &name, const QByteArray &stamp)
{
    struct stat st;
    return ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && st.st_uid == ::geteuid() && writerIsDead(stamp);
}

} // namespace hitvane
