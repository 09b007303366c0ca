/*
 * Stands in for the host file system: open() hands out MemoryFile objects that read from or write
 * back into the shared files map, and exists() answers from the same map. Both calls first pop one
 * queued error and return it if non-zero, so a test can make the Nth call fail. A reading file
 * takes its lines when it is opened, so later writes to the map do not reach it. A writing file
 * reaches the map only at close(), after open() has already emptied the entry. openFiles counts
 * live MemoryFile objects, which hold a reference to this object and must not outlive it.
 */
#pragma once

// An in-memory file system for the guarded opener's tests: files are byte
// strings by name, and each call can be made to fail with a queued error.

#include "fileaccess/FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <deque>
#include <memory>

namespace hitvane::test {

class FakeFileSystem : public FileSystem {
public:
    struct MemoryFile : OpenFile {
        MemoryFile(FakeFileSystem &fs, QString name, OpenMode mode)
            : fs(fs), name(std::move(name)), mode(mode)
        {
            // Qt's split keeps a trailing empty piece: "a\nb\n" reads as "a", "b", "" before
            // atEnd().
            if (mode == ModeRead)
                lines = fs.files.value(this->name).split('\n');
            ++fs.openFiles;
        }
        ~MemoryFile() override { --fs.openFiles; }
        int writeLine(const QByteArray &bytes) override
        {
            // Each line gets CR LF, so written holds what the file will contain.
            written += bytes + "\r\n";
            return 0;
        }
        bool atEnd() override { return next >= lines.size(); }
        int readLine(QByteArray &line) override
        {
            if (atEnd())
                return ErrorPastEnd;
            line = lines[next++];
            return 0;
        }
        int close() override
        {
            // A file opened for reading leaves the map untouched on close.
            if (mode == ModeWrite)
                fs.files[name] = written;
            return 0;
        }
        FakeFileSystem &fs;
        QString name;
        OpenMode mode;
        QByteArray written;
        QList<QByteArray> lines;
        qsizetype next = 0;
    };

    int exists(const QString &name, bool &exists) override
    {
        ++existsCalls;
        if (!existsErrors.empty()) {
            const int err = existsErrors.front();
            existsErrors.pop_front();
            if (err)
                return err;
        }
        exists = files.contains(name);
        return 0;
    }

    int open(const QString &name, OpenMode mode, std::unique_ptr<OpenFile> &file) override
    {
        ++openCalls;
        if (!openErrors.empty()) {
            const int err = openErrors.front();
            openErrors.pop_front();
            if (err)
                return err;
        }
        if (mode == ModeRead && !files.contains(name))
            return ErrorFileNotFound;
        // Emptied before any write, so a file opened for writing and never closed is left empty in
        // the map.
        if (mode == ModeWrite)
            files[name] = QByteArray(); // created or emptied
        file = std::make_unique<MemoryFile>(*this, name, mode);
        return 0;
    }

    QMap<QString, QByteArray> files;
    std::deque<int> existsErrors; // 0 lets a call through
    std::deque<int> openErrors;
    int existsCalls = 0;
    int openCalls = 0;
    int openFiles = 0; // files open right now
};

} // namespace hitvane::test
