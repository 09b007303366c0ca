/*
 * Reads both variables, decides in sessionBusAddressToSet, and writes DBUS_SESSION_BUS_ADDRESS
 * only when that answer is non-empty.
 */
#include "app/SessionBus.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace hitvane {

std::string sessionBusAddressToSet(const char *address, const char *runtimeDir)
{
    if (address)
        return {};
    // An empty XDG_RUNTIME_DIR is treated as unset: it would make the path "/bus" at the root.
    if (runtimeDir && *runtimeDir) {
        struct stat bus {};
        const std::string path = std::string(runtimeDir) + "/bus";
        // A missing path, a file that is no socket, or another user's socket all fall through to
        // kNoSessionBus.
        if (stat(path.c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) && bus.st_uid == getuid())
            return {};
    }
    return kNoSessionBus;
}

void keepFromStartingASessionBus()
{
    const std::string address = sessionBusAddressToSet(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                       std::getenv("XDG_RUNTIME_DIR"));
    if (!address.empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

} // namespace hitvane
