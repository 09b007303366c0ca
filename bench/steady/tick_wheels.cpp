// hitvane's window as counted.cpp, but with its wheels repainted on every
// tick that changes them instead of at most once per frame of the screen:
// after each tick the newest pictures go on the wheels at once. Comparing it
// with counted.cpp shows what the wheel pacing saves.
#include "TickReport.h"
#include "app/DisplayCheck.h"
#include "app/Program.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    // The platform settings the program makes for itself before Qt starts.
    hitvane::choosePlatform(hitvane::currentDisplayEnvironment());
    QApplication app(argc, argv);
    steady::installTickReport();

    hitvane::prepareFolders();
    hitvane::Program program;
    hitvane::Counter &window = program.window();
    QObject::connect(window.findChild<QTimer *>(QStringLiteral("Timer1")), &QTimer::timeout,
                     &window, [&] {
                         window.presentWheels();
                         steady::countTick();
                     });
    window.startUp();
    return app.exec();
}
