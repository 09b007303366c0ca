/*
 * Names, creates and clears temporary files beside a final path. Each name carries the writer's
 * pid, so removeLeftovers can tell which temporaries belong to processes that no longer run and
 * unlink them.
 */
#include "fileaccess/HostTemporaries.h"

#include "fileaccess/HostNames.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hitvane {

namespace {

constexpr qsizetype kNameBytes = 64;
constexpr qsizetype kRandomChars = 6;

QByteArray prefixFor(const QByteArray &finalPath)
{
    // At most the first 64 bytes of the base name are used: "/d/f.txt" gives ".f.txt.hitvane-".
    return "." + baseNameOf(finalPath).left(kNameBytes) + ".hitvane-";
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

UniqueFd createTemporary(const QByteArray &finalPath, QByteArray &tempPath)
{
    // mkostemp replaces the six trailing X's in tempPath itself, so the caller gets the name
    // actually created.
    tempPath = parentOf(finalPath) + '/' + prefixFor(finalPath) + QByteArray::number(::getpid())
        + '-' + QByteArray(kRandomChars, 'X');
    return UniqueFd(::mkostemp(tempPath.data(), O_CLOEXEC));
}

pid_t temporaryWriter(const QByteArray &entryName, const QByteArray &finalPath)
{
    const QByteArray prefix = prefixFor(finalPath);
    if (!entryName.startsWith(prefix))
        return 0;
    // "<pid>-XXXXXX": a pid without leading zeros, a dash, six random characters.
    const QByteArray rest = entryName.mid(prefix.size());
    // The dash is found from the end: for "1234-a1B2c3", of size 11, it sits at 11-6-1 = 4. The
    // pid must have 1 to 10 digits and no leading zero.
    const qsizetype dash = rest.size() - kRandomChars - 1;
    if (dash < 1 || dash > 10 || rest[dash] != '-' || rest[0] == '0')
        return 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        // Digits are required before the dash and letters or digits after it; the dash itself is
        // not checked again.
        if (i < dash ? !(c >= '0' && c <= '9') : i > dash && !isAlnum(c))
            return 0;
    }
    const qint64 pid = rest.left(dash).toLongLong();
    return pid > 0 && pid <= 0x7fffffff ? pid_t(pid) : 0;
}

bool processRuns(pid_t pid)
{
    // Signal 0 only checks that the process exists. EPERM means it exists but may not be
    // signalled, so it counts as running.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

void removeLeftovers(const QByteArray &finalPath, bool (*runs)(pid_t))
{
    const QByteArray folder = parentOf(finalPath);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const pid_t me = ::getpid();
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        const pid_t writer = temporaryWriter(name, finalPath);
        // Names that are not temporaries, this process's own, and those of running writers are
        // kept.
        if (writer == 0 || writer == me || runs(writer))
            continue;
        struct stat st;
        // The entry is not followed if it is a link, and only a regular file is unlinked.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace hitvane
