#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace hitvane {

// ---------------------------------------------------------------------------
// The operator types Windows-style names ("C:\WINDOWS\COUNTER.INI") and the
// prompt upper-cases them, while the host file system is case-sensitive. A
// typed name is turned into a host path like this:
//   - a leading drive, a letter and a colon, stands for the root "/";
//     a name starting with "\" or "/" starts at the root too; any other name
//     is taken from the working directory;
//   - "\" and "/" both separate folders (empty parts are skipped);
//   - each part is used as typed when something of exactly that name is
//     there; otherwise the folder's entries are compared after upper-casing
//     both sides (QString::toUpper, as the prompt does), and when several
//     match, the first in byte order is taken; "." and ".." stay as they are;
//   - a part that matches nothing keeps the spelling typed, so a new file is
//     created as named and a missing folder stays missing.
// ---------------------------------------------------------------------------

// What the resolution needs to know about the file system.
class NameLookup {
public:
    virtual ~NameLookup() = default;
    // Whether something (of any kind, link or not) has exactly this path.
    virtual bool present(const QByteArray &path) = 0;
    // The names in a folder, without "." and ".."; nullopt when the folder
    // cannot be listed.
    virtual std::optional<QList<QByteArray>> entries(const QByteArray &folder) = 0;
};

// The host's own lookup (lstat and readdir).
class HostNameLookup : public NameLookup {
public:
    bool present(const QByteArray &path) override;
    std::optional<QList<QByteArray>> entries(const QByteArray &folder) override;
};

// The host path for a typed name; depends on nothing but its arguments.
QByteArray resolveHostName(const QString &typed, const QByteArray &workingDir,
                           NameLookup &lookup);

// The process's working directory ("." when it cannot be had).
QByteArray currentDirectory();

// Host path pieces: the folder a path lies in ("." for a bare name), its last
// part, and whether a path names a folder (following links).
QByteArray parentOf(const QByteArray &path);
QByteArray baseNameOf(const QByteArray &path);
bool isFolder(const QByteArray &path);

} // namespace hitvane
