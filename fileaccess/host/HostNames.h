#pragma once

#include "fileaccess/CallControl.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace hitvane {

// ---------------------------------------------------------------------------
// The operator types Windows-style names ("C:\WINDOWS\COUNTER.INI"); the
// prompt shows them upper-cased, but the name comes here in the case it was
// typed, and the host file system is case-sensitive. A typed name is turned
// into a host path like this:
//   - a drive, a letter A-Z and a colon at the start, stands for a folder of
//     the drive map: Z: is the host's root "/", every other letter a folder
//     of the user's own (see DriveMap); "C:X" is "C:\X", as there is no
//     current folder per drive;
//   - a name starting with "/" is a host path, and so is one starting with
//     "\": the working directory is a host folder, that is on drive Z:, and
//     "\" is the root of the current drive;
//   - any other name is taken from the working directory;
//   - "\" and "/" both separate folders (empty parts are skipped);
//   - each part is used as typed when something of exactly that name is
//     there, else in upper case (as the prompt shows it) when that is there;
//     otherwise the folder's entries are compared after upper-casing both
//     sides (QString::toUpper, as the prompt does), and when several match,
//     the first in byte order is taken. So the file typed is the file opened
//     when several differ only in case, and a folder that may be entered but
//     not listed still serves the names typed exactly;
//   - "." parts are dropped; ".." is kept for the host to follow, but never
//     climbs above the folder of the drive the name began with (C:\..\X is
//     C:\X);
//   - a part that matches nothing takes the upper-case spelling the prompt
//     showed, so a new file is created as the create question named it, and a
//     missing folder stays missing;
//   - a name on a drive that leads nowhere (no data home, see DriveMap) has
//     no host path at all.
// ---------------------------------------------------------------------------

// Where the drive letters lead. Z: is the host's root, as under Wine; each
// other letter is the folder "drive_<letter>" (lower case) in drivesFolder,
// whether that folder exists or not. Only C: is made by the program.
struct DriveMap {
    // <data home>/hitvane; the data home is $XDG_DATA_HOME, else
    // ~/.local/share. Empty when there is no data home: then the letters
    // other than Z: lead nowhere.
    QByteArray drivesFolder;

    // The host folder of a drive letter (either case): empty when the letter
    // leads nowhere, nullopt when c is no letter A-Z.
    std::optional<QByteArray> folderOf(QChar letter) const;

    // This user's drives, from the environment as every XDG program finds
    // its data home. With neither HOME nor XDG_DATA_HOME set (or both
    // empty) there is no data home: the drives are not guessed elsewhere
    // (Qt would fall back to the root folder, "/"), and nothing is made.
    static DriveMap forThisUser();
};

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

// The host's own lookup (lstat and readdir). A folder that could not be
// listed for want of descriptors or memory is not a folder without the name:
// that failure is kept for the caller to report rather than the name taken as
// typed. Each lookup is progress of the call whose control it is given
// (CallControl.h); made without one, it has its own, never cancelled.
class HostNameLookup : public NameLookup {
public:
    HostNameLookup() : m_control(&m_direct) {}
    explicit HostNameLookup(CallControl &control) : m_control(&control) {}
    HostNameLookup(const HostNameLookup &) = delete;
    HostNameLookup &operator=(const HostNameLookup &) = delete;

    bool present(const QByteArray &path) override;
    std::optional<QList<QByteArray>> entries(const QByteArray &folder) override;
    // EMFILE, ENFILE or ENOMEM when a listing failed for want of them, else 0.
    int resourceFailure() const { return m_resourceFailure; }

private:
    CallControl m_direct;
    CallControl *m_control;
    int m_resourceFailure = 0;
};

// The host path for a typed name, empty when the name has none; depends on
// nothing but its arguments.
QByteArray resolveHostName(const QString &typed, const QByteArray &workingDir,
                           const DriveMap &drives, NameLookup &lookup);
// The same with this user's drives (DriveMap::forThisUser()).
QByteArray resolveHostName(const QString &typed, const QByteArray &workingDir,
                           NameLookup &lookup);

// Makes the folder of drive C: and its WINDOWS folder where they are missing,
// so that the default name can be created on the first start. A WINDOWS
// folder spelt in another case counts as there. Without a data home nothing
// is made. Failures are not reported: a later LOAD or SAVE meets them and
// explains them as usual.
void makeDriveC(const DriveMap &drives, NameLookup &lookup);

// The process's working directory ("." when it cannot be had).
QByteArray currentDirectory();

} // namespace hitvane
