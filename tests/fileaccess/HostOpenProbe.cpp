// Opens one file through the host file system and says what happened, so
// that tests can watch the file layer as another user or under resource
// limits. Usage:
//   fileaccess_probe read PATH          prints "open N", each CR LF line, "close N"
//   fileaccess_probe write PATH LINE... writes each line and CR LF; prints
//                                        "open N", "write N"..., "close N"
//   fileaccess_probe killed PATH LINE... as write, but kills itself (SIGKILL)
//                                        where it would close
// where N is the file error's number (0 for none).
#include "fileaccess/HostFileSystem.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>

using namespace hitvane;

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const bool killed = std::strcmp(argv[1], "killed") == 0;
    const bool write = killed || std::strcmp(argv[1], "write") == 0;
    HostFileSystem fs;
    std::unique_ptr<OpenFile> file;
    const FileError openErr =
        fs.open(QString::fromLocal8Bit(argv[2]), write ? ModeWrite : ModeRead, file);
    std::printf("open %d\n", int(openErr));
    if (openErr != FileError::None)
        return 0;
    if (write) {
        for (int i = 3; i < argc; ++i)
            std::printf("write %d\n", int(file->write(QByteArray(argv[i]) + "\r\n")));
    } else {
        QByteArray all, bytes;
        while (file->read(bytes, 64 * 1024) == FileError::None)
            all += bytes;
        qsizetype start = 0;
        for (qsizetype end; (end = all.indexOf("\r\n", start)) >= 0; start = end + 2)
            std::printf("line %s\n", all.mid(start, end - start).constData());
        if (start < all.size())
            std::printf("line %s\n", all.mid(start).constData());
    }
    if (killed) {
        std::fflush(stdout);
        ::raise(SIGKILL);
    }
    std::printf("close %d\n", int(file->close()));
    return 0;
}
