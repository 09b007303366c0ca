#pragma once

// An in-memory file system: files are byte arrays by name, kept and found
// under the name in upper case (as the host finds a file whatever the case it
// is typed in, and as the prompt shows names), a written file
// takes its place only when it is closed without a failure (as the host's
// replacement writing does: it gets a new inode, and the close claims that
// step through the call's control), reads hand out at most
// readChunk bytes at a time, and every call can be made to fail. It counts
// what the code under test did. A file's identity is its name's inode, its
// size and the hash of its bytes; a test that sets files[name] directly is
// another program writing the file in place. A written file takes its place
// only while the name still holds what was there at the open, as the
// operator saw it (OpenFile::expect); otherwise its close is Changed.

#include "fileaccess/FileSystem.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace hitvane::test {

// A count that a file thread may change while the test reads it.
class SharedCount {
public:
    SharedCount() = default;
    SharedCount(const SharedCount &other) : m_value(other) {}
    SharedCount &operator=(const SharedCount &other)
    {
        m_value = int(other);
        return *this;
    }
    SharedCount &operator=(int value)
    {
        m_value = value;
        return *this;
    }
    operator int() const { return m_value.load(); }
    SharedCount &operator++()
    {
        ++m_value;
        return *this;
    }
    SharedCount &operator--()
    {
        --m_value;
        return *this;
    }

private:
    std::atomic<int> m_value{0};
};

class MemoryFileSystem : public FileSystem {
public:
    QMap<QString, QByteArray> files;

    // Failures to inject. The queues fail the next calls in turn (None lets
    // a call through); the indexes count the writes or the reads of one file
    // (-1: none fails).
    std::deque<FileError> existsErrors;
    std::deque<FileError> openErrors;
    std::deque<FileError> identifyErrors;
    std::deque<FileError> recoverErrors; // the recovery of a cut-short SAVE
    int failWriteAt = -1;
    FileError writeError = FileError::DeviceIo;
    FileError closeError = FileError::None; // a written file's close fails with this
    FileError readCloseError = FileError::None; // a read file's close fails with this
    // Runs as a written file is closed, before it is compared with what the
    // operator saw: another program that writes the file at the last moment.
    std::function<void()> beforeWriterClose;
    int failReadAt = -1;
    FileError readError = FileError::DeviceIo;
    qsizetype readChunk = 1 << 16; // the most bytes one raw read hands out

    // What the code under test did. The calls are counted on whichever
    // thread makes them: workers given up on may still come in together.
    SharedCount existsCalls;
    SharedCount openCalls;
    SharedCount identifyCalls;
    SharedCount recoverCalls;
    int opened = 0;    // opens that succeeded
    int closed = 0;
    SharedCount openFiles; // file objects alive right now
    int writesAfterFailure = 0;
    qsizetype bytesRead = 0; // bytes handed out by reads
    int readCalls = 0;

    // Another program puts a new file in place of the named one, as a
    // rename over it does: the same bytes or others, under a new inode.
    void replace(const QString &name, QByteArray bytes)
    {
        files[name.toUpper()] = std::move(bytes);
        m_inodes[name.toUpper()] = ++m_lastInode;
    }

    FileError findFile(const QString &name, bool &exists, CallControl &) override
    {
        ++existsCalls;
        if (const FileError err = nextError(existsErrors); err != FileError::None)
            return err;
        exists = files.contains(name.toUpper());
        return FileError::None;
    }

    FileError openFile(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file, CallControl &) override
    {
        ++openCalls;
        if (const FileError err = nextError(openErrors); err != FileError::None)
            return err;
        if (mode == ModeRead) {
            auto it = files.constFind(name.toUpper());
            if (it == files.constEnd())
                return FileError::FileNotFound;
            file = std::make_unique<Reader>(*this, *it, inodeOf(name.toUpper()));
        } else {
            const QString key = name.toUpper();
            std::optional<quint64> opened;
            if (files.contains(key))
                opened = inodeOf(key);
            file = std::make_unique<Writer>(*this, key, opened);
        }
        ++opened;
        return FileError::None;
    }

    FileError recoverSave(const QString &, CutShortSave &found, CallControl &) override
    {
        ++recoverCalls;
        found = CutShortSave::None;
        return nextError(recoverErrors);
    }

    FileError identifyFile(const QString &name, qint64 hashBytes, FileIdentity &identity, CallControl &) override
    {
        ++identifyCalls;
        identity = FileIdentity{};
        if (const FileError err = nextError(identifyErrors); err != FileError::None)
            return err;
        const QString key = name.toUpper();
        const auto it = files.constFind(key);
        if (it != files.constEnd())
            identity = identityOf(inodeOf(key), it->size(),
                                  hashBytes < 0 ? std::optional<QByteArray>()
                                                : it->left(hashBytes));
        return FileError::None;
    }

private:
    static FileIdentity identityOf(quint64 inode, qint64 size, std::optional<QByteArray> hashed)
    {
        FileIdentity id;
        id.exists = id.regular = true;
        id.device = 1;
        id.inode = inode;
        id.size = size;
        if (hashed) {
            IdentityHash hash;
            hash.add(*hashed);
            id.hashedBytes = hash.bytes();
            id.hash = hash.result();
        }
        return id;
    }

    quint64 inodeOf(const QString &name)
    {
        auto it = m_inodes.find(name);
        if (it == m_inodes.end())
            it = m_inodes.insert(name, ++m_lastInode);
        return *it;
    }

    QMap<QString, quint64> m_inodes;
    quint64 m_lastInode = 0;

    static FileError nextError(std::deque<FileError> &queue)
    {
        if (queue.empty())
            return FileError::None;
        const FileError err = queue.front();
        queue.pop_front();
        return err;
    }

    class Counted : public OpenFile {
    public:
        explicit Counted(MemoryFileSystem &fs) : m_fs(fs) { ++m_fs.openFiles; }
        ~Counted() override { --m_fs.openFiles; }

    protected:
        MemoryFileSystem &m_fs;
    };

    class Writer : public Counted {
    public:
        Writer(MemoryFileSystem &fs, QString name, std::optional<quint64> opened)
            : Counted(fs), m_name(std::move(name)), m_opened(opened)
        {
        }
        void expect(const FileIdentity &seen) override { m_seen = seen; }
        FileError writeData(const QByteArray &bytes, CallControl &) override
        {
            if (m_failed) {
                ++m_fs.writesAfterFailure;
                return m_fs.writeError;
            }
            if (m_writes++ == m_fs.failWriteAt) {
                m_failed = true;
                return m_fs.writeError;
            }
            m_data += bytes;
            return FileError::None;
        }
        FileError readData(QByteArray &, qsizetype, CallControl &) override { return FileError::BadFileNameOrNumber; }
        FileError closeFile(FileIdentity &identity, CallControl &control) override
        {
            ++m_fs.closed;
            if (m_failed)
                return m_fs.writeError;
            if (m_fs.closeError != FileError::None)
                return m_fs.closeError;
            if (m_fs.beforeWriterClose)
                m_fs.beforeWriterClose();
            if (changed())
                return FileError::Changed;
            if (!control.claim())
                return FileError::Abandoned;
            m_fs.files[m_name] = m_data;
            m_fs.m_inodes[m_name] = ++m_fs.m_lastInode; // a replacement
            identity = identityOf(m_fs.m_lastInode, m_data.size(), m_data);
            return FileError::None;
        }

    private:
        // The name no longer holds the file opened (or still nothing), or
        // that is not what the operator saw.
        bool changed()
        {
            const auto it = m_fs.files.constFind(m_name);
            const bool there = it != m_fs.files.constEnd();
            if (there != m_opened.has_value() || (there && m_fs.inodeOf(m_name) != *m_opened))
                return true;
            if (!there)
                return m_seen && m_seen->exists; // removed since the operator saw it
            if (!m_seen)
                return false;
            return identityOf(*m_opened, it->size(),
                              m_seen->hashedBytes < 0 ? std::optional<QByteArray>()
                                                      : it->left(m_seen->hashedBytes))
                != *m_seen;
        }

        QString m_name;
        std::optional<quint64> m_opened;
        std::optional<FileIdentity> m_seen;
        QByteArray m_data;
        int m_writes = 0;
        bool m_failed = false;
    };

    class Reader : public Counted {
    public:
        Reader(MemoryFileSystem &fs, QByteArray data, quint64 inode)
            : Counted(fs), m_data(std::move(data)), m_inode(inode)
        {
        }
        FileError writeData(const QByteArray &, CallControl &) override { return FileError::BadFileNameOrNumber; }
        FileError readData(QByteArray &bytes, qsizetype maxBytes, CallControl &) override
        {
            bytes.clear();
            ++m_fs.readCalls;
            if (m_reads++ == m_fs.failReadAt)
                return m_fs.readError;
            if (m_pos >= m_data.size())
                return FileError::PastEnd;
            bytes = m_data.mid(m_pos, std::min(maxBytes, m_fs.readChunk));
            m_pos += bytes.size();
            m_fs.bytesRead += bytes.size();
            return FileError::None;
        }
        FileError closeFile(FileIdentity &identity, CallControl &) override
        {
            ++m_fs.closed;
            if (m_fs.readCloseError != FileError::None)
                return m_fs.readCloseError;
            identity = identityOf(m_inode, m_data.size(), m_data.left(m_pos));
            return FileError::None;
        }

    private:
        QByteArray m_data;
        quint64 m_inode;
        qsizetype m_pos = 0;
        int m_reads = 0;
    };
};

} // namespace hitvane::test
