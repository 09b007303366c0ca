#pragma once

#include <chrono>

namespace hitvane {

// How long the process may outlive its window for a write that took effect
// in part: a server that never answers keeps it no longer.
inline constexpr std::chrono::seconds kEndWait(10);

// The end of the process once its window is gone, whatever ended it (EXIT,
// a close of the window, SIGTERM, SIGINT, SIGHUP, or the display going
// away). Every file call still running is given up, and one that took
// effect in part (a rewrite in place under way) is waited for, at most
// kEndWait, to finish or put the old bytes back. When a call was left
// running, or always is set, the process ends here with status, by
// _exit(): a call that hangs may wake at any moment, so nothing it could
// touch is taken down. Otherwise it returns, and the caller ends as usual.
void endAfterTheWindow(int status, bool always = false);

// From now on, a connection to the X server that breaks (the server ended,
// the session logged out) ends the program through endAfterTheWindow with
// status 1, as SIGTERM ends it once its window is gone, instead of at once:
// Qt's xcb platform calls exit() the moment it finds the connection broken
// (after its warning "The X11 connection broke"), and Xlib's own handler of
// an I/O error does the same, either of them in the middle of a SAVE (Qt's
// Wayland platform calls _exit() when its compositor goes). All are heard:
// Qt's warnings through the message handler, Xlib's error through an I/O
// error handler of its own, and any other exit() while the window runs
// through an exit handler. Call once, after the QApplication.
void endWhenTheDisplayBreaks();

// The window has ended as usual: an exit() from here on is the program's
// own.
void displayNoLongerWatched();

} // namespace hitvane
