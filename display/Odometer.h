#pragma once

#include <QtGlobal>

namespace hitvane {

// The frame indices of the three wheels. Frame f shows the digit f / 2.
struct OdometerState {
    qint16 UnitsFrame = 0;
    qint16 TensFrame = 0;
    qint16 HundredsFrame = 0;
};

// Which frames a tick put on the wheels; -1 where a wheel was not touched.
struct TickResult {
    int units = -1;
    int tens = -1;
    int hundreds = -1;
};

// Advances the odometer by one tick.
TickResult tick(OdometerState &state);

} // namespace hitvane
