#include "fileaccess/threaded/FileWorker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>
#include <pthread.h>
#include <signal.h>

namespace hitvane {

namespace detail {

namespace {

// The worker runs file code only: names, buffers, system calls.
constexpr size_t kStackSize = 256 * 1024;

std::atomic<int> g_leftBehind{0};

} // namespace

class WorkerThread;

// Every worker thread that runs, for the end of the program; the condition
// is told whenever a worker finished a call.
struct Workers {
    std::mutex mutex;
    std::condition_variable callFinished;
    std::vector<WorkerThread *> running;
};

Workers &workers()
{
    static Workers *const all = new Workers; // outlives every thread
    return *all;
}

class WorkerThread {
public:
    // Hands a job to the thread.
    void enqueue(std::shared_ptr<WorkerJob> job)
    {
        {
            const std::lock_guard lock(m_queueMutex);
            m_queue.push_back(std::move(job));
            countIfLeftBehind();
        }
        m_queueChanged.notify_one();
    }

    // Sleeps at most `slice` or until job finished; whether it did.
    bool awaitFinished(const WorkerJob &job, std::chrono::milliseconds slice)
    {
        std::unique_lock lock(m_doneMutex);
        return m_done.wait_for(lock, slice, [&] { return job.state.load() & WorkerJob::Finished; });
    }

    // The caller gave up a job on this thread, with err. The thread stays
    // for what is handed to it later (letting go of the files opened on it)
    // and ends when its last FileWorker goes.
    void giveUp(FileError err)
    {
        int none = int(FileError::None);
        if (m_givenUpAs.compare_exchange_strong(none, int(err))) {
            const std::lock_guard lock(m_queueMutex);
            countIfLeftBehind();
        }
    }

    FileError givenUpAs() const { return FileError(m_givenUpAs.load()); }

    // The thread ends once its queue is empty.
    void stop()
    {
        {
            const std::lock_guard lock(m_queueMutex);
            m_stopping = true;
        }
        m_queueChanged.notify_one();
    }

    // Waits at most `wait` for the queue to be done.
    void drain(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_queueMutex);
        m_idle.wait_for(lock, wait, [&] { return m_queue.empty() && !m_current; });
    }

    static void *main(void *arg)
    {
        const std::unique_ptr<std::shared_ptr<WorkerThread>> self(
            static_cast<std::shared_ptr<WorkerThread> *>(arg));
        pthread_setname_np(pthread_self(), "file worker");
        WorkerThread *thread = self->get();
        {
            const std::lock_guard lock(workers().mutex);
            workers().running.push_back(thread);
        }
        thread->loop();
        {
            const std::lock_guard lock(workers().mutex);
            std::erase(workers().running, thread);
        }
        return nullptr;
    }

    // Gives up the call it runs and those it has yet to run, also when they
    // claimed their effect. Under the workers' lock.
    void endCalls()
    {
        const std::lock_guard lock(m_queueMutex);
        if (m_current)
            m_current->control.end();
        for (const std::shared_ptr<WorkerJob> &job : m_queue)
            job->control.end();
    }

    // Whether it runs a call that claimed its effect. Under the workers' lock.
    bool runsAClaimedCall()
    {
        const std::lock_guard lock(m_queueMutex);
        return m_current && m_current->control.claimed();
    }

private:
    void loop()
    {
        while (const std::shared_ptr<WorkerJob> job = next()) {
            if (!(job->state.load() & WorkerJob::GivenUp)) { // one given up before it began is not made
                job->run();
            }
            // A call that was cancelled and had not claimed its effect is
            // given up, whatever it returned: it may have stopped half way
            // without a word (a hash cut short, a listing left incomplete).
            unsigned ends = WorkerJob::Finished;
            if (job->control.cancelled() && !job->control.claimed())
                ends |= WorkerJob::GivenUp;
            const unsigned before = job->state.fetch_or(ends);
            if ((before | ends) & WorkerJob::GivenUp)
                job->discard();
            if (!(before & WorkerJob::GivenUp)) { // its caller still waits
                { const std::lock_guard lock(m_doneMutex); }
                m_done.notify_all();
                if (job->ended)
                    job->ended();
            }
            {
                const std::lock_guard lock(m_queueMutex);
                m_current.reset();
                if (m_queue.empty()) {
                    m_idle.notify_all();
                    if (m_counted) {
                        m_counted = false;
                        g_leftBehind.fetch_sub(1);
                    }
                }
            }
            { const std::lock_guard lock(workers().mutex); }
            workers().callFinished.notify_all();
        }
    }

    // A thread given up on counts among those left behind while it has
    // something to do. Under the queue's lock.
    void countIfLeftBehind()
    {
        if (!m_counted && givenUpAs() != FileError::None && (m_current || !m_queue.empty())) {
            m_counted = true;
            g_leftBehind.fetch_add(1);
        }
    }

    // The next job, or nullptr once stopped with nothing left to do.
    std::shared_ptr<WorkerJob> next()
    {
        std::unique_lock lock(m_queueMutex);
        m_queueChanged.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
        if (m_queue.empty())
            return nullptr;
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        return m_current;
    }

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::condition_variable m_idle;
    std::deque<std::shared_ptr<WorkerJob>> m_queue;
    std::shared_ptr<WorkerJob> m_current; // the call it runs
    bool m_stopping = false;
    bool m_counted = false; // among those left behind

    std::mutex m_doneMutex;
    std::condition_variable m_done;

    std::atomic<int> m_givenUpAs{int(FileError::None)};
};

} // namespace detail

using detail::WorkerJob;
using detail::WorkerThread;

std::shared_ptr<FileWorker> FileWorker::start()
{
    auto thread = std::make_shared<WorkerThread>();
    auto *arg = new std::shared_ptr<WorkerThread>(thread);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, detail::kStackSize);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The thread starts with every signal held back: SIGTERM and the others
    // are the window's to take, and a signal must not cut a wait on a file
    // system short.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t id;
    const int err = pthread_create(&id, &attr, &WorkerThread::main, arg);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        delete arg;
        return nullptr;
    }
    return std::shared_ptr<FileWorker>(new FileWorker(std::move(thread)));
}

FileWorker::FileWorker(std::shared_ptr<WorkerThread> thread) : m_thread(std::move(thread)) {}

FileWorker::~FileWorker()
{
    m_thread->stop();
}

FileError FileWorker::givenUpAs() const
{
    return m_thread->givenUpAs();
}

void FileWorker::drain(std::chrono::milliseconds wait)
{
    m_thread->drain(wait);
}

int FileWorker::leftBehind()
{
    return detail::g_leftBehind.load();
}

void FileWorker::enqueue(std::shared_ptr<WorkerJob> job)
{
    m_thread->enqueue(std::move(job));
}

bool FileWorker::endCalls(std::chrono::milliseconds wait)
{
    detail::Workers &all = detail::workers();
    std::unique_lock lock(all.mutex);
    for (WorkerThread *thread : all.running)
        thread->endCalls();
    return all.callFinished.wait_for(lock, wait, [&] {
        return std::none_of(all.running.begin(), all.running.end(),
                            [](WorkerThread *thread) { return thread->runsAClaimedCall(); });
    });
}

namespace {

WorkerWaiting::Clock::time_point nowBy(const WorkerWaiting &waiting)
{
    return waiting.clock ? waiting.clock() : WorkerWaiting::Clock::now();
}

// The result of a job that finished: given up on the worker when the end of
// the program cancelled it.
FileError finishedResult(const WorkerJob &job)
{
    return job.state.load() & WorkerJob::GivenUp ? FileError::Abandoned : job.result;
}

} // namespace

// The caller's clock for one call: when it last moved.
class FileWorker::Watch {
public:
    // Watches job from its hand-over at `handedOver`.
    Watch(const WorkerWaiting &waiting, const WorkerJob &job, WorkerWaiting::Clock::time_point handedOver)
        : m_waiting(waiting), m_seen(job.control.progress()), m_lastProgress(handedOver)
    {
    }

    // One look at the call at `at`: DeviceUnavailable once it made no
    // progress for the stall limit (it is cancelled then), unless it claimed
    // its effect: such a call is waited for, however long it takes.
    FileError look(WorkerJob &job, WorkerWaiting::Clock::time_point at)
    {
        if (const std::uint64_t p = job.control.progress(); p != m_seen) {
            m_seen = p;
            m_lastProgress = at;
        } else if (at - m_lastProgress >= m_waiting.stallLimit) {
            if (job.control.cancel())
                return FileError::DeviceUnavailable;
            m_lastProgress = at;
        }
        return FileError::None;
    }

private:
    const WorkerWaiting &m_waiting;
    std::uint64_t m_seen;
    WorkerWaiting::Clock::time_point m_lastProgress;
};

FileError FileWorker::settle(WorkerJob &job, FileError err)
{
    // Given up, unless it finished meanwhile: then its result stands,
    // unless the worker found it cancelled when it ended.
    unsigned s = job.state.load();
    while (!(s & WorkerJob::Finished)) {
        if (job.state.compare_exchange_weak(s, s | WorkerJob::GivenUp)) {
            m_thread->giveUp(err);
            return err;
        }
    }
    return s & WorkerJob::GivenUp ? err : job.result;
}

bool FileWorker::refuse(WorkerJob &job, FileError &err)
{
    err = givenUpAs();
    if (err == FileError::None)
        return false;
    job.control.end();
    job.state.fetch_or(WorkerJob::GivenUp);
    return true;
}

FileError FileWorker::handOver(const std::shared_ptr<WorkerJob> &job, const WorkerWaiting &waiting)
{
    if (FileError err; refuse(*job, err))
        return err;
    const auto handedOver = nowBy(waiting);
    Watch watch(waiting, *job, handedOver);
    enqueue(job);
    for (;;) {
        if (m_thread->awaitFinished(*job, waiting.slice))
            return finishedResult(*job);
        const auto at = nowBy(waiting);
        FileError err = watch.look(*job, at);
        if (err == FileError::None && waiting.between
            && !waiting.between(std::chrono::duration_cast<std::chrono::milliseconds>(at - handedOver))) {
            job->control.end();
            err = FileError::Abandoned;
        }
        if (err != FileError::None)
            return settle(*job, err);
    }
}

// ---------------------------------------------------------------------------
// A call handed over without a wait
// ---------------------------------------------------------------------------

struct FileWorker::Started::State {
    std::shared_ptr<FileWorker> worker;
    std::shared_ptr<WorkerJob> job;
    WorkerWaiting waiting;
    std::optional<Watch> watch;
    std::optional<FileError> over; // once the caller knows how it ended
};

FileWorker::Started::Started(std::shared_ptr<FileWorker> worker, std::shared_ptr<WorkerJob> job,
                             WorkerWaiting waiting)
    : m_state(std::make_unique<State>())
{
    m_state->worker = std::move(worker);
    m_state->job = std::move(job);
    m_state->waiting = std::move(waiting);
    if (FileError err; m_state->worker->refuse(*m_state->job, err)) {
        m_state->over = err;
        return;
    }
    m_state->watch.emplace(m_state->waiting, *m_state->job, nowBy(m_state->waiting));
    m_state->worker->enqueue(m_state->job);
}

FileWorker::Started::~Started()
{
    giveUp();
}

std::optional<FileError> FileWorker::Started::look()
{
    State &s = *m_state;
    if (s.over)
        return s.over;
    if (s.job->state.load() & WorkerJob::Finished)
        s.over = finishedResult(*s.job);
    else if (const FileError err = s.watch->look(*s.job, nowBy(s.waiting)); err != FileError::None)
        s.over = s.worker->settle(*s.job, err);
    return s.over;
}

void FileWorker::Started::giveUp()
{
    State &s = *m_state;
    if (s.over)
        return;
    s.job->control.end();
    s.over = s.worker->settle(*s.job, FileError::Abandoned);
}

} // namespace hitvane
