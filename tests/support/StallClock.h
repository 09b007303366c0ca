#pragma once

// The stall clock of a threaded file system under test, moved by the test
// instead of by the machine: it stands still until the test says the call
// waited on hangs (hangsWhen), and from then on every look at it moves it on
// by an hour, past any stall limit, so the call is given up at the caller's
// next look that finds no progress. The test may also move it by hand
// (advance). So no test races a real time limit: what a call is given up
// for is what the test arranged, however fast or slow the machine runs.

#include "fileaccess/threaded/FileWorker.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace hitvane::test {

class StallClock {
public:
    using Clock = WorkerWaiting::Clock;

    // Checked at each look; true: the call waited on hangs.
    std::function<bool()> hangsWhen;

    Clock::time_point now()
    {
        if (hangsWhen && hangsWhen())
            m_ms += 3600 * 1000;
        return Clock::time_point(std::chrono::milliseconds(m_ms.load()));
    }

    void advance(std::chrono::milliseconds by) { m_ms += by.count(); }

    // Waiting with this clock, a stall limit of a second of it, and hook as
    // the caller's work between slices (none: it only sleeps).
    WorkerWaiting waiting(std::function<bool(std::chrono::milliseconds)> hook = {})
    {
        WorkerWaiting w;
        w.stallLimit = std::chrono::seconds(1);
        w.between = std::move(hook);
        w.clock = [this] { return now(); };
        return w;
    }

private:
    std::atomic<long long> m_ms{3600 * 1000};
};

} // namespace hitvane::test
