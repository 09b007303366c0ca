#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/Program.h"
#include "app/ProgramEnd.h"
#include "app/QuitSignals.h"
#include "app/Resources.h"
#include "app/SessionBus.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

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
    // From here on a display that goes away ends the program as SIGTERM
    // does once the window is gone.
    hitvane::endWhenTheDisplayBreaks();
    struct Unwatch {
        ~Unwatch() { hitvane::displayNoLongerWatched(); }
    } unwatch;
    hitvane::Counter &window = program->window();
    QObject::connect(&quitSignals, &hitvane::QuitSignals::received, &window,
                     &hitvane::Counter::endProgram);
    program->startUp();
    // Told to end during the start-up LOAD: the window is closed already.
    if (window.isClosing())
        return 0;
    return app.exec();
}

// --help and --version answer before anything of the window is made, so
// they work without a display; a start without arguments goes on.
bool answerCommandLine(int argc, char **argv, int &status)
{
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    const hitvane::CommandLine line =
        hitvane::readCommandLine(args, {"hitvane", HITVANE_VERSION});
    if (line.startWindow)
        return false;
    std::fputs(line.out.c_str(), stdout);
    std::fputs(line.err.c_str(), stderr);
    status = std::fflush(stdout) == 0 ? line.status : 1;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (int status = 0; answerCommandLine(argc, argv, status))
        return status;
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

    // The window takes no command-line arguments, and Qt is not handed its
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
    hitvane::endAfterTheWindow(status);
    return status;
}
