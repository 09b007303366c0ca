#include "app/ProgramEnd.h"

#include "fileaccess/threaded/FileWorker.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Last: Xlib defines macros (None, Status, Bool) that other headers use as
// names.
#include <X11/Xlib.h>

namespace hitvane {

namespace {

std::atomic<bool> g_watching{false};
std::atomic<bool> g_ending{false};
QtMessageHandler g_nextHandler = nullptr;
XIOErrorHandler g_nextIoErrorHandler = nullptr;

[[noreturn]] void endForBrokenDisplay()
{
    // A second break heard while the first one's end waits (Xlib's handler
    // and Qt's warning can both come) only waits for it.
    if (g_ending.exchange(true)) {
        for (;;)
            ::pause();
    }
    endAfterTheWindow(1, true);
    std::_Exit(1); // not reached
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_nextHandler)
        g_nextHandler(type, context, message);
    // Qt's xcb platform says so before it calls exit(1), both where it reads
    // events and in its Xlib I/O error handler; its Wayland platform before
    // it calls _exit(1).
    if (g_watching && type == QtWarningMsg
        && (message.startsWith(QLatin1String("The X11 connection broke"))
            || message.startsWith(QLatin1String("The Wayland connection broke"))
            || message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"))))
        endForBrokenDisplay();
}

int onXlibIoError(Display *display)
{
    if (g_watching)
        endForBrokenDisplay();
    // Xlib ends the process itself after the handler.
    return g_nextIoErrorHandler ? g_nextIoErrorHandler(display) : 0;
}

void onExit()
{
    if (g_watching)
        endForBrokenDisplay();
}

} // namespace

void endAfterTheWindow(int status, bool always)
{
    if (!always && FileWorker::leftBehind() == 0)
        return;
    FileWorker::endCalls(kEndWait);
    std::fflush(nullptr);
    ::_exit(status);
}

void endWhenTheDisplayBreaks()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        g_nextHandler = qInstallMessageHandler(onMessage);
        // Replaces the one Qt's xcb platform set when it connected.
        g_nextIoErrorHandler = XSetIOErrorHandler(onXlibIoError);
        // Run before the exit handlers registered earlier, Qt's own
        // included.
        std::atexit(onExit);
    }
    g_watching = true;
}

void displayNoLongerWatched()
{
    g_watching = false;
}

} // namespace hitvane
