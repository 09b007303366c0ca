#include "display/Odometer.h"

namespace hitvane {

TickResult tick(OdometerState &state)
{
    TickResult result;
    bool carry = false;

    // The units wheel shows the frame from before this tick's increment.
    result.units = state.UnitsFrame;
    if (++state.UnitsFrame == 20)
        state.UnitsFrame = 0;

    // The tens and hundreds wheels show the frame after their increment.
    if (state.UnitsFrame == 0) {
        state.TensFrame += 2;
        if (state.TensFrame == 20) {
            state.TensFrame = 0;
            carry = true;
        }
        result.tens = state.TensFrame;
    }
    if (carry) {
        state.HundredsFrame += 2;
        if (state.HundredsFrame == 20)
            state.HundredsFrame = 0;
        result.hundreds = state.HundredsFrame;
    }
    return result;
}

} // namespace hitvane
