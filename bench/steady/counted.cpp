// hitvane's own window and start-up, with one extra slot on Timer1 that
// counts its ticks for the benchmark script. Everything else is the program,
// with the settings that its main() makes before Qt starts.
//
//   steady_hitvane [--tray-pace N | --static-tray]
//
// --tray-pace hands the tray at most N changes a second instead of the
// program's own pace; --static-tray leaves the icon as start-up put it up
// (the reference of a tray that costs the desktop nothing after its first
// picture), while the window's odometer runs as always.
#include "TickReport.h"
#include "app/DisplayCheck.h"
#include "app/Program.h"
#include "app/Resources.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    // The settings the program makes for itself before Qt starts.
    hitvane::keepThreadsSmall();
    hitvane::choosePlatform(hitvane::currentDisplayEnvironment());
    hitvane::startImageThreads();
    QApplication app(argc, argv);
    steady::installTickReport();

    hitvane::Program program;
    if (argc > 2 && std::strcmp(argv[1], "--tray-pace") == 0)
        program.tray().setChangesPerSecond(std::atof(argv[2]));
    else if (argc > 1 && std::strcmp(argv[1], "--static-tray") == 0)
        program.tray().setChangesPerSecond(1e-6); // one change in eleven days
    hitvane::Counter &window = program.window();
    QObject::connect(window.findChild<QTimer *>(QStringLiteral("Timer1")), &QTimer::timeout,
                     [] { steady::countTick(); });
    program.startUp();
    return app.exec();
}
