// The tick rate's yardstick: a bare 1 ms timer with no window, no tray and no
// display connection, whose ticks only count. It shows how many ticks a 1 ms
// timer gets on this machine at all.
#include "TickReport.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    steady::installTickReport();

    QTimer timer;
    steady::startCountingTimer(timer);
    return app.exec();
}
