#pragma once

#include <chrono>
#include <functional>

namespace hitvane {

// How the host files wait for a pipe, a terminal or another device that has
// no data to read or no room to write. Descriptors are never blocking: a file
// that is not ready is waited for with poll() in short slices, and between
// slices the hook runs, so the caller's work (the window's timer, its
// painting) goes on. A file that makes no progress for stallLimit gives up
// with DeviceUnavailable, which the operator may retry.
struct HostWaiting {
    std::chrono::milliseconds stallLimit{5000};
    std::chrono::milliseconds slice{10};
    // Runs between slices; false gives the operation up (Abandoned): the
    // program is ending. Empty: the wait only sleeps.
    std::function<bool()> between;
};

} // namespace hitvane
