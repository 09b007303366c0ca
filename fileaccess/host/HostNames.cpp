/*
 * Turns a typed Windows-style name into a host path one part at a time. A drive letter, a leading
 * separator or the working directory picks the starting folder. Each later part is then matched
 * through a NameLookup: first exactly, then upper-cased, then by a case-blind scan of the folder's
 * entries. HostNameLookup answers those lookups with lstat and readdir, reports each one as
 * progress to its CallControl, and keeps a listing's resource failure for the caller.
 */
#include "fileaccess/host/HostNames.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hitvane {

bool HostNameLookup::present(const QByteArray &path)
{
    struct stat st;
    const bool found = ::lstat(path.constData(), &st) == 0;
    m_control->progressed();
    return found;
}

std::optional<QList<QByteArray>> HostNameLookup::entries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    // errno is saved before progressed() runs, so nothing that call does can change the reason
    // kept below.
    const int err = errno;
    m_control->progressed();
    if (!dir) {
        // Other failures, such as a missing or unreadable folder, only give nullopt, and the part
        // falls back to its upper-case spelling.
        if (err == EMFILE || err == ENFILE || err == ENOMEM)
            m_resourceFailure = err;
        return std::nullopt;
    }
    QList<QByteArray> names;
    while (const dirent *e = ::readdir(dir)) {
        m_control->progressed();
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

std::optional<QByteArray> DriveMap::folderOf(QChar letter) const
{
    const char16_t u = QChar::toUpper(letter.unicode());
    if (u < u'A' || u > u'Z')
        return std::nullopt;
    // Z: is checked before the data home, so it leads to "/" even without one; 'd' gives
    // drivesFolder + "/drive_d".
    if (u == u'Z')
        return QByteArrayLiteral("/");
    if (drivesFolder.isEmpty())
        return QByteArray();
    return drivesFolder + "/drive_" + char(u - u'A' + 'a');
}

DriveMap DriveMap::forThisUser()
{
    // Qt finds the data home as the XDG rules say, but with neither variable
    // set it falls back to the root folder rather than to none.
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && qEnvironmentVariableIsEmpty("HOME"))
        return DriveMap{};
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return DriveMap{QFile::encodeName(dataHome) + "/hitvane"};
}

QByteArray resolveHostName(const QString &typed, const QByteArray &workingDir,
                           const DriveMap &drives, NameLookup &lookup)
{
    QStringView rest(typed);
    QByteArray path;
    // How many parts below the drive's folder the path stands; ".." stops at
    // 0. Names without a drive have no floor (-1).
    int depth = -1;
    // Only a letter followed by ':' is a drive; "1:X" or a lone "C" is taken as a relative name.
    const std::optional<QByteArray> drive =
        rest.size() >= 2 && rest[1] == u':' ? drives.folderOf(rest[0]) : std::nullopt;
    if (drive) {
        if (drive->isEmpty())
            return {};
        path = *drive;
        depth = 0;
        rest = rest.mid(2);
    } else if (!rest.isEmpty() && (rest[0] == u'\\' || rest[0] == u'/')) {
        path = "/";
    } else {
        path = workingDir.isEmpty() ? QByteArrayLiteral(".") : workingDir;
    }

    qsizetype start = 0;
    // The test is <= so the part after the last separator is read too: for "A\B", parts "A" and
    // "B" are read, then start is 4 and the loop ends.
    while (start <= rest.size()) {
        qsizetype end = start;
        while (end < rest.size() && rest[end] != u'\\' && rest[end] != u'/')
            ++end;
        const QString part = rest.mid(start, end - start).toString();
        start = end + 1;
        if (part.isEmpty() || part == u".")
            continue;
        if (part == u"..") {
            // At the drive's floor ".." is dropped altogether: "C:\..\X" resolves to the drive
            // folder plus "/X".
            if (depth == 0)
                continue;
            if (depth > 0)
                --depth;
        } else if (depth >= 0) {
            ++depth;
        }

        const QByteArray folder = path;
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        const QByteArray typedPart = QFile::encodeName(part);
        // ".." is never looked up; it is appended for the host to follow.
        if (part == u".." || lookup.present(prefix + typedPart)) {
            path = prefix + typedPart;
            continue;
        }
        const QString wanted = part.toUpper();
        const QByteArray upperPart = QFile::encodeName(wanted);
        if (upperPart != typedPart && lookup.present(prefix + upperPart)) {
            path = prefix + upperPart;
            continue;
        }
        std::optional<QByteArray> best;
        // The listing is of folder, not prefix, which may differ only by a trailing '/'. Among
        // entries whose upper case matches, the smallest in byte order wins.
        if (const auto names = lookup.entries(folder)) {
            for (const QByteArray &name : *names) {
                if ((!best || name < *best) && QFile::decodeName(name).toUpper() == wanted)
                    best = name;
            }
        }
        path = prefix + (best ? *best : upperPart);
    }
    return path;
}

QByteArray resolveHostName(const QString &typed, const QByteArray &workingDir,
                           NameLookup &lookup)
{
    return resolveHostName(typed, workingDir, DriveMap::forThisUser(), lookup);
}

void makeDriveC(const DriveMap &drives, NameLookup &lookup)
{
    // An empty result means C: leads nowhere, and nothing is made; mkpath makes the drive folder
    // and WINDOWS together.
    const QByteArray windows = resolveHostName(QStringLiteral("C:\\WINDOWS"), {}, drives, lookup);
    if (!windows.isEmpty())
        QDir().mkpath(QFile::decodeName(windows));
}

QByteArray currentDirectory()
{
    QByteArray dir(4096, Qt::Uninitialized);
    while (!::getcwd(dir.data(), size_t(dir.size()))) {
        if (errno != ERANGE)
            return QByteArrayLiteral(".");
        // On ERANGE the buffer doubles, from 4096 to 8192 and so on, until the path fits.
        dir.resize(dir.size() * 2);
    }
    // getcwd leaves a NUL-terminated string, so the size is cut down to its length.
    dir.truncate(qstrlen(dir.constData()));
    return dir;
}

} // namespace hitvane
