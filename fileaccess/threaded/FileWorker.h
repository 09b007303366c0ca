#pragma once

#include "fileaccess/CallControl.h"
#include "fileaccess/FileError.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace hitvane {

// ---------------------------------------------------------------------------
// A thread of its own for calls that may wait on a file system, and the
// caller's side of waiting for them.
//
// The caller hands a call over and waits beside it on a condition variable,
// in slices with WorkerWaiting's hook run between them, so that the caller's
// own work (the window's timer, its painting) goes on; or it hands the call
// over without a wait (start()), learns of its end from the worker, and
// looks at it now and then for the stall limit. This is the one clock
// that gives a call up: when the call made no progress for the stall limit
// (DeviceUnavailable), unless it claimed its effect, and when the hook says
// so (Abandoned). The file layers below wait for nothing on a clock of their
// own: they wait until their call is done or given up.
//
// A call given up may hang on for ever, or end later: it must then take no
// effect. Each call is handed a control of its own (CallControl.h), through
// which it tells of its progress and learns that it was given up. One rule
// decides how a call ends, here and not in each call: a call whose control
// was cancelled before it ended, and that had not claimed its effect, ends
// as given up whatever it returned (it may have stopped half way and
// returned nothing wrong), and whatever it produced (an open file, bytes
// read) is let go of on the worker, never handed to the caller. The worker itself is given up with the
// call: its thread is left to end whenever the call does, later calls on it
// end at once with the same error, and the caller takes another worker.
//
// The calls on one worker run one after another in the order they were
// handed over, so a file that was opened on a worker is used and let go of
// there alone. Threads are made by start(); nothing here makes one later.
// ---------------------------------------------------------------------------

// How the caller waits for a call on a worker.
struct WorkerWaiting {
    using Clock = std::chrono::steady_clock;

    // No progress for this long gives the call up (DeviceUnavailable),
    // unless it claimed its effect: then it is waited for.
    std::chrono::milliseconds stallLimit{5000};
    // How long the caller sleeps between two runs of the hook.
    std::chrono::milliseconds slice{1};
    // Runs between slices with the time waited so far; false gives the call
    // up (Abandoned), also one that claimed its effect: the program is
    // ending. Empty: the wait only sleeps.
    std::function<bool(std::chrono::milliseconds waited)> between;
    // The clock the stall limit and the time waited are read from; empty:
    // Clock::now. Tests move a clock of their own.
    std::function<Clock::time_point()> clock;
};

namespace detail {

class WorkerThread;

// One call handed to a worker.
class WorkerJob {
public:
    // GivenUp: by the caller, or by the worker for a call that ended
    // cancelled and unclaimed; its outputs are let go of on the worker.
    enum State : unsigned { Finished = 1, GivenUp = 2 };

    virtual ~WorkerJob() = default;
    // Makes the call, on the worker.
    virtual void run() = 0;
    // Lets go of what a call given up produced, on the worker.
    virtual void discard() {}

    std::atomic<unsigned> state{0};
    // The call's control: its progress, and whether it was given up.
    CallControl control;
    FileError result = FileError::None;
    // Run on the worker once the call ended, unless its caller gave it up
    // before: how a caller that does not wait learns of the end.
    std::function<void()> ended;
};

// A call whose outputs are kept in the job until the caller takes them.
template <class Work, class... Out>
class CallJob final : public WorkerJob {
public:
    explicit CallJob(Work work) : m_work(std::move(work)) {}
    void run() override
    {
        result = std::apply([this](Out &...o) { return m_work(control, o...); }, outputs);
    }
    void discard() override { outputs = {}; }

    std::tuple<Out...> outputs;

private:
    Work m_work;
};

// Work nobody waits for.
template <class Work>
class PostedJob final : public WorkerJob {
public:
    explicit PostedJob(Work work) : m_work(std::move(work)) {}
    void run() override { m_work(); }

private:
    Work m_work;
};

} // namespace detail

class FileWorker {
public:
    // A worker with a thread of its own (a small stack, every signal held
    // back so that they reach the window's thread), or nullptr when no thread
    // can be made.
    static std::shared_ptr<FileWorker> start();

    // The thread ends once everything handed to it is done.
    ~FileWorker();
    FileWorker(const FileWorker &) = delete;
    FileWorker &operator=(const FileWorker &) = delete;

    // Runs work(control, outs...) on the worker with a control and outputs
    // of its own, and waits for it as waiting says. When it ended in time,
    // its outputs go to outs and its result comes back; when it was given up
    // (see above), outs are reset and the result is the error it was given
    // up with.
    template <class Work, class... Out>
    FileError call(const WorkerWaiting &waiting, Work work, Out &...outs)
    {
        auto job = std::make_shared<detail::CallJob<Work, Out...>>(std::move(work));
        const FileError err = handOver(job, waiting);
        if (job->state.load() & detail::WorkerJob::GivenUp)
            ((outs = Out{}), ...);
        else
            takeOutputs(job->outputs, std::index_sequence_for<Out...>{}, outs...);
        return err;
    }

    // A call handed over without a wait (start()): the caller looks at it
    // when it likes, and gives it up when it no longer wants it.
    class Started {
    public:
        // Gives the call up (Abandoned) unless it is over.
        ~Started();
        Started(const Started &) = delete;
        Started &operator=(const Started &) = delete;

        // Whether the call is over, and how: its result once it ended, or
        // the error it was given up with, DeviceUnavailable when this look
        // found that it made no progress for the stall limit (unless it
        // claimed its effect). Nothing while it runs.
        std::optional<FileError> look();
        // Gives the call up, also one that claimed its effect (Abandoned),
        // unless it is over.
        void giveUp();

    private:
        friend class FileWorker;
        struct State;
        Started(std::shared_ptr<FileWorker> worker, std::shared_ptr<detail::WorkerJob> job,
                WorkerWaiting waiting);
        std::unique_ptr<State> m_state;
    };

    // Runs work(control) on the worker, as call() does, without waiting for
    // it: ended() runs on the worker once the call ended, unless it was
    // given up before (a call on a worker given up on is over at once, and
    // ended() never runs). The stall limit and clock are waiting's; its hook
    // and slice are not used.
    template <class Work>
    static std::unique_ptr<Started> start(const std::shared_ptr<FileWorker> &worker, const WorkerWaiting &waiting,
                                          Work work, std::function<void()> ended)
    {
        auto job = std::make_shared<detail::CallJob<Work>>(std::move(work));
        job->ended = std::move(ended);
        return std::unique_ptr<Started>(new Started(worker, std::move(job), waiting));
    }

    // Runs work on the worker after what was handed to it before, and waits
    // for nothing: letting go of a file.
    template <class Work>
    void post(Work work)
    {
        enqueue(std::make_shared<detail::PostedJob<Work>>(std::move(work)));
    }

    // None while the worker is in use; once a call on it was given up, the
    // error it was given up with, which every later call gets at once.
    FileError givenUpAs() const;

    // Waits at most `wait` for the calls handed over so far to be done.
    void drain(std::chrono::milliseconds wait);

    // How many workers that were given up still run a call.
    static int leftBehind();

    // The end of the program: gives up every call still running on a worker,
    // also those that claimed their effect (CallControl::end), and waits at
    // most `wait` for those that claimed it to finish or put back what they
    // did; a call that did not claim its effect takes none and is not waited
    // for. Whether none that claimed its effect still runs.
    static bool endCalls(std::chrono::milliseconds wait);

private:
    explicit FileWorker(std::shared_ptr<detail::WorkerThread> thread);

    class Watch;

    FileError handOver(const std::shared_ptr<detail::WorkerJob> &job, const WorkerWaiting &waiting);
    // True, with the error, when the worker was given up on: the job is
    // given up too, and never handed over.
    bool refuse(detail::WorkerJob &job, FileError &err);
    // Gives job up with err, unless it finished: how it ends.
    FileError settle(detail::WorkerJob &job, FileError err);
    void enqueue(std::shared_ptr<detail::WorkerJob> job);

    template <class Tuple, std::size_t... I, class... Out>
    static void takeOutputs(Tuple &from, std::index_sequence<I...>, Out &...outs)
    {
        ((outs = std::move(std::get<I>(from))), ...);
    }

    std::shared_ptr<detail::WorkerThread> m_thread;
};

} // namespace hitvane
