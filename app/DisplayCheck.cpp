/*
 * Reads the display variables, tells before Qt starts whether the X display Qt would pick is
 * missing or unreachable, and sets the variables Qt reads when it starts. displayProblem takes its
 * X test as a function, which is canConnectToX in real use. choosePlatform only edits the
 * environment, so it must run before the application object exists, while flushXRequests needs
 * that object.
 */
#include "app/DisplayCheck.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace hitvane {

namespace {

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    // An unset variable reads as empty, the same as one set to nothing.
    return value ? value : "";
}

// The first plugin of a platform list such as "wayland;xcb", without its
// options ("xcb:nograb" is xcb).
std::string firstPlatform(const std::string &platforms)
{
    const std::string first = platforms.substr(0, platforms.find(';'));
    return first.substr(0, first.find(':'));
}

const char *const kPrefix = "hitvane: cannot show the window: ";

} // namespace

DisplayEnvironment currentDisplayEnvironment()
{
    return {env("QT_QPA_PLATFORM"), env("DISPLAY"), env("WAYLAND_DISPLAY"),
            env("XDG_SESSION_TYPE")};
}

bool canConnectToX(const std::string &display)
{
    // xcb_connect hands back a connection even when it fails, so the error is read from it and it
    // is disconnected in both cases.
    xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

std::string displayProblem(const DisplayEnvironment &env,
                           const std::function<bool(const std::string &)> &canConnect)
{
    if (!env.qpaPlatform.empty()) {
        if (firstPlatform(env.qpaPlatform) != "xcb")
            return {};
    } else if (!env.waylandDisplay.empty() && (env.display.empty() || env.sessionType == "wayland")) {
        // With no platform named, Wayland is taken when DISPLAY is empty or the session says
        // wayland; with both displays set in an "x11" session the X check below runs.
        return {};
    } else if (env.display.empty()) {
        return std::string(kPrefix) + "no display (neither DISPLAY for X nor WAYLAND_DISPLAY for Wayland is set)";
    }
    if (env.display.empty())
        return std::string(kPrefix) + "QT_QPA_PLATFORM is xcb but DISPLAY is not set";
    if (!canConnect(env.display))
        return std::string(kPrefix) + "cannot connect to the X display \"" + env.display + "\"";
    return {};
}

std::string platformToChoose(const DisplayEnvironment &env)
{
    if (env.qpaPlatform.empty() && env.display.empty() && !env.waylandDisplay.empty())
        return "wayland";
    return {};
}

void choosePlatform(const DisplayEnvironment &env)
{
    const std::string platform = platformToChoose(env);
    if (!platform.empty())
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    // The last argument 0 keeps a value the user set; the plugin above is set only when
    // QT_QPA_PLATFORM was empty.
    setenv("QT_XCB_NO_MITSHM", "1", 0);
}

void flushXRequests()
{
    // Qt's offscreen platform answers as an X11 application without an XCB
    // connection of its own.
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (xcb_connection_t *connection = x11->connection())
            xcb_flush(connection);
}

} // namespace hitvane
