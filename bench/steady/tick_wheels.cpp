// hitvane's window as counted.cpp, but with its wheels repainted on every
// tick that changes them instead of at most once per frame of the screen:
// the wheels' pacer runs on a clock on which every change comes in a frame of
// its own. Comparing it with counted.cpp shows what the wheel pacing saves.
#include "TickReport.h"
#include "app/DisplayCheck.h"
#include "app/Program.h"
#include "app/Resources.h"
#include "display/FramePacer.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    // The settings the program makes for itself before Qt starts.
    hitvane::keepThreadsSmall();
    hitvane::choosePlatform(hitvane::currentDisplayEnvironment());
    hitvane::startImageThreads();
    QApplication app(argc, argv);
    steady::installTickReport();

    hitvane::Program program;
    hitvane::Counter &window = program.window();
    window.findChild<hitvane::FramePacer *>()->setClock(
        [ns = qint64(0)]() mutable { return ns += 1000000000; });
    QObject::connect(window.findChild<QTimer *>(QStringLiteral("Timer1")), &QTimer::timeout,
                     [] { steady::countTick(); });
    program.startUp();
    return app.exec();
}
