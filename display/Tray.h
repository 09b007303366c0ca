#pragma once

#include <QString>

namespace hitvane {

// What the tray icon shows: the digit of one of the odometer's frames, and a
// tip.
struct TrayIcon {
    int frame = 0; // 0..19; the icon is the frame's digit, frame / 2
    QString tip;   // empty: no tip

    // The icon start-up puts up: the units frame of that moment, no tip yet.
    static TrayIcon atStartUp(int unitsFrame);
    // The icon each tick gives the tray: the units frame after the tick, and
    // the tip.
    static TrayIcon onTick(int unitsFrame);
};

// The desktop's notification area as the window uses it: one icon, put up,
// changed and taken down. Nothing is answered: what cannot be done has no
// effect.
class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    // Puts the icon up; nothing when it is up already.
    virtual void show(const TrayIcon &icon) = 0;
    // Changes the icon that is up; nothing when none is.
    virtual void update(const TrayIcon &icon) = 0;
    // Takes the icon down; nothing when none is up.
    virtual void remove() = 0;
};

} // namespace hitvane
