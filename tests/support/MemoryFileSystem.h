#pragma once

// An in-memory file system: files are byte arrays by name, a written file
// takes its place only when it is closed without a failure (as the host's
// replacement writing does), lines are split as the host's files split them,
// and every call can be made to fail. It counts what the code under test did.

#include "fileaccess/FileSystem.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <algorithm>
#include <deque>
#include <memory>

namespace hitvane::test {

class MemoryFileSystem : public FileSystem {
public:
    QMap<QString, QByteArray> files;

    // Failures to inject. The queues fail the next calls in turn (None lets
    // a call through); the indexes count the writes (lines or raw) or the
    // reads (lines or raw) of one file (-1: none fails).
    std::deque<FileError> existsErrors;
    std::deque<FileError> openErrors;
    int failWriteAt = -1;
    FileError writeError = FileError::DeviceIo;
    FileError closeError = FileError::None; // a written file's close fails with this
    int failReadAt = -1;
    bool failureEndsFirst = false; // the end test before that read says "end"
    FileError readError = FileError::DeviceIo;
    qsizetype readChunk = 1 << 16; // the most bytes one raw read hands out

    // What the code under test did.
    int existsCalls = 0;
    int openCalls = 0;
    int opened = 0;    // opens that succeeded
    int closed = 0;
    int openFiles = 0; // file objects alive right now
    int writesAfterFailure = 0;
    qsizetype bytesRead = 0; // line contents handed out (line ends not counted), or raw bytes
    int readCalls = 0;

    FileError exists(const QString &name, bool &exists) override
    {
        ++existsCalls;
        if (const FileError err = nextError(existsErrors); err != FileError::None)
            return err;
        exists = files.contains(name);
        return FileError::None;
    }

    FileError open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file) override
    {
        ++openCalls;
        if (const FileError err = nextError(openErrors); err != FileError::None)
            return err;
        if (mode == ModeRead) {
            auto it = files.constFind(name);
            if (it == files.constEnd())
                return FileError::FileNotFound;
            file = std::make_unique<Reader>(*this, *it);
        } else {
            file = std::make_unique<Writer>(*this, name);
        }
        ++opened;
        return FileError::None;
    }

private:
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
        Writer(MemoryFileSystem &fs, QString name) : Counted(fs), m_name(std::move(name)) {}
        FileError writeLine(const QByteArray &bytes) override
        {
            if (m_failed) {
                ++m_fs.writesAfterFailure;
                return m_fs.writeError;
            }
            if (m_lines++ == m_fs.failWriteAt) {
                m_failed = true;
                return m_fs.writeError;
            }
            m_data += bytes + "\r\n";
            return FileError::None;
        }
        FileError write(const QByteArray &bytes) override
        {
            const FileError err = writeLine(bytes);
            if (err == FileError::None)
                m_data.chop(2); // no line end
            return err;
        }
        bool atEnd() override { return true; }
        FileError readLine(QByteArray &, qsizetype) override
        {
            return FileError::BadFileNameOrNumber;
        }
        FileError read(QByteArray &, qsizetype) override { return FileError::BadFileNameOrNumber; }
        FileError close() override
        {
            ++m_fs.closed;
            if (m_failed)
                return m_fs.writeError;
            if (m_fs.closeError != FileError::None)
                return m_fs.closeError;
            m_fs.files[m_name] = m_data;
            return FileError::None;
        }

    private:
        QString m_name;
        QByteArray m_data;
        int m_lines = 0;
        bool m_failed = false;
    };

    // CR LF, a lone LF or a lone CR ends a line, and a line longer than the
    // asked maximum comes in pieces.
    class Reader : public Counted {
    public:
        Reader(MemoryFileSystem &fs, QByteArray data) : Counted(fs), m_data(std::move(data)) {}
        FileError writeLine(const QByteArray &) override { return FileError::BadFileNameOrNumber; }
        FileError write(const QByteArray &) override { return FileError::BadFileNameOrNumber; }
        bool atEnd() override
        {
            return m_pos >= m_data.size() || (m_fs.failureEndsFirst && m_reads == m_fs.failReadAt);
        }
        FileError readLine(QByteArray &line, qsizetype maxBytes) override
        {
            line.clear();
            ++m_fs.readCalls;
            if (m_reads++ == m_fs.failReadAt)
                return m_fs.readError;
            if (m_pos >= m_data.size())
                return FileError::PastEnd;
            const qsizetype stop = std::min(m_data.size(), m_pos + maxBytes);
            qsizetype end = m_pos;
            while (end < stop && m_data[end] != '\r' && m_data[end] != '\n')
                ++end;
            line = m_data.mid(m_pos, end - m_pos);
            m_fs.bytesRead += line.size();
            m_pos = end;
            if (m_pos < m_data.size() && m_data[m_pos] == '\r')
                ++m_pos;
            if (m_pos < m_data.size() && m_data[m_pos] == '\n'
                && (m_pos == end || m_data[m_pos - 1] == '\r'))
                ++m_pos;
            return FileError::None;
        }
        FileError read(QByteArray &bytes, qsizetype maxBytes) override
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
        FileError close() override
        {
            ++m_fs.closed;
            return FileError::None;
        }

    private:
        QByteArray m_data;
        qsizetype m_pos = 0;
        int m_reads = 0;
    };
};

} // namespace hitvane::test
