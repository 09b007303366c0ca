#include "fileaccess/threaded/FileWorker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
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

FileError FileWorker::handOver(const std::shared_ptr<WorkerJob> &job, const WorkerWaiting &waiting)
{
    if (const FileError err = givenUpAs(); err != FileError::None) {
        job->control.end();
        job->state.fetch_or(WorkerJob::GivenUp);
        return err;
    }
    const auto now = [&waiting] { return waiting.clock ? waiting.clock() : WorkerWaiting::Clock::now(); };
    const auto handedOver = now();
    enqueue(job);

    std::uint64_t seen = job->control.progress();
    auto lastProgress = handedOver;
    for (;;) {
        if (m_thread->awaitFinished(*job, waiting.slice)) {
            // Given up on the worker: the end of the program cancelled it.
            return job->state.load() & WorkerJob::GivenUp ? FileError::Abandoned : job->result;
        }
        FileError err = FileError::None;
        const auto at = now();
        if (const std::uint64_t p = job->control.progress(); p != seen) {
            seen = p;
            lastProgress = at;
        } else if (at - lastProgress >= waiting.stallLimit) {
            // A call that claimed its effect is waited for, however long it
            // takes.
            if (job->control.cancel())
                err = FileError::DeviceUnavailable;
            else
                lastProgress = at;
        }
        if (err == FileError::None && waiting.between
            && !waiting.between(std::chrono::duration_cast<std::chrono::milliseconds>(at - handedOver))) {
            job->control.end();
            err = FileError::Abandoned;
        }
        if (err == FileError::None)
            continue;
        // Given up, unless it finished meanwhile: then its result stands,
        // unless the worker found it cancelled when it ended.
        unsigned s = job->state.load();
        while (!(s & WorkerJob::Finished)) {
            if (job->state.compare_exchange_weak(s, s | WorkerJob::GivenUp)) {
                m_thread->giveUp(err);
                return err;
            }
        }
        return s & WorkerJob::GivenUp ? err : job->result;
    }
}

} // namespace hitvane
