// A second baseline: hitvane's own window and start-up, with its tick and
// tray replaced by the plain way of plain.cpp. Its Timer1 no longer runs the
// window's tick; instead every tick puts the units frame on Picture2 (and the
// tens and hundreds frames on Picture3 and Picture4 when they change), sets
// a tray icon to a new QIcon of that frame and sets the tip. The window's own
// tray icon goes nowhere. Comparing hitvane with this isolates the display
// work from the rest of the window (text, fonts, fields, the start-up prompt).
#include "PlainTick.h"
#include "app/Counter.h"
#include "app/Program.h"
#include "app/QtDialogs.h"
#include "display/Odometer.h"
#include "display/Tray.h"
#include "fileaccess/host/HostFileSystem.h"

#include <QApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>

using namespace hitvane;

namespace {
class NoTray : public TrayBackend {
public:
    void show(const TrayIcon &) override {}
    void update(const TrayIcon &) override {}
    void remove() override {}
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    steady::installTickReport();

    prepareFolders();
    QtDialogs dialogs;
    HostFileSystem files;
    NoTray noTray;
    Counter window(dialogs, files, noTray);
    dialogs.setParent(&window);

    // The plain tick puts the pictures of the window's hidden frames on the
    // wheels.
    FrameImages images;
    for (int frame = 0; frame < 20; ++frame) {
        auto *picture = window.findChild<QLabel *>(QStringLiteral("Picture1_%1").arg(frame));
        if (!picture) {
            std::fprintf(stderr, "plain_window: the frame picture Picture1_%d was not found\n", frame);
            return 1;
        }
        images.framePixmaps[frame] = picture->pixmap();
    }

    auto *units = window.findChild<QLabel *>(QStringLiteral("Picture2"));
    auto *tens = window.findChild<QLabel *>(QStringLiteral("Picture3"));
    auto *hundreds = window.findChild<QLabel *>(QStringLiteral("Picture4"));
    if (!units || !tens || !hundreds) {
        std::fprintf(stderr, "plain_window: the wheels Picture2..4 were not found\n");
        return 1;
    }

    auto *timer = window.findChild<QTimer *>(QStringLiteral("Timer1"));
    QObject::disconnect(timer, &QTimer::timeout, &window, &Counter::timerTick);

    OdometerState state;
    QSystemTrayIcon tray;
    tray.setIcon(QIcon(images.framePixmaps[state.UnitsFrame]));
    QObject::connect(timer, &QTimer::timeout, [&] {
        steady::plainTick(state, images, {units, tens, hundreds}, tray);
    });

    window.startUp();
    tray.show(); // where the window would put up its own icon
    return app.exec();
}
