#include "fileaccess/threaded/ThreadedFileSystem.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace hitvane {

namespace {

// How long the end of the program waits for the worker in use to let go of
// the files handed to it.
constexpr auto kLastCallsWait = std::chrono::milliseconds(250);

// Runs work(*target, control, outs...) on worker and waits for it as
// waiting says: every call of the file system and of its files goes this
// way.
template <class Target, class Work, class... Out>
FileError callOn(FileWorker &worker, const WorkerWaiting &waiting, Target target, Work work, Out &...outs)
{
    return worker.call(
        waiting,
        [target = std::move(target), work = std::move(work)](CallControl &control, Out &...o) {
            return work(*target, control, o...);
        },
        outs...);
}

// A file of the inner file system, used on the worker that opened it.
class ThreadedOpenFile final : public OpenFile {
public:
    ThreadedOpenFile(std::shared_ptr<FileWorker> worker, std::unique_ptr<OpenFile> inner,
                     std::shared_ptr<const WorkerWaiting> waiting)
        : m_worker(std::move(worker)), m_inner(std::move(inner)), m_waiting(std::move(waiting))
    {
    }

    // Let go of on the worker, after every call made on it: a replacement
    // not closed is removed there, and a file system that hangs in it hangs
    // the worker, never the caller.
    ~ThreadedOpenFile() override
    {
        m_worker->post([file = std::move(m_inner)]() mutable { file.reset(); });
    }

    // Kept until the close, which hands it over first.
    void expect(const FileIdentity &seen) override { m_seen = seen; }

protected:
    // Writes go to the worker together, a block at a time and the rest with
    // the close: a write may report its failure as late as the close, and
    // each hand-over costs more than the write itself.
    FileError writeData(const QByteArray &bytes, CallControl &) override
    {
        if (m_sendError != FileError::None)
            return m_sendError;
        m_unsent += bytes;
        return m_unsent.size() < kSendSize ? FileError::None : send();
    }
    FileError readData(QByteArray &bytes, qsizetype maxBytes, CallControl &) override
    {
        if (const FileError err = send(); err != FileError::None)
            return err;
        return call(
            [maxBytes](OpenFile &f, CallControl &control, QByteArray &out) { return f.read(out, maxBytes, control); },
            bytes);
    }
    // The bytes not sent yet go with the close. The identity comes back as
    // the file's close left it (as it was, after a failure), and reset when
    // the close was given up.
    FileError closeFile(FileIdentity &identity, CallControl &) override
    {
        return call(
            [unsent = std::exchange(m_unsent, {}), before = identity, seen = m_seen](
                OpenFile &f, CallControl &control, FileIdentity &out) {
                out = before;
                if (seen)
                    f.expect(*seen);
                const FileError written = unsent.isEmpty() ? FileError::None : f.write(unsent, control);
                const FileError closed = f.close(out, control);
                return written != FileError::None ? written : closed;
            },
            identity);
    }

private:
    static constexpr qsizetype kSendSize = 64 * 1024;

    // Hands the bytes written so far to the file; the first failure stays.
    FileError send()
    {
        if (m_sendError == FileError::None && !m_unsent.isEmpty())
            m_sendError = call([unsent = std::exchange(m_unsent, {})](OpenFile &f, CallControl &control) {
                return f.write(unsent, control);
            });
        return m_sendError;
    }

    template <class Work, class... Out>
    FileError call(Work work, Out &...outs)
    {
        return callOn(*m_worker, *m_waiting, m_inner.get(), std::move(work), outs...);
    }

    std::shared_ptr<FileWorker> m_worker;
    std::unique_ptr<OpenFile> m_inner;
    std::shared_ptr<const WorkerWaiting> m_waiting;
    QByteArray m_unsent;
    FileError m_sendError = FileError::None;
    std::optional<FileIdentity> m_seen;
};

// A call started without a wait, on the thread that is told of its end: the
// worker posts the end to it, and a timer looks at the call meanwhile for the
// stall limit.
class StartedCall final : public StartedWork {
public:
    explicit StartedCall(std::function<void(FileError)> then)
        : m_then(std::move(then)), m_receiver(std::make_shared<Receiver>())
    {
        m_receiver->object = this;
        connect(&m_looks, &QTimer::timeout, this, [this] {
            if (const std::optional<FileError> over = m_call->look())
                finish(*over);
        });
    }

    // Gone before the call ended: the call is given up as m_call goes.
    ~StartedCall() override
    {
        const std::lock_guard lock(m_receiver->mutex);
        m_receiver->object = nullptr;
    }

    // Run on the worker once the call ended.
    std::function<void()> ended() const
    {
        return [receiver = m_receiver] {
            const std::lock_guard lock(receiver->mutex);
            // Ahead of what waits in the event loop (the window's paint):
            // the step that follows is what the operator waits for.
            if (!receiver->object)
                return;
            auto *ended = new QEvent(kEnded);
            // Qt hands the event over under a lock that ThreadSanitizer
            // cannot see; this is the hand-over it can.
            receiver->posted.fetch_add(1, std::memory_order_release);
            QCoreApplication::postEvent(receiver->object, ended, Qt::HighEventPriority);
        };
    }

    void follow(std::unique_ptr<FileWorker::Started> call, std::chrono::milliseconds stallLimit)
    {
        m_call = std::move(call);
        if (const std::optional<FileError> over = m_call->look()) {
            QMetaObject::invokeMethod(this, [this, err = *over] { finish(err); }, Qt::QueuedConnection);
            return;
        }
        // Looks often enough to give the call up soon after the limit.
        m_looks.start(std::max(stallLimit / 20, std::chrono::milliseconds(1)));
    }

    bool followNow() override
    {
        const std::optional<FileError> over = m_call ? m_call->look() : std::nullopt;
        if (over)
            finish(*over);
        return bool(over);
    }

    // A call that could not be handed over.
    void fail(FileError err)
    {
        QMetaObject::invokeMethod(this, [this, err] { finish(err); }, Qt::QueuedConnection);
    }

protected:
    bool event(QEvent *e) override
    {
        m_receiver->posted.load(std::memory_order_acquire);
        if (e->type() != kEnded)
            return StartedWork::event(e);
        if (const std::optional<FileError> over = m_call->look())
            finish(*over);
        return true;
    }

private:
    static constexpr QEvent::Type kEnded = QEvent::Type(QEvent::User + 0x4846);

    // The object the worker posts the end to, while there is one.
    struct Receiver {
        std::mutex mutex;
        QObject *object = nullptr;
        std::atomic<unsigned> posted{0};
    };

    void finish(FileError err)
    {
        if (!m_then)
            return;
        m_looks.stop();
        const std::function<void(FileError)> then = std::exchange(m_then, {});
        then(err);
    }

    std::function<void(FileError)> m_then;
    std::shared_ptr<Receiver> m_receiver;
    std::unique_ptr<FileWorker::Started> m_call;
    QTimer m_looks;
};

std::shared_ptr<FileWorker> startOrThrow()
{
    std::shared_ptr<FileWorker> worker = FileWorker::start();
    if (!worker)
        throw std::system_error(EAGAIN, std::generic_category(), "cannot start a thread for the files");
    return worker;
}

} // namespace

ThreadedFileSystem::ThreadedFileSystem(std::shared_ptr<FileSystem> inner, WorkerWaiting waiting)
    : m_inner(std::move(inner)),
      m_waiting(std::make_shared<const WorkerWaiting>(std::move(waiting))),
      m_worker(startOrThrow()),
      m_spare(startOrThrow())
{
}

ThreadedFileSystem::~ThreadedFileSystem()
{
    if (m_worker && m_worker->givenUpAs() == FileError::None)
        m_worker->drain(kLastCallsWait);
}

FileError ThreadedFileSystem::worker(std::shared_ptr<FileWorker> &w)
{
    if (m_worker && m_worker->givenUpAs() != FileError::None) {
        // A share that hangs keeps each thread given up on it until it
        // answers: past a few, no more are made for it, and the operator is
        // told the device is unavailable until one of them is let go.
        if (FileWorker::leftBehind() >= kMostLeftBehind) {
            w = nullptr;
            return FileError::DeviceUnavailable;
        }
        m_worker = std::exchange(m_spare, nullptr);
    }
    if (!m_worker)
        m_worker = FileWorker::start();
    if (!m_spare)
        m_spare = FileWorker::start();
    w = m_worker;
    return w ? FileError::None : FileError::TooManyFiles;
}

template <class Work, class... Out>
FileError ThreadedFileSystem::call(Work work, Out &...outs)
{
    std::shared_ptr<FileWorker> w;
    if (const FileError err = worker(w); err != FileError::None) {
        ((outs = Out{}), ...);
        return err;
    }
    return callOn(*w, *m_waiting, m_inner, std::move(work), outs...);
}

FileError ThreadedFileSystem::findFile(const QString &name, bool &exists, CallControl &)
{
    return call(
        [name](FileSystem &fs, CallControl &control, bool &out) { return fs.exists(name, out, control); },
        exists);
}

FileError ThreadedFileSystem::identifyFile(const QString &name, qint64 hashBytes, FileIdentity &identity,
                                           CallControl &)
{
    return call(
        [name, hashBytes](FileSystem &fs, CallControl &control, FileIdentity &out) {
            return fs.identify(name, hashBytes, out, control);
        },
        identity);
}

FileError ThreadedFileSystem::openFile(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file,
                                       CallControl &)
{
    file.reset();
    std::shared_ptr<FileWorker> w;
    if (const FileError err = worker(w); err != FileError::None)
        return err;
    std::unique_ptr<OpenFile> opened;
    const FileError err = callOn(
        *w, *m_waiting, m_inner,
        [name, mode](FileSystem &fs, CallControl &control, std::unique_ptr<OpenFile> &out) {
            return fs.open(name, mode, out, control);
        },
        opened);
    // Whatever came back, also beside a failure, is the file's own worker's
    // to let go of.
    if (opened)
        file = std::make_unique<ThreadedOpenFile>(w, std::move(opened), m_waiting);
    return err;
}

FileError ThreadedFileSystem::recoverSave(const QString &name, CutShortSave &found, CallControl &)
{
    return call(
        [name](FileSystem &fs, CallControl &control, CutShortSave &out) {
            return fs.recoverCutShortSave(name, out, control);
        },
        found);
}

FileError ThreadedFileSystem::run(std::function<void(CallControl &)> work)
{
    return call([work = std::move(work)](FileSystem &, CallControl &control) {
        work(control);
        return FileError::None;
    });
}

std::unique_ptr<StartedWork> ThreadedFileSystem::start(std::function<void(CallControl &)> work,
                                                       std::function<void(FileError)> then)
{
    auto started = std::make_unique<StartedCall>(std::move(then));
    std::shared_ptr<FileWorker> w;
    if (const FileError err = worker(w); err != FileError::None) {
        started->fail(err);
        return started;
    }
    started->follow(FileWorker::start(w, *m_waiting,
                                      [work = std::move(work)](CallControl &control) {
                                          work(control);
                                          return FileError::None;
                                      },
                                      started->ended()),
                    m_waiting->stallLimit);
    return started;
}

} // namespace hitvane
