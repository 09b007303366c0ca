#pragma once

#include "fileaccess/FileSystem.h"
#include "fileaccess/threaded/FileWorker.h"

#include <QObject>
#include <functional>
#include <memory>

namespace hitvane {

// ---------------------------------------------------------------------------
// Any file system with every call of it, and of the files it opens, made on a
// worker thread (FileWorker.h), so that a file system that stops answering
// (a network share whose server went quiet) never stops the caller: it waits
// as WorkerWaiting says, and gets DeviceUnavailable when the call made no
// progress for the stall limit (unless it claimed its effect: then it waits
// for its result), Abandoned when its hook gave the wait up.
//
// A call given up takes no effect later: a replacement is not renamed into
// place, an open file that comes late is let go of (a replacement's temporary
// file removed), bytes read late are dropped. The worker it hung on is left
// to it, and the next call goes to a spare worker, so other files work
// meanwhile. A file keeps the worker that opened it: once that worker was
// given up on, the file's calls end at once with the same error. While
// kMostLeftBehind workers given up on still wait for their calls (a share
// that hangs, and the operator's Retry on it), no more are made: a call that
// would need one is DeviceUnavailable at once.
//
// Letting go of a file (destroying it) is handed to its worker without a
// wait, after the calls made on it before. Writes are handed over together,
// 64 KiB at a time and the rest with the close.
// ---------------------------------------------------------------------------
// A work handed to a file thread without a wait (ThreadedFileSystem::start),
// and the step that follows it.
class StartedWork : public QObject {
public:
    // When the work is over already, runs the step that follows now, and
    // true; otherwise it follows from the event loop.
    virtual bool followNow() = 0;
};

class ThreadedFileSystem : public FileSystem {
public:
    static constexpr int kMostLeftBehind = 3;

    // Starts two workers, one in use and one spare, so that no thread has to
    // be made when a call is given up. Throws std::system_error when no
    // thread can be made.
    ThreadedFileSystem(std::shared_ptr<FileSystem> inner, WorkerWaiting waiting = {});
    // Waits a moment for what the worker in use still has to do (letting go
    // of files), never for a worker given up on.
    ~ThreadedFileSystem() override;

    // Runs work on a worker with the call's control and waits for it as a
    // call of the file system: for what must not stop the caller either
    // (making the program's folders at start-up).
    FileError run(std::function<void(CallControl &)> work);

    // Runs work on a worker as run() does, without waiting for it: returns
    // at once, and then(result) runs on the calling thread, from its event
    // loop, once the work ended, or once it was given up: no progress for the
    // stall limit (DeviceUnavailable), unless it claimed its effect. A later
    // call on this file system goes to the same worker after the work, unless
    // the work was given up. What comes back stands for the work: when it
    // goes first, the work is given up (Abandoned, as the end of the program
    // gives calls up) and then never runs. For steps that follow one another
    // without a wait: start-up's folders, then its LOAD.
    std::unique_ptr<StartedWork> start(std::function<void(CallControl &)> work,
                                       std::function<void(FileError)> then);

protected:
    // Each call, of the file system and of its files, gets a control of its
    // own on the worker, and the waiting above is what gives it up: the
    // control the caller passes is not looked at.
    FileError findFile(const QString &name, bool &exists, CallControl &) override;
    FileError openFile(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file, CallControl &) override;
    FileError identifyFile(const QString &name, qint64 hashBytes, FileIdentity &identity, CallControl &) override;
    FileError recoverSave(const QString &name, CutShortSave &found, CallControl &) override;

private:
    // The worker in use; after one was given up, the spare, and a new spare
    // is made. TooManyFiles when no thread can be had, DeviceUnavailable
    // while too many workers are left to calls that hang.
    FileError worker(std::shared_ptr<FileWorker> &w);
    template <class Work, class... Out>
    FileError call(Work work, Out &...outs);

    std::shared_ptr<FileSystem> m_inner;
    std::shared_ptr<const WorkerWaiting> m_waiting;
    std::shared_ptr<FileWorker> m_worker;
    std::shared_ptr<FileWorker> m_spare;
};

} // namespace hitvane
