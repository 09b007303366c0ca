// hitvane's own window and start-up, with one extra slot on Timer1 that
// counts its ticks for the benchmark script. Everything else is the program.
#include "TickReport.h"
#include "app/Counter.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    steady::installTickReport();

    hitvane::Counter window;
    QObject::connect(window.timer1(), &QTimer::timeout, [] { steady::countTick(); });
    window.startUp();
    return app.exec();
}
