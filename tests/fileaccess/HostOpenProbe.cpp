// Opens one file through the host file system and says what happened, so
// that tests can watch the file layer as another user or under resource
// limits. Usage:
//   fileaccess_probe read PATH          prints "open N", each CR LF line, "close N"
//   fileaccess_probe write PATH LINE... writes each line and CR LF; prints
//                                        "open N", "write N"..., "close N"
//   fileaccess_probe killed PATH LINE... as write, but kills itself (SIGKILL)
//                                        where it would close
//   fileaccess_probe killed-at STEP PATH LINE...
//                                        as write, but kills itself once the
//                                        close has done STEP (a WriteStep, by
//                                        its number)
//   fileaccess_probe written PATH LINE.. as write, then "same" or "differs":
//                                        whether what close() said was written
//                                        is what identify() finds at PATH
//   fileaccess_probe mount SOURCE PATH LINE...
//                                        as write PATH, but binds SOURCE over
//                                        PATH where it would close (as root,
//                                        in a mount namespace of its own)
//   fileaccess_probe exists PATH         prints "exists N B", B 1 or 0
//   fileaccess_probe identify PATH       prints "exists E regular R hashed H"
// where N is the file error's number (0 for none).
#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/HostFiles.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/mount.h>

using namespace hitvane;

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const QByteArray verb = argv[1];
    const char *mountSource = verb == "mount" ? argv[2] : nullptr;
    const bool killedAt = verb == "killed-at";
    const int pathAt = mountSource || killedAt ? 3 : 2; // the lines follow the path
    if (killedAt) {
        const int step = std::atoi(argv[2]);
        setWriteStepHook([step](WriteStep done) {
            if (int(done) == step) {
                std::fflush(stdout);
                ::raise(SIGKILL);
            }
        });
    }
    if (argc <= pathAt)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[pathAt]);
    HostFileSystem fs;
    if (verb == "exists") {
        bool exists = false;
        const FileError err = fs.exists(path, exists);
        std::printf("exists %d %d\n", int(err), int(exists));
        return 0;
    }
    if (verb == "identify") {
        FileIdentity id;
        const FileError err = fs.identify(path, 1 << 20, id);
        std::printf("identify %d\nexists %d regular %d hashed %lld\n", int(err), int(id.exists),
                    int(id.regular), (long long)id.hashedBytes);
        return 0;
    }
    const bool write = verb != "read";
    std::unique_ptr<OpenFile> file;
    const FileError openErr = fs.open(path, write ? ModeWrite : ModeRead, file);
    std::printf("open %d\n", int(openErr));
    if (openErr != FileError::None)
        return 0;
    if (write) {
        for (int i = pathAt + 1; i < argc; ++i)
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
    if (verb == "killed") {
        std::fflush(stdout);
        ::raise(SIGKILL);
    }
    if (mountSource && ::mount(mountSource, argv[pathAt], nullptr, MS_BIND, nullptr) != 0) {
        std::perror("mount");
        return 3;
    }
    FileIdentity closed;
    const FileError closeErr = file->close(closed);
    std::printf("close %d\n", int(closeErr));
    if (verb == "written" && closeErr == FileError::None) {
        FileIdentity found;
        fs.identify(path, closed.hashedBytes, found);
        std::printf("%s\n", found == closed ? "same" : "differs");
    }
    return 0;
}
