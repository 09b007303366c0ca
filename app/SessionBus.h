#pragma once

// Where no session bus runs, the D-Bus library under Qt starts one itself
// the first time the program asks for the bus (dbus-launch --autolaunch: a
// dbus-daemon tied to the X display), and that bus and its launcher stay
// behind when the program ends. So before Qt starts, the program tells the
// library that there is no bus, by an address that never connects, unless
// the user has set an address or the user's bus is at $XDG_RUNTIME_DIR/bus,
// where the library would find it. Without a bus the tray icon goes into an
// XEmbed notification area, and there is no accessibility bus either.

#include <string>

namespace hitvane {

// The address given to the D-Bus library when the program finds no session
// bus.
inline constexpr char kNoSessionBus[] = "disabled:";

// What DBUS_SESSION_BUS_ADDRESS is to be set to, from its present value and
// XDG_RUNTIME_DIR (null when unset): kNoSessionBus, or "" to leave it as it
// is. The bus at $XDG_RUNTIME_DIR/bus counts only as the library takes it: a
// socket of the user running the program.
std::string sessionBusAddressToSet(const char *address, const char *runtimeDir);

// Sets DBUS_SESSION_BUS_ADDRESS as above. Call before Qt starts.
void keepFromStartingASessionBus();

} // namespace hitvane
