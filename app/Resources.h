#pragma once

// What the program takes before Qt starts, so that nothing has to be had
// later, when memory or descriptors may have run out; and so that a failure
// to get it ends the program with one line on stderr rather than a hang.

namespace hitvane {

// Before any thread starts: all threads share the one heap (glibc would give
// each thread that allocates an arena of its own, with 64 MiB of address
// space apiece), and a thread that asks for no stack size gets 512 KiB
// rather than the 8 MiB of the stack limit. None of the program's threads or
// Qt's (the X event reader, the bus, the image threads) needs more, and a
// program under an address space limit then starts with room to spare.
void keepThreadsSmall();

// From now on a thread that cannot be made, or memory that cannot be had,
// ends the program at once with one line on stderr and exit status 1: Qt's
// report that it could not start a thread (a Qt thread that did not start
// leaves whoever waits for it waiting for ever: the painting for its image
// threads, the accessibility bridge for its bus thread, and the window with
// them, deaf to SIGTERM), and a std::bad_alloc that nothing caught.
void endWithALineWhenShort();

// The threads Qt's painting scales large pictures on, made now and kept for
// the life of the program. Qt makes them on demand and lets them go after
// 30 idle seconds; made again later, each needs a descriptor for its event
// loop's wake-up, and glib ends the program when there is none. Does not
// wait for them to run: they come up beside Qt's own start.
void startImageThreads();

} // namespace hitvane
