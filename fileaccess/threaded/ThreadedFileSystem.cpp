#include "fileaccess/threaded/ThreadedFileSystem.h"

#include <cerrno>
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

    // Writes go to the worker together, a block at a time and the rest with
    // the close: a write may report its failure as late as the close, and
    // each hand-over costs more than the write itself.
    FileError write(const QByteArray &bytes, CallControl &) override
    {
        if (m_sendError != FileError::None)
            return m_sendError;
        m_unsent += bytes;
        return m_unsent.size() < kSendSize ? FileError::None : send();
    }
    FileError read(QByteArray &bytes, qsizetype maxBytes, CallControl &) override
    {
        if (const FileError err = send(); err != FileError::None)
            return err;
        return call(
            [maxBytes](OpenFile &f, CallControl &control, QByteArray &out) { return f.read(out, maxBytes, control); },
            bytes);
    }
    // Kept until the close, which hands it over first.
    void expect(const FileIdentity &seen) override { m_seen = seen; }
    // The bytes not sent yet go with the close. The identity comes back as
    // the file's close left it (as it was, after a failure), and reset when
    // the close was given up.
    FileError close(FileIdentity &identity, CallControl &) override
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

FileError ThreadedFileSystem::exists(const QString &name, bool &exists, CallControl &)
{
    return call(
        [name](FileSystem &fs, CallControl &control, bool &out) { return fs.exists(name, out, control); },
        exists);
}

FileError ThreadedFileSystem::identify(const QString &name, qint64 hashBytes, FileIdentity &identity,
                                       CallControl &)
{
    return call(
        [name, hashBytes](FileSystem &fs, CallControl &control, FileIdentity &out) {
            return fs.identify(name, hashBytes, out, control);
        },
        identity);
}

FileError ThreadedFileSystem::open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file,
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

FileError ThreadedFileSystem::recoverCutShortSave(const QString &name, CutShortSave &found, CallControl &)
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

} // namespace hitvane
