#include "fileaccess/host/UserFolders.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hitvane {

uid_t RealUserHost::user()
{
    return ::geteuid();
}

std::optional<QByteArray> RealUserHost::variable(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

std::optional<UserHost::Folder> RealUserHost::folder(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return Folder{st.st_uid, (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH)};
}

bool RealUserHost::present(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QByteArray RealUserHost::accountHome()
{
    // getpwuid_r, as the file threads may ask at the same time.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE
           && buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir ? QByteArray(found->pw_dir) : QByteArray();
}

namespace {

// An absolute path without "." and ".." parts, double and trailing "/";
// empty for a path that is not absolute (the XDG rules ignore those).
QByteArray absoluteClean(const QByteArray &path)
{
    if (!path.startsWith('/'))
        return {};
    return QFile::encodeName(QDir::cleanPath(QFile::decodeName(path)));
}

// Below a folder, at the boundary of a part.
bool under(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || path.startsWith(folder + '/');
}

bool ownedBy(const std::optional<UserHost::Folder> &folder, uid_t user)
{
    return folder && folder->owner == user;
}

// Whether the folders of this path that are missing would be made in a place
// of the user's own: the nearest folder of it that exists.
bool inOwnPlace(QByteArray path, UserHost &host)
{
    while (path != "/" && !host.present(path))
        path.truncate(std::max<qsizetype>(path.lastIndexOf('/'), 1));
    const std::optional<UserHost::Folder> nearest = host.folder(path);
    return nearest && (nearest->owner == host.user() || nearest->stickyForAll);
}

// The user's own home: $HOME when it is an existing folder of the user's;
// when it is another user's, the password database's home when that is the
// user's; else none. A HOME that does not exist says there is no home (as
// /nonexistent does for system users), and a HOME that is not set too.
QByteArray ownHome(UserHost &host)
{
    const QByteArray home = absoluteClean(host.variable("HOME").value_or(QByteArray()));
    if (home.isEmpty())
        return {};
    const std::optional<UserHost::Folder> folder = host.folder(home);
    if (!folder)
        return {};
    if (folder->owner == host.user())
        return home;
    const QByteArray account = absoluteClean(host.accountHome());
    if (!account.isEmpty() && ownedBy(host.folder(account), host.user()))
        return account;
    return {};
}

} // namespace

QByteArray ownDataHome(UserHost &host)
{
    const QByteArray xdg = absoluteClean(host.variable("XDG_DATA_HOME").value_or(QByteArray()));
    // Root may make folders anywhere: a HOME that does not exist is kept
    // from being made on the way to an XDG data home in it too.
    const QByteArray home = absoluteClean(host.variable("HOME").value_or(QByteArray()));
    const bool inMissingHome = !home.isEmpty() && under(xdg, home) && !host.present(home);
    if (!xdg.isEmpty() && !inMissingHome && inOwnPlace(xdg, host))
        return xdg;
    const QByteArray own = ownHome(host);
    if (own.isEmpty())
        return {};
    const QByteArray data = (own == "/" ? QByteArray() : own) + "/.local/share";
    return inOwnPlace(data, host) ? data : QByteArray();
}

bool runsAsInstalled(const QByteArray &programFolder, UserHost &host)
{
    const QByteArray folder = absoluteClean(programFolder);
    if (folder.isEmpty())
        return false;
    for (const char *system : {"/usr", "/opt", "/bin", "/sbin"}) {
        if (under(folder, system))
            return true;
    }
    return !ownedBy(host.folder(folder), host.user());
}

} // namespace hitvane
