// Opens one file through the host file system and says what happened, so
// that tests can watch the file layer as another user or under resource
// limits. Usage:
//   fileaccess_probe read PATH          prints "open N", each CR LF line, "close N"
//   fileaccess_probe write PATH LINE... writes each line and CR LF; prints
//                                        "open N", "write N"..., "close N"
//   fileaccess_probe killed PATH LINE... as write, but kills itself (SIGKILL)
//                                        where it would close
//   fileaccess_probe written PATH LINE.. as write, then "same" or "differs":
//                                        whether what close() said was written
//                                        is what identify() finds at PATH
//   fileaccess_probe identify PATH       prints "exists E regular R hashed H"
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
    const bool written = std::strcmp(argv[1], "written") == 0;
    const bool write = killed || written || std::strcmp(argv[1], "write") == 0;
    HostFileSystem fs;
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "identify") == 0) {
        FileIdentity id;
        const FileError err = fs.identify(path, 1 << 20, id);
        std::printf("identify %d\nexists %d regular %d hashed %lld\n", int(err), int(id.exists),
                    int(id.regular), (long long)id.hashedBytes);
        return 0;
    }
    std::unique_ptr<OpenFile> file;
    const FileError openErr = fs.open(path, write ? ModeWrite : ModeRead, file);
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
    FileIdentity closed;
    const FileError closeErr = file->close(closed);
    std::printf("close %d\n", int(closeErr));
    if (written && closeErr == FileError::None) {
        FileIdentity found;
        fs.identify(path, closed.hashedBytes, found);
        std::printf("%s\n", found == closed ? "same" : "differs");
    }
    return 0;
}
