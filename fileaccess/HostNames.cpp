/*
 * Turns a typed name into a host path one part at a time. A NameLookup is asked whether the part
 * exists exactly as typed, and otherwise the folder's entries are scanned for an upper-cased
 * match. HostNameLookup answers with lstat and readdir, while the small path helpers split host
 * paths without touching the disk.
 */
#include "fileaccess/HostNames.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hitvane {

QByteArray parentOf(const QByteArray &path)
{
    // For "a/b" this gives "a", for "/a" it gives "/", and for a bare "a" it gives ".".
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray baseNameOf(const QByteArray &path)
{
    // With no slash, lastIndexOf gives -1, so mid(0) keeps the whole path; "a/b" gives "b".
    return path.mid(path.lastIndexOf('/') + 1);
}

bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HostNameLookup::present(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

std::optional<QList<QByteArray>> HostNameLookup::entries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    QList<QByteArray> names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

QByteArray resolveHostName(const QString &typed, const QByteArray &workingDir,
                           NameLookup &lookup)
{
    QStringView rest(typed);
    QByteArray path;
    // For "C:\X" the rest becomes "\X" under the root, and the loop then skips the empty part
    // before the backslash.
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':')
        && ((rest[0] >= u'A' && rest[0] <= u'Z') || (rest[0] >= u'a' && rest[0] <= u'z'))) {
        path = "/";
        rest = rest.mid(2);
    } else if (!rest.isEmpty() && (rest[0] == u'\\' || rest[0] == u'/')) {
        path = "/";
    } else {
        path = workingDir.isEmpty() ? QByteArrayLiteral(".") : workingDir;
    }

    qsizetype start = 0;
    // The "<=" lets the last part, which runs to the end, be taken too: for "A\B" the parts are
    // "A" (ending at 1) and "B" (ending at 3), after which start is 4 and the loop stops.
    while (start <= rest.size()) {
        qsizetype end = start;
        while (end < rest.size() && rest[end] != u'\\' && rest[end] != u'/')
            ++end;
        const QString part = rest.mid(start, end - start).toString();
        start = end + 1;
        if (part.isEmpty())
            continue;

        const QByteArray typedPart = QFile::encodeName(part);
        const QByteArray folder = path;
        // This avoids a double slash when the folder is the root "/".
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        if (part == u"." || part == u".." || lookup.present(prefix + typedPart)) {
            path = prefix + typedPart;
            continue;
        }
        std::optional<QByteArray> best;
        if (const auto names = lookup.entries(folder)) {
            const QString wanted = part.toUpper();
            for (const QByteArray &name : *names) {
                // The smallest matching name in byte order wins whatever order readdir gives: for
                // "COUNTER.INI" with entries "counter.INI" and "Counter.ini", 'C' (0x43) sorts
                // before 'c' (0x63), so "Counter.ini" is taken.
                if ((!best || name < *best) && QFile::decodeName(name).toUpper() == wanted)
                    best = name;
            }
        }
        path = prefix + (best ? *best : typedPart);
    }
    return path;
}

QByteArray currentDirectory()
{
    QByteArray dir(4096, Qt::Uninitialized);
    // On ERANGE the buffer doubles (4096, 8192, ...); any other failure gives ".".
    while (!::getcwd(dir.data(), size_t(dir.size()))) {
        if (errno != ERANGE)
            return QByteArrayLiteral(".");
        dir.resize(dir.size() * 2);
    }
    // getcwd ends the path with a NUL, and the rest of the buffer is dropped.
    dir.truncate(qstrlen(dir.constData()));
    return dir;
}

} // namespace hitvane
