// The floor: the same window and tray icon as plain.cpp, and a 1 ms timer
// whose ticks only count. What is left of the other programs' load after
// subtracting this is the work their ticks do.
#include "PlainTick.h"
#include "display/FrameImages.h"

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
    steady::makePlainWindow(window, QStringLiteral("Idle Odometer"), images);

    QSystemTrayIcon tray;
    tray.setIcon(QIcon(images.framePixmaps[0]));
    tray.setToolTip(QStringLiteral("Ziv Uzivovo"));
    window.showMaximized();
    tray.show();

    QTimer timer;
    steady::startCountingTimer(timer);
    return app.exec();
}
