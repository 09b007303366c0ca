#pragma once

// An in-memory file system for the file commands: files are byte arrays by
// name, a written file takes its place only when it is closed without a
// failure (as the host's replacement writing does), and failures of single
// writes, reads or the close can be injected.

#include "fileaccess/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>

namespace hitvane::test {

class MemoryFileSystem : public FileSystem {
public:
    std::map<QString, QByteArray> files;

    // Failures to inject (error numbers; -1 / 0 for none).
    int failWriteAt = -1; // index of the line whose write fails
    int writeError = 57;
    int closeError = 0;   // a written file's close fails with this
    int failReadAt = -1;  // index of the read call that fails
    bool failureEndsFirst = false; // the end test before that read says "end"
    int readError = 57;

    // What the commands did.
    int opened = 0;
    int closed = 0;
    int writesAfterFailure = 0;
    qsizetype bytesRead = 0; // line contents handed out, line ends not counted
    int readCalls = 0;

    int exists(const QString &name, bool &exists) override
    {
        exists = files.count(name) != 0;
        return 0;
    }

    int open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file) override
    {
        if (mode == ModeRead) {
            auto it = files.find(name);
            if (it == files.end())
                return ErrorFileNotFound;
            file = std::make_unique<Reader>(*this, it->second);
        } else {
            file = std::make_unique<Writer>(*this, name);
        }
        ++opened;
        return 0;
    }

private:
    class Writer : public OpenFile {
    public:
        Writer(MemoryFileSystem &fs, QString name) : fs_(fs), name_(std::move(name)) {}
        int writeLine(const QByteArray &bytes) override
        {
            if (failed_) {
                ++fs_.writesAfterFailure;
                return fs_.writeError;
            }
            if (lines_++ == fs_.failWriteAt) {
                failed_ = true;
                return fs_.writeError;
            }
            data_ += bytes + "\r\n";
            return 0;
        }
        bool atEnd() override { return true; }
        int readLine(QByteArray &) override { return ErrorBadFileNumber; }
        int close() override
        {
            ++fs_.closed;
            if (failed_)
                return fs_.writeError;
            if (fs_.closeError != 0)
                return fs_.closeError;
            fs_.files[name_] = data_;
            return 0;
        }

    private:
        MemoryFileSystem &fs_;
        QString name_;
        QByteArray data_;
        int lines_ = 0;
        bool failed_ = false;
    };

    // Splits lines as the host's files do: CR LF, a lone LF or a lone CR ends
    // a line, and a line longer than the asked maximum comes in pieces.
    class Reader : public OpenFile {
    public:
        Reader(MemoryFileSystem &fs, QByteArray data) : fs_(fs), data_(std::move(data)) {}
        int writeLine(const QByteArray &) override { return ErrorBadFileNumber; }
        bool atEnd() override
        {
            return pos_ >= data_.size() || (fs_.failureEndsFirst && reads_ == fs_.failReadAt);
        }
        int readLine(QByteArray &line) override { return readLineLimited(line, DefaultMaxLineBytes); }
        int readLineLimited(QByteArray &line, qsizetype maxBytes) override
        {
            line.clear();
            ++fs_.readCalls;
            if (reads_++ == fs_.failReadAt)
                return fs_.readError;
            if (pos_ >= data_.size())
                return ErrorPastEnd;
            const qsizetype stop = std::min(data_.size(), pos_ + maxBytes);
            qsizetype end = pos_;
            while (end < stop && data_[end] != '\r' && data_[end] != '\n')
                ++end;
            line = data_.mid(pos_, end - pos_);
            fs_.bytesRead += line.size();
            pos_ = end;
            if (pos_ < data_.size() && data_[pos_] == '\r')
                ++pos_;
            if (pos_ < data_.size() && data_[pos_] == '\n' && (pos_ == end || data_[pos_ - 1] == '\r'))
                ++pos_;
            return 0;
        }
        int close() override
        {
            ++fs_.closed;
            return 0;
        }

    private:
        MemoryFileSystem &fs_;
        QByteArray data_;
        qsizetype pos_ = 0;
        int reads_ = 0;
    };
};

} // namespace hitvane::test
