#pragma once

// The program's own dealings with the X server, beside Qt's.
//
// Before Qt is started: is there a display to show the window on? Qt's own
// answer to a missing X display is a multi-line abort, so the program looks
// first and, when there is none, says so in one line.

#include <functional>
#include <string>

namespace hitvane {

// The environment variables that decide where Qt shows its windows.
struct DisplayEnvironment {
    std::string qpaPlatform;    // QT_QPA_PLATFORM
    std::string display;        // DISPLAY
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string sessionType;    // XDG_SESSION_TYPE
};

DisplayEnvironment currentDisplayEnvironment();

// Whether an X server answers at that display name.
bool canConnectToX(const std::string &display);

// The one-line reason why no window can be shown, or "" when Qt may go ahead.
// Only the X platform is checked; any other platform Qt would pick (named in
// QT_QPA_PLATFORM, or Wayland when there is a compositor) is left to Qt.
std::string displayProblem(const DisplayEnvironment &env,
                           const std::function<bool(const std::string &)> &canConnect);

// The Qt platform plugin the program asks for when the environment names
// none, or "": Wayland when there is a compositor and no X display, which
// Qt on its own would take only in a session that says it is Wayland's.
std::string platformToChoose(const DisplayEnvironment &env);

// Before Qt starts, each only where the user has not set it:
// - QT_QPA_PLATFORM to platformToChoose() where that names one;
// - QT_XCB_NO_MITSHM=1: on X, Qt then sends the window's changed pictures
//   in requests instead of through shared memory, which costs a round trip
//   to the X server before every repaint. The wheels and the tray repaint
//   small areas up to 60 times a second each, and the round trips cost more
//   than the copies.
void choosePlatform(const DisplayEnvironment &env);

// Once Qt runs: hands the requests Qt has queued for the X server to it now.
// Does nothing where Qt does not talk to an X server of its own.
void flushXRequests();

} // namespace hitvane
