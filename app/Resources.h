#pragma once

// What the program takes before Qt starts, so that nothing has to be had
// later, when descriptors may have run out.

namespace hitvane {

// The threads Qt's painting scales large pictures on, made now and kept for
// the life of the program. Qt makes them on demand and lets them go after
// 30 idle seconds; made again later, each needs a descriptor for its event
// loop's wake-up, and glib ends the program when there is none. Waits for
// them to run.
void startImageThreads();

} // namespace hitvane
