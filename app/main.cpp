#include "app/DisplayCheck.h"
#include "app/Program.h"
#include "app/QuitSignals.h"
#include "app/Resources.h"
#include "app/SessionBus.h"
#include "fileaccess/threaded/FileWorker.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace {

// The window from start-up to its close; the exit status.
int runWindow(QApplication &app)
{
    // From here on SIGTERM, SIGINT and SIGHUP end the program as a close of
    // the window does; one that comes while the window is being made is
    // handled as soon as an event loop runs.
    hitvane::QuitSignals quitSignals;

    std::optional<hitvane::Program> program;
    try {
        program.emplace();
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "hitvane: %s\n", e.what());
        return 1;
    }
    hitvane::Counter &window = program->window();
    QObject::connect(&quitSignals, &hitvane::QuitSignals::received, &window,
                     &hitvane::Counter::endProgram);
    program->startUp();
    // Told to end during the start-up LOAD: the window is closed already.
    if (window.isClosing())
        return 0;
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    hitvane::keepThreadsSmall();
    hitvane::endWithALineWhenShort();
    hitvane::QuitSignals::ignoreBrokenPipes();
    const hitvane::DisplayEnvironment displayEnv = hitvane::currentDisplayEnvironment();
    const std::string problem = hitvane::displayProblem(displayEnv, hitvane::canConnectToX);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    hitvane::choosePlatform(displayEnv);
    hitvane::keepFromStartingASessionBus();
    hitvane::startImageThreads();

    // The program takes no command-line arguments, and Qt is not handed its
    // own (-platform, -display ...) either, so Qt opens the display that was
    // just checked.
    char fallbackName[] = "hitvane";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    int status = 0;
    {
        // The desktop file ID is also the class of the program's X windows
        // (Qt takes it from the application name), so that docks and task
        // switchers match the windows to the launcher; Wayland gets it as
        // the app id.
        QCoreApplication::setApplicationName(QStringLiteral(HITVANE_APP_ID));
        QApplication app(qtArgc, qtArgv);
        QGuiApplication::setDesktopFileName(QStringLiteral(HITVANE_APP_ID));
        status = runWindow(app);
    }
    // The window, the tray icon and the connection to the display are gone.
    // A file call given up on may still hang, and may wake at any moment:
    // the program ends without taking down anything it could touch. A write
    // that took effect in part (a rewrite in place begun) is first given up
    // and waited for, at most kEndWait, to finish or put the old bytes back:
    // the process outlives its window for that, and a server that never
    // answers keeps it no longer. The quit signals have their default
    // actions again, so a second SIGTERM ends it at once.
    if (hitvane::FileWorker::leftBehind() > 0) {
        constexpr std::chrono::seconds kEndWait(10);
        hitvane::FileWorker::endCalls(kEndWait);
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}
