#pragma once

namespace hitvane {

// Qt talks to the X server through XCB, over a connection that the X library
// (Xlib) opened and still shares. Xlib keeps a small record of every request
// sent on it while Xlib holds the connection, and lets go of the records only
// when it reads a reply itself, which in a Qt program it never does: each box
// shown adds a few hundred bytes that stay until the program ends. A round
// trip through Xlib lets it drop them. Does nothing without an X display.
void releaseXlibRequests();

// Whether a window manager runs on the X display of window: one that follows
// the desktop conventions (EWMH) names a window of its own in the root
// window's _NET_SUPPORTING_WM_CHECK, and that window names itself the same
// way (a name left behind by a manager that has ended names a window that
// is gone). True off X, where the platform places windows itself.
bool windowManagerRunning(unsigned long window);

} // namespace hitvane
