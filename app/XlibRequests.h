#pragma once

namespace hitvane {

// Qt talks to the X server through XCB, over a connection that the X library
// (Xlib) opened and still shares. Xlib keeps a small record of every request
// sent on it while Xlib holds the connection, and lets go of the records only
// when it reads a reply itself, which in a Qt program it never does: each box
// shown adds a few hundred bytes that stay until the program ends. A round
// trip through Xlib lets it drop them. Does nothing without an X display.
void releaseXlibRequests();

} // namespace hitvane
