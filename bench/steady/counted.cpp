// hitvane's own window and start-up, with one extra slot on Timer1 that
// counts its ticks for the benchmark script. Everything else is the program,
// with the settings that its main() makes before Qt starts.
#include "TickReport.h"
#include "app/DisplayCheck.h"
#include "app/Program.h"
#include "app/Resources.h"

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
    program.prepareFolders();
    hitvane::Counter &window = program.window();
    QObject::connect(window.findChild<QTimer *>(QStringLiteral("Timer1")), &QTimer::timeout,
                     [] { steady::countTick(); });
    window.startUp();
    return app.exec();
}
