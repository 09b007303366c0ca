#pragma once

#include <atomic>
#include <cstdint>

namespace hitvane {

// ---------------------------------------------------------------------------
// The control of one file call, handed to it by whoever makes the call, as
// each call that may wait on a file system takes it as a parameter: a call
// that takes none cannot be given up, and a call that claims through it is
// where it may take effect.
//
// A call may run on a worker thread while its caller waits beside it
// (threaded/FileWorker.h). The caller gives the call up when it makes no
// progress for a while, or when the program ends; from then on the call
// stops where it can and takes no effect. The call tells its caller that it
// moves (progressed), asks whether it was given up (cancelled), and claims
// the step that takes effect before it takes it (claim): from the claim on,
// its caller waits for its result and no longer gives it up for want of
// progress; only the end of the program still does, and then the claimed
// step finishes or puts back what it did.
//
// A control made by a caller that waits on its own thread (a test that uses
// the host file system directly) is never cancelled.
// ---------------------------------------------------------------------------
class CallControl {
public:
    CallControl() = default;
    CallControl(const CallControl &) = delete;
    CallControl &operator=(const CallControl &) = delete;

    // --- The call's side ---

    // Bytes moved, or a system call that may wait on a file system returned:
    // the caller's clock for giving up starts again.
    void progressed() { m_progress.fetch_add(1, std::memory_order_relaxed); }

    // True once the caller gave the call up: it then stops where it can and
    // leaves things as they were (a claimed step finishes or puts back what
    // it did).
    bool cancelled() const { return m_state.load() & kCancelled; }

    // Claims the step that takes effect, just before it is taken (the rename
    // of a replacement, the first write of a rewrite in place): true when the
    // call was not given up, and from then on the caller waits for its
    // result; false when it was given up first, and then the step must not
    // be taken.
    bool claim()
    {
        unsigned s = m_state.load();
        while (!(s & kCancelled)) {
            if (m_state.compare_exchange_weak(s, s | kClaimed))
                return true;
        }
        return false;
    }

    // --- The caller's side ---

    // How often the call progressed so far.
    std::uint64_t progress() const { return m_progress.load(std::memory_order_relaxed); }

    // Whether the call claimed its effect.
    bool claimed() const { return m_state.load() & kClaimed; }

    // Gives the call up, unless it claimed its effect: whether it is given
    // up now.
    bool cancel()
    {
        unsigned s = m_state.load();
        while (!(s & kClaimed)) {
            if (m_state.compare_exchange_weak(s, s | kCancelled))
                return true;
        }
        return s & kCancelled;
    }

    // Gives the call up also when it claimed its effect: the program ends,
    // and nobody waits for the result.
    void end() { m_state.fetch_or(kCancelled); }

private:
    static constexpr unsigned kCancelled = 1;
    static constexpr unsigned kClaimed = 2;

    std::atomic<unsigned> m_state{0};
    std::atomic<std::uint64_t> m_progress{0};
};

} // namespace hitvane
