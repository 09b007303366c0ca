#pragma once

#include "display/FramePacer.h"
#include "display/Tray.h"

#include <QObject>
#include <optional>

namespace hitvane {

// Hands the tray icon on to the desktop at a pace the desktop can afford.
//
// The window changes the icon on every 1 ms tick, and every change costs the
// desktop work: on a D-Bus notification area a signal, a fetch of the item's
// pictures over the session bus by the tray host and a redraw of the panel;
// in an XEmbed tray a repaint of the icon's window. The units wheel's digit
// changes every 2 ms, far faster than any tray shows, so the icon can only
// ever show the digit of the moment it was handed over; kChangesPerSecond
// such moments keep the desktop's share near that of a static icon
// (bench/steady measures both) while the digit still visibly runs on. The
// pace is no whole divisor of the wheel's 20 ms turn, so successive changes
// land at other places of the turn and the icon runs through the digits,
// rather than flicking between the same two.
//
// The newest update reaches the desktop at most kChangesPerSecond times a
// second (never more often than the screen's frames) and at the latest one
// such interval after it was made (FramePacer), and one that shows the digit
// and tip the desktop shows already is not handed on. Show and remove go on
// at once. An update while no icon is up (before the show, after the remove)
// has no effect, as on a shell that does not know the icon.
class PacedTray : public QObject, public TrayBackend {
    Q_OBJECT
public:
    static constexpr qreal kChangesPerSecond = 5.5;

    // changesPerSecond: at most this many changes reach the desktop in a
    // second; 0 takes kChangesPerSecond, or the primary screen's frame rate
    // when that is lower.
    explicit PacedTray(TrayBackend &desktop, qreal changesPerSecond = 0, QObject *parent = nullptr);

    void show(const TrayIcon &icon) override;
    void update(const TrayIcon &icon) override;
    void remove() override;

    // A pace other than the one chosen at construction (benchmarks compare
    // paces with it).
    void setChangesPerSecond(qreal perSecond) { m_pacer.setFrameRate(perSecond); }

private:
    bool handOverNewest();

    TrayBackend &m_desktop;
    bool m_up = false;                // whether the icon is up
    std::optional<TrayIcon> m_handed; // what the desktop shows since it went up
    TrayIcon m_newest;
    FramePacer m_pacer;
};

} // namespace hitvane
