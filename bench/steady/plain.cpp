// The baseline: the same odometer and tray icon done the plain way. A 1 ms
// timer; every tick puts the units frame on its label, sets the tray icon to
// a new QIcon of that frame and sets the tip, whether or not anything changed.
#include "PlainTick.h"
#include "display/FrameImages.h"
#include "display/Odometer.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

using namespace hitvane;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    steady::installTickReport();

    const FrameImages images = FrameImages::create();

    QWidget window;
    const steady::PlainWheels wheels =
        steady::makePlainWindow(window, QStringLiteral("Plain Odometer"), images);

    OdometerState state;
    QSystemTrayIcon tray;
    tray.setIcon(QIcon(images.framePixmaps[state.UnitsFrame]));
    window.showMaximized();
    tray.show();

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        steady::plainTick(state, images, wheels, tray);
    });
    timer.start();
    return app.exec();
}
