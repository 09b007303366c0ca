// When the program tells the D-Bus library that there is no session bus: only
// when the library would otherwise start one of its own.

#include "app/SessionBus.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace hitvane {
namespace {

// A runtime folder holding, as "bus", a listening socket, a plain file or
// nothing.
struct RuntimeFolder {
    enum Bus { None, Socket, File };

    explicit RuntimeFolder(Bus bus)
    {
        const std::string path = dir.path().toStdString() + "/bus";
        if (bus == File) {
            std::ofstream(path) << "not a socket";
        } else if (bus == Socket) {
            fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        }
    }
    ~RuntimeFolder()
    {
        if (fd >= 0)
            close(fd);
    }

    QTemporaryDir dir;
    int fd = -1;
};

TEST(SessionBus, NoBusIsSetOnlyWhereTheLibraryWouldStartOne)
{
    using R = RuntimeFolder;
    const struct {
        const char *what;
        const char *address;
        bool hasRuntimeFolder;
        R::Bus bus;
        std::string set;
    } cases[] = {
        {"the user's address", "unix:path=/run/user/1000/bus", true, R::None, ""},
        {"an address set empty", "", false, R::None, ""},
        {"the user's bus socket in the runtime folder", nullptr, true, R::Socket, ""},
        {"a runtime folder without a bus", nullptr, true, R::None, kNoSessionBus},
        {"a plain file where the bus would be", nullptr, true, R::File, kNoSessionBus},
        {"no runtime folder", nullptr, false, R::None, kNoSessionBus},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const RuntimeFolder folder(c.bus);
        const std::string runtimeDir = folder.dir.path().toStdString();
        EXPECT_EQ(sessionBusAddressToSet(c.address, c.hasRuntimeFolder ? runtimeDir.c_str() : nullptr),
                  c.set);
    }
}

} // namespace
} // namespace hitvane
