// The baseline: the same odometer and tray icon done the plain way. A 1 ms
// timer; every tick puts the units frame on its label, sets the tray icon to
// a new QIcon of that frame and sets the tip, whether or not anything changed.
#include "PlainTick.h"
#include "display/FrameImages.h"
#include "display/Odometer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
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
    window.setWindowTitle(QStringLiteral("Plain Odometer"));
    auto *row = new QHBoxLayout(&window);
    QLabel *hundreds = new QLabel(&window);
    QLabel *tens = new QLabel(&window);
    QLabel *units = new QLabel(&window);
    for (QLabel *wheel : {hundreds, tens, units}) {
        wheel->setPixmap(images.wheelZeroPixmap);
        row->addWidget(wheel);
    }
    row->addStretch();

    OdometerState state;
    QSystemTrayIcon tray;
    tray.setIcon(QIcon(images.framePixmaps[state.UnitsFrame]));
    window.showMaximized();
    tray.show();

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        steady::plainTick(state, images, {units, tens, hundreds}, tray);
    });
    timer.start();
    return app.exec();
}
