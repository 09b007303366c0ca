#pragma once

// The plain baselines' window, and one tick done the plain way: every wheel
// the odometer names gets its frame set again, and the tray gets a new icon
// and the tip, whether or not anything changed. The baselines share it so that
// they do exactly the same work.

#include "TickReport.h"
#include "display/FrameImages.h"
#include "display/Odometer.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QWidget>

namespace steady {

struct PlainWheels {
    QLabel *units = nullptr;
    QLabel *tens = nullptr;
    QLabel *hundreds = nullptr;
};

// The baselines' window: three wheels in a row, each on the wheels' own "0".
inline PlainWheels makePlainWindow(QWidget &window, const QString &title,
                                   const hitvane::FrameImages &images)
{
    window.setWindowTitle(title);
    auto *row = new QHBoxLayout(&window);
    PlainWheels wheels{new QLabel(&window), new QLabel(&window), new QLabel(&window)};
    for (QLabel *wheel : {wheels.hundreds, wheels.tens, wheels.units}) {
        wheel->setPixmap(images.wheelZeroPixmap);
        row->addWidget(wheel);
    }
    row->addStretch();
    return wheels;
}

inline void plainTick(hitvane::OdometerState &state, const hitvane::FrameImages &images,
                      const PlainWheels &wheels, QSystemTrayIcon &tray)
{
    const hitvane::TickResult r = hitvane::tick(state);
    wheels.units->setPixmap(images.framePixmaps[r.units]);
    if (r.tens >= 0)
        wheels.tens->setPixmap(images.framePixmaps[r.tens]);
    if (r.hundreds >= 0)
        wheels.hundreds->setPixmap(images.framePixmaps[r.hundreds]);
    tray.setIcon(QIcon(images.framePixmaps[state.UnitsFrame]));
    tray.setToolTip(QStringLiteral("Ziv Uzivovo"));
    countTick();
}

} // namespace steady
