#include "display/Odometer.h"
#include "display/Tray.h"

#include <gtest/gtest.h>

#include <string>

using namespace hitvane;

namespace {

constexpr int kOwnZero = -1; // a wheel that still shows its own "0"

// What the three wheels show, as the window would track it from the tick
// results, starting from their own "0".
struct Wheels {
    int hundreds = kOwnZero, tens = kOwnZero, units = kOwnZero;
};

struct TickCase {
    int ticks;
    // Frames on the wheels after the last tick (kOwnZero: still the own "0").
    int hundredsWheel, tensWheel, unitsWheel;
    // The counters after the last tick.
    int unitsFrame, tensFrame, hundredsFrame;
    // Which wheels the last tick switched ("h", "t", "u").
    std::string changed;
};

std::ostream &operator<<(std::ostream &os, const TickCase &c) { return os << c.ticks << " ticks"; }

} // namespace

class OdometerTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(OdometerTicks, WheelsCountersAndTrayFrame)
{
    const TickCase &c = GetParam();
    OdometerState state;
    Wheels wheels;
    TickResult last;
    for (int i = 0; i < c.ticks; ++i) {
        last = tick(state);
        if (last.units >= 0) wheels.units = last.units;
        if (last.tens >= 0) wheels.tens = last.tens;
        if (last.hundreds >= 0) wheels.hundreds = last.hundreds;
    }

    EXPECT_EQ(wheels.hundreds, c.hundredsWheel);
    EXPECT_EQ(wheels.tens, c.tensWheel);
    EXPECT_EQ(wheels.units, c.unitsWheel);
    EXPECT_EQ(state.UnitsFrame, c.unitsFrame);
    EXPECT_EQ(state.TensFrame, c.tensFrame);
    EXPECT_EQ(state.HundredsFrame, c.hundredsFrame);

    std::string changed;
    if (last.hundreds >= 0) changed += 'h';
    if (last.tens >= 0) changed += 't';
    if (last.units >= 0) changed += 'u';
    EXPECT_EQ(changed, c.changed);

    // The tray gets the frame the units wheel will show next, one ahead.
    EXPECT_EQ(TrayIcon::onTick(state.UnitsFrame).frame, (c.unitsWheel + 1) % 20);
}

// Frames: f shows digit f / 2. After tick 2 the wheel shows frame 1 ("0")
// while the tray has frame 2 ("1"); after tick 20 the tens wheel is already
// on "1" while the units wheel still shows the second "9".
INSTANTIATE_TEST_SUITE_P(
    Ticks, OdometerTicks,
    ::testing::Values(
        //       ticks  wheels H, T, U              counters U, T, H  changed
        TickCase{1, kOwnZero, kOwnZero, 0, 1, 0, 0, "u"},
        TickCase{2, kOwnZero, kOwnZero, 1, 2, 0, 0, "u"},
        TickCase{3, kOwnZero, kOwnZero, 2, 3, 0, 0, "u"},
        TickCase{19, kOwnZero, kOwnZero, 18, 19, 0, 0, "u"},
        TickCase{20, kOwnZero, 2, 19, 0, 2, 0, "tu"},
        TickCase{21, kOwnZero, 2, 0, 1, 2, 0, "u"},
        TickCase{199, kOwnZero, 18, 18, 19, 18, 0, "u"},
        TickCase{200, 2, 0, 19, 0, 0, 2, "htu"},
        TickCase{201, 2, 0, 0, 1, 0, 2, "u"},
        TickCase{1999, 18, 18, 18, 19, 18, 18, "u"},
        TickCase{2000, 0, 0, 19, 0, 0, 0, "htu"},
        TickCase{2001, 0, 0, 0, 1, 0, 0, "u"}),
    [](const auto &info) { return "tick" + std::to_string(info.param.ticks); });

TEST(Odometer, CountersStayInRangeAndTensHundredsEven)
{
    OdometerState state;
    for (int i = 1; i <= 4000; ++i) {
        tick(state);
        ASSERT_TRUE(state.UnitsFrame >= 0 && state.UnitsFrame < 20) << "tick " << i;
        ASSERT_TRUE(state.TensFrame >= 0 && state.TensFrame < 20 && state.TensFrame % 2 == 0) << "tick " << i;
        ASSERT_TRUE(state.HundredsFrame >= 0 && state.HundredsFrame < 20 && state.HundredsFrame % 2 == 0)
            << "tick " << i;
    }
}
