#include "app/XlibRequests.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

// Last: Xlib defines macros (None, Status, Bool) that other headers use as
// names.
#include <X11/Xlib.h>

namespace hitvane {

void releaseXlibRequests()
{
    // Qt's offscreen platform answers as an X11 application without a
    // display of its own.
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (Display *display = x11->display())
            XSync(display, False);
}

namespace {

// The one window a window's _NET_SUPPORTING_WM_CHECK names, or XCB_NONE (no
// such property, or no such window: the error comes back with the reply).
xcb_window_t checkWindowOf(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t check)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t named = XCB_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32
        && xcb_get_property_value_length(reply) == int(sizeof(xcb_window_t)))
        named = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return named;
}

} // namespace

bool windowManagerRunning(unsigned long window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || window == 0)
        return true;
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window)), nullptr);
    if (!tree)
        return true; // nothing known: leave the window to whoever runs
    const xcb_window_t root = tree->root;
    std::free(tree);
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
    const xcb_atom_t check = atom ? atom->atom : xcb_atom_t(XCB_NONE);
    std::free(atom);
    if (check == XCB_NONE)
        return false; // no manager has ever named itself on this display
    const xcb_window_t own = checkWindowOf(connection, root, check);
    return own != XCB_NONE && checkWindowOf(connection, own, check) == own;
}

} // namespace hitvane
