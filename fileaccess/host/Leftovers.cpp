#include "fileaccess/host/Leftovers.h"

#include <QCryptographicHash>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileaccess/host/UniqueFd.h"

namespace hitvane {

namespace {

constexpr qsizetype kNameBytes = 64;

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

QByteArray &procRoot()
{
    static QByteArray root = "/proc";
    return root;
}

// The start time of process pid, field 22 of <proc>/<pid>/stat; empty when
// no such process runs, "?" when /proc cannot tell.
QByteArray startOf(const QByteArray &pid)
{
    const UniqueFd fd(::open((procRoot() + '/' + pid + "/stat").constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        return errno == ENOENT ? QByteArray() : QByteArray("?");
    char buffer[1024];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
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
    return fields.size() > 19 && allDigits(fields[19]) ? fields[19] : QByteArray("?");
}

// The whole of a small file of /proc, or empty when it cannot be read.
QByteArray readSmall(const char *path)
{
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    char buffer[256];
    const ssize_t n = fd.isValid() ? ::read(fd.get(), buffer, sizeof buffer) : -1;
    return n > 0 ? QByteArray(buffer, n).trimmed() : QByteArray();
}

// Where this process runs: its host name, the boot of the system and its
// PID namespace, in 16 hex digits; empty when any of them cannot be read.
QByteArray placeOfThisProcess()
{
    char host[256] = {};
    char ns[128];
    const ssize_t nsBytes = ::readlink("/proc/self/ns/pid", ns, sizeof ns);
    const QByteArray boot = readSmall("/proc/sys/kernel/random/boot_id");
    if (::gethostname(host, sizeof host - 1) != 0 || nsBytes <= 0 || boot.isEmpty())
        return QByteArray();
    const QByteArray all = QByteArray(host) + '\n' + boot + '\n' + QByteArray(ns, nsBytes);
    return QCryptographicHash::hash(all, QCryptographicHash::Md5).toHex().left(16);
}

const QByteArray &thisPlace()
{
    static const QByteArray place = placeOfThisProcess();
    return place;
}

bool isHex(const QByteArray &s)
{
    return s.size() == 16
        && std::all_of(s.begin(), s.end(), [](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); });
}

} // namespace

QByteArray writerStamp()
{
    static const QByteArray stamp = [] {
        const QByteArray pid = QByteArray::number(::getpid());
        // A place that cannot be read is one no other writer can prove it
        // shares: "0" matches nobody's, so no copy takes this one's files
        // for leftovers.
        const QByteArray place = thisPlace().isEmpty() ? QByteArray("0") : thisPlace();
        return pid + '.' + startOf(pid) + '.' + place;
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
    // "<pid>.<start>[.<place>]-<tail>"
    const QByteArray rest = entryName.mid(prefix.size());
    const qsizetype dash = rest.lastIndexOf('-');
    if (dash < 0)
        return KeptKind::None;
    const QList<QByteArray> parts = rest.left(dash).split('.');
    if (parts.size() < 2 || parts.size() > 3 || !allDigits(parts[0]) || !allDigits(parts[1]))
        return KeptKind::None;
    if (parts.size() == 3 && parts[2] != "0" && !isHex(parts[2]))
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
    const QList<QByteArray> parts = stamp.split('.');
    // An old stamp without its place, or one of another host, boot or PID
    // namespace (a sandboxed copy, another machine on a share): its pid
    // means nothing here.
    if (parts.size() != 3 || thisPlace().isEmpty() || parts[2] != thisPlace())
        return false;
    const QByteArray start = startOf(parts[0]);
    if (start == "?")
        return false; // /proc cannot tell: nothing is proven
    return start != parts[1];
}

QList<QByteArray> deadWritersKept(int folder, const QByteArray &prefix, KeptKind kind, CallControl &control)
{
    // The listing gets a descriptor of its own: the DIR closes it.
    UniqueFd listFd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(listFd.isValid() ? ::fdopendir(listFd.get()) : nullptr,
                                                   ::closedir);
    if (!dir)
        return {};
    listFd.release();
    QList<QByteArray> names;
    while (const dirent *e = ::readdir(dir.get())) {
        control.progressed();
        const QByteArray entry(e->d_name);
        QByteArray stamp;
        if (keptKind(entry, prefix, &stamp) == kind && writerIsDead(stamp))
            names.append(entry);
    }
    return names;
}

bool isOwnPrivateFile(const struct stat &st, bool privateMode)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
        && (!privateMode || (st.st_mode & 07777) == 0600);
}

UniqueFd openKept(int folder, const QByteArray &name, bool privateMode, struct stat &st)
{
    // A journal is read; a leftover is only looked at (O_PATH: a file of mode
    // 0 is still seen, and nothing is opened for reading).
    const int how = privateMode ? O_RDONLY | O_NONBLOCK | O_NOCTTY : O_PATH;
    UniqueFd fd(::openat(folder, name.constData(), how | O_NOFOLLOW | O_CLOEXEC));
    if (fd.isValid() && (::fstat(fd.get(), &st) != 0 || !isOwnPrivateFile(st, privateMode)))
        fd.close();
    return fd;
}

bool removeKept(int folder, const QByteArray &name, const struct stat &opened)
{
    struct stat now;
    return ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == opened.st_dev
        && now.st_ino == opened.st_ino && ::unlinkat(folder, name.constData(), 0) == 0;
}

void setProcRootForTests(const QByteArray &root)
{
    procRoot() = root.isEmpty() ? QByteArray("/proc") : root;
}

} // namespace hitvane
