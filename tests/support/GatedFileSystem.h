#pragma once

// Any file system whose chosen calls, its own and those of its files, wait
// at a gate until the test opens it: a file system that went quiet. It
// tells how many of its files were let go of, and how many of those on the
// thread that made it.

#include "fileaccess/FileSystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace hitvane::test {

enum class Call { Exists, Identify, Open, Read, Write, Close };

// Where the gated calls of a GatedFileSystem wait until the test opens it.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits until n calls have come to the gate.
    bool arrived(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_arrived >= n; });
    }
    // Whether n calls have come to the gate by now.
    bool hasArrived(int n)
    {
        const std::lock_guard lock(m_mutex);
        return m_arrived >= n;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
};

// Any file system whose chosen calls wait at a gate before they go on, and
// whose files tell on which thread they were let go of. With claimAtGate a
// gated call claims its effect before it waits (CallControl.h): a step that
// was taken and hangs while it finishes.
class GatedFileSystem : public FileSystem {
public:
    GatedFileSystem(std::shared_ptr<FileSystem> inner, std::set<Call> gated)
        : m_inner(std::move(inner)), m_gated(std::move(gated))
    {
    }

    Gate gate;
    bool claimAtGate = false;
    // How many calls of each kind began, gated or not.
    std::atomic<int> begun[6] = {};

    int begunOf(Call call) const { return begun[int(call)].load(); }
    // Files let go of, and of those on the thread that made the file system.
    std::atomic<int> letGo{0};
    std::atomic<int> letGoOnMaker{0};

    // Waits, for at most ten seconds, until n files were let go of: by a
    // worker at its own pace, however slowly the machine runs it.
    bool awaitLetGo(int n)
    {
        for (int i = 0; i < 10000 && letGo < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return letGo >= n;
    }

    FileError findFile(const QString &name, bool &exists, CallControl &control) override
    {
        pass(Call::Exists, control);
        return m_inner->exists(name, exists, control);
    }
    FileError identifyFile(const QString &name, qint64 hashBytes, FileIdentity &identity,
                           CallControl &control) override
    {
        pass(Call::Identify, control);
        return m_inner->identify(name, hashBytes, identity, control);
    }
    FileError openFile(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file,
                       CallControl &control) override
    {
        pass(Call::Open, control);
        std::unique_ptr<OpenFile> inner;
        const FileError err = m_inner->open(name, mode, inner, control);
        if (inner)
            file = std::make_unique<File>(*this, std::move(inner));
        return err;
    }

private:
    class File : public OpenFile {
    public:
        File(GatedFileSystem &fs, std::unique_ptr<OpenFile> inner) : m_fs(fs), m_inner(std::move(inner)) {}
        // Counted once the inner file is gone too: a test that sees the count
        // may look at what the inner file system says is open.
        ~File() override
        {
            m_inner.reset();
            if (std::this_thread::get_id() == m_fs.m_maker)
                ++m_fs.letGoOnMaker;
            ++m_fs.letGo;
        }
        void expect(const FileIdentity &seen) override { m_inner->expect(seen); }
        FileError writeData(const QByteArray &bytes, CallControl &control) override
        {
            m_fs.pass(Call::Write, control);
            return m_inner->write(bytes, control);
        }
        FileError readData(QByteArray &bytes, qsizetype maxBytes, CallControl &control) override
        {
            m_fs.pass(Call::Read, control);
            return m_inner->read(bytes, maxBytes, control);
        }
        FileError closeFile(FileIdentity &identity, CallControl &control) override
        {
            m_fs.pass(Call::Close, control);
            return m_inner->close(identity, control);
        }

    private:
        GatedFileSystem &m_fs;
        std::unique_ptr<OpenFile> m_inner;
    };

    void pass(Call call, CallControl &control)
    {
        ++begun[int(call)];
        if (!m_gated.count(call))
            return;
        if (claimAtGate)
            control.claim();
        gate.pass();
    }

    std::shared_ptr<FileSystem> m_inner;
    const std::set<Call> m_gated;
    const std::thread::id m_maker = std::this_thread::get_id();
};

} // namespace hitvane::test
