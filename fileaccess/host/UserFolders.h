#pragma once

#include <QByteArray>
#include <optional>
#include <sys/types.h>

namespace hitvane {

// ---------------------------------------------------------------------------
// The folders the program makes and works in belong to the user it runs as
// (its effective user), and never to anyone else:
//
//   - The data home, where the drive folders are, is $XDG_DATA_HOME, else
//     $HOME/.local/share, as every XDG program finds it, but only where it
//     lies in a place of the user's own: the nearest folder of its path that
//     exists belongs to the user, or is a sticky folder everyone may write
//     (like /tmp, where each one's folders stay each one's).
//   - $HOME counts only when it is an existing folder that belongs to the
//     user. A HOME of another user (root started with another user's
//     environment, "sudo -E") is replaced by the home the password database
//     gives the user, when that is one of the user's own; else there is
//     none. A HOME that does not exist means no home, as /nonexistent does
//     for system users, and is never made. With neither HOME nor
//     XDG_DATA_HOME set there is no data home either.
//
// The program runs as installed when its folder is not one of the user's
// own: it lies under /usr (with /usr/local), /opt, /bin or /sbin, where
// packages and "make install" put programs and nobody builds, or it belongs
// to another user. Root owns the system's folders and may write them all, so
// neither the owner nor the permission alone can tell root's installed
// program from root's own build; the place does. A program run from the
// user's own folder (a build folder, ~/bin) is not installed.
// ---------------------------------------------------------------------------

// What the choice needs to know of the host.
class UserHost {
public:
    struct Folder {
        uid_t owner = 0;
        // Sticky and writable by everyone, like /tmp.
        bool stickyForAll = false;
    };

    virtual ~UserHost() = default;
    // The user the program runs as.
    virtual uid_t user() = 0;
    // An environment variable, nullopt when it is not set.
    virtual std::optional<QByteArray> variable(const char *name) = 0;
    // The folder at this path, links followed; nullopt when there is no
    // folder there (nothing, something else, or it cannot be looked at).
    virtual std::optional<Folder> folder(const QByteArray &path) = 0;
    // Whether anything at all is at this path (links not followed).
    virtual bool present(const QByteArray &path) = 0;
    // The user's home in the password database, empty when it gives none.
    virtual QByteArray accountHome() = 0;
};

// The host itself: geteuid, the environment, stat, getpwuid_r.
class RealUserHost : public UserHost {
public:
    uid_t user() override;
    std::optional<QByteArray> variable(const char *name) override;
    std::optional<Folder> folder(const QByteArray &path) override;
    bool present(const QByteArray &path) override;
    QByteArray accountHome() override;
};

// The data home of the user the program runs as by the rules above, without
// a trailing "/"; empty when there is none.
QByteArray ownDataHome(UserHost &host);

// Whether a program in this folder (an absolute path without links) runs as
// installed, by the rule above. An empty folder (not found) is not.
bool runsAsInstalled(const QByteArray &programFolder, UserHost &host);

} // namespace hitvane
