#pragma once

#include "display/FramePacer.h"
#include "display/Tray.h"

#include <QObject>
#include <optional>

namespace hitvane {

// Hands the tray icon on to the desktop at the pace of the screen.
//
// The window changes the icon on every 1 ms tick, and every change costs the
// desktop a redraw (on a D-Bus desktop a signal, a property read and the
// pictures on the bus). So the newest update reaches the desktop at most
// once per frame of the screen and at the latest one frame after it was
// made (FramePacer), and one that shows the digit and tip the desktop shows
// already is not handed on. Show and remove go on at once. An update while
// no icon is up (before the show, after the remove) has no effect, as on a
// shell that does not know the icon.
class PacedTray : public QObject, public TrayBackend {
    Q_OBJECT
public:
    // frameRate: of the screen the tray is on; 0 asks the primary screen.
    explicit PacedTray(TrayBackend &desktop, qreal frameRate = 0, QObject *parent = nullptr);

    void show(const TrayIcon &icon) override;
    void update(const TrayIcon &icon) override;
    void remove() override;

private:
    bool handOverNewest();

    TrayBackend &m_desktop;
    bool m_up = false;                // whether the icon is up
    std::optional<TrayIcon> m_handed; // what the desktop shows since it went up
    TrayIcon m_newest;
    FramePacer m_pacer;
};

} // namespace hitvane
