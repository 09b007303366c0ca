#include "fileaccess/threaded/FileWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace hitvane {

namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

// The worker runs file code only: names, buffers, system calls.
constexpr size_t kStackSize = 256 * 1024;

// How long each side spins before it sleeps. A call on a local disk is over
// within the caller's spin, and the next call of the same command comes
// within the worker's, so neither waits for the scheduler on the way (which
// costs tens of microseconds, hundreds on a busy machine). The caller's spin
// is one slice of its wait: its events wait no longer than they would.
constexpr auto kCallerSpin = std::chrono::microseconds(1000);
constexpr auto kWorkerSpin = std::chrono::microseconds(200);

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until ready() or for `limit`; whether ready() came. After the first
// few microseconds the processor is offered to other threads between looks,
// the worker among them where the two share a processor.
template <class Ready>
bool spinFor(std::chrono::microseconds limit, Ready ready)
{
    const auto start = Clock::now();
    const auto end = start + limit;
    const auto politeFrom = start + std::chrono::microseconds(20);
    while (!ready()) {
        const auto now = Clock::now();
        if (now >= end)
            return false;
        if (now >= politeFrom)
            sched_yield();
        else
            relax();
    }
    return true;
}

std::atomic<int> g_leftBehind{0};

} // namespace

class WorkerThread {
public:
    // Hands a job to the thread.
    void enqueue(std::shared_ptr<WorkerJob> job)
    {
        {
            const std::lock_guard lock(m_queueMutex);
            m_queue.push_back(std::move(job));
            m_pending.fetch_add(1);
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
        m_idle.wait_for(lock, wait, [&] { return m_queue.empty() && !m_running; });
    }

    static void *main(void *arg)
    {
        const std::unique_ptr<std::shared_ptr<WorkerThread>> self(
            static_cast<std::shared_ptr<WorkerThread> *>(arg));
        pthread_setname_np(pthread_self(), "file worker");
        (*self)->loop();
        return nullptr;
    }

private:
    void loop()
    {
        while (const std::shared_ptr<WorkerJob> job = next()) {
            if (!(job->state.load() & WorkerJob::GivenUp)) { // one given up before it began is not made
                job->run();
            }
            const unsigned before = job->state.fetch_or(WorkerJob::Finished);
            if (before & WorkerJob::GivenUp) {
                job->discard();
            } else {
                { const std::lock_guard lock(m_doneMutex); }
                m_done.notify_all();
            }
            const std::lock_guard lock(m_queueMutex);
            m_running = false;
            if (m_queue.empty()) {
                m_idle.notify_all();
                if (m_counted) {
                    m_counted = false;
                    g_leftBehind.fetch_sub(1);
                }
            }
        }
    }

    // A thread given up on counts among those left behind while it has
    // something to do. Under the queue's lock.
    void countIfLeftBehind()
    {
        if (!m_counted && givenUpAs() != FileError::None && (m_running || !m_queue.empty())) {
            m_counted = true;
            g_leftBehind.fetch_add(1);
        }
    }

    // The next job, or nullptr once stopped with nothing left to do.
    std::shared_ptr<WorkerJob> next()
    {
        spinFor(kWorkerSpin, [&] { return m_pending.load() > 0; });
        std::unique_lock lock(m_queueMutex);
        m_queueChanged.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
        if (m_queue.empty())
            return nullptr;
        std::shared_ptr<WorkerJob> job = std::move(m_queue.front());
        m_queue.pop_front();
        m_pending.fetch_sub(1);
        m_running = true;
        return job;
    }

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::condition_variable m_idle;
    std::deque<std::shared_ptr<WorkerJob>> m_queue;
    std::atomic<int> m_pending{0};
    bool m_running = false;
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

FileError FileWorker::handOver(const std::shared_ptr<WorkerJob> &job, const WorkerWaiting &waiting,
                               const CallControl &callers)
{
    using detail::Clock;
    if (const FileError err = givenUpAs(); err != FileError::None) {
        job->control.end();
        job->state.fetch_or(WorkerJob::GivenUp);
        return err;
    }
    const auto finished = [&] { return bool(job->state.load() & WorkerJob::Finished); };
    const auto handedOver = Clock::now();
    enqueue(job);
    if (detail::spinFor(detail::kCallerSpin, finished))
        return job->result;

    std::uint64_t seen = job->control.progress();
    auto lastProgress = Clock::now();
    for (;;) {
        if (m_thread->awaitFinished(*job, waiting.slice))
            return job->result;
        FileError err = FileError::None;
        const auto now = Clock::now();
        if (const std::uint64_t p = job->control.progress(); p != seen) {
            seen = p;
            lastProgress = now;
        } else if (now - lastProgress >= waiting.stallLimit) {
            // A call that claimed its effect is waited for, however long it
            // takes.
            if (job->control.cancel())
                err = FileError::DeviceUnavailable;
            else
                lastProgress = now;
        }
        if (err == FileError::None
            && (callers.cancelled()
                || (waiting.between
                    && !waiting.between(std::chrono::duration_cast<std::chrono::milliseconds>(now - handedOver))))) {
            job->control.end();
            err = FileError::Abandoned;
        }
        if (err == FileError::None)
            continue;
        // Given up, unless it finished meanwhile: then its result stands
        // (one that ended because it saw itself given up tells why).
        unsigned s = job->state.load();
        while (!(s & WorkerJob::Finished)) {
            if (job->state.compare_exchange_weak(s, s | WorkerJob::GivenUp)) {
                m_thread->giveUp(err);
                return err;
            }
        }
        return job->result == FileError::Abandoned ? err : job->result;
    }
}

} // namespace hitvane
