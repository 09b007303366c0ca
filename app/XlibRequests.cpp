#include "app/XlibRequests.h"

#include <QGuiApplication>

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

} // namespace hitvane
