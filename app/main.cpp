#include "app/DisplayCheck.h"
#include "app/Program.h"
#include "app/QuitSignals.h"
#include "app/SessionBus.h"

#include <QApplication>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <thread>

int main(int argc, char **argv)
{
    hitvane::QuitSignals::ignoreBrokenPipes();
    const hitvane::DisplayEnvironment displayEnv = hitvane::currentDisplayEnvironment();
    const std::string problem = hitvane::displayProblem(displayEnv, hitvane::canConnectToX);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    hitvane::choosePlatform(displayEnv);
    hitvane::keepFromStartingASessionBus();

    // The program takes no command-line arguments, and Qt is not handed its
    // own (-platform, -display ...) either, so Qt opens the display that was
    // just checked.
    char fallbackName[] = "hitvane";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    // Fontconfig reads its whole configuration the first time a font is
    // asked for, which is while the window's controls are made and before
    // the window can show. Reading it on a second thread while Qt connects to
    // the display takes most of that off the way to the shown window. Qt
    // touches no font before the join, so fontconfig is never used from two
    // threads at once.
    std::thread fontConfiguration([] { FcInit(); });
    // The desktop file ID is also the class of the program's X windows (Qt
    // takes it from the application name), so that docks and task switchers
    // match the windows to the launcher; Wayland gets it as the app id.
    QCoreApplication::setApplicationName(QStringLiteral(HITVANE_APP_ID));
    QApplication app(qtArgc, qtArgv);
    QGuiApplication::setDesktopFileName(QStringLiteral(HITVANE_APP_ID));
    fontConfiguration.join();
    // From here on SIGTERM, SIGINT and SIGHUP end the program as a close of
    // the window does; one that comes while the window is being made is
    // handled as soon as an event loop runs.
    hitvane::QuitSignals quitSignals;

    hitvane::prepareFolders();
    hitvane::Program program;
    hitvane::Counter &window = program.window();
    QObject::connect(&quitSignals, &hitvane::QuitSignals::received, &window,
                     &hitvane::Counter::endProgram);
    window.startUp();
    // Told to end during the start-up LOAD: the window is closed already.
    if (window.isClosing())
        return 0;
    return app.exec();
}
