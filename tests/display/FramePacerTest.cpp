// The pacer on a clock that moves only when the test says so.
#include "display/FramePacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <limits>

using namespace hitvane;

namespace {

constexpr qint64 kMs = 1000000;

// A shown value that follows the newest one through the pacer.
struct Paced : ::testing::Test {
    Paced() { pacer.setClock([this] { return now; }); }

    void change(int value)
    {
        newest = value;
        pacer.changed();
    }

    qint64 now = 0;
    int newest = 0;
    int shown = 0;
    int handOvers = 0;
    FramePacer pacer{[this] {
                         if (newest == shown)
                             return false;
                         shown = newest;
                         ++handOvers;
                         return true;
                     },
                     100}; // 10 ms frames
};

} // namespace

TEST_F(Paced, FirstChangeOfAFrameGoesOnAtOnceTheRestAtTheNextFrame)
{
    now = 3 * kMs;
    change(1);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(pacer.waiting());

    now = 5 * kMs;
    change(2);
    now = 9 * kMs;
    change(3);
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(pacer.waiting());
    // Woken at the start of the next frame, 10 ms; never before it.
    EXPECT_EQ(pacer.wakeTimer().interval(), 5);

    now = 10 * kMs;
    pacer.handOverDue();
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(handOvers, 2);
    EXPECT_FALSE(pacer.waiting());

    // The frame from 10 ms has had its hand-over: the next change waits.
    now = 12 * kMs;
    change(4);
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(pacer.waiting());

    // A quiet frame later a change goes on at once.
    pacer.cancel();
    now = 31 * kMs;
    change(5);
    EXPECT_EQ(shown, 5);
}

TEST_F(Paced, EveryMillisecondChangesAreShownOncePerFrameNeverMoreThanAFrameLate)
{
    // Change v is made at v - 1 ms, for a second; the timer runs when due.
    // How long after its change each value is first shown, or overtaken.
    std::vector<int> shownAfterMs(1001, -1);
    int recorded = 0;
    qint64 wakeAt = -1;
    for (int ms = 0; ms <= 1000; ++ms) {
        now = ms * kMs;
        if (wakeAt >= 0 && now >= wakeAt) {
            wakeAt = -1;
            pacer.handOverDue();
        }
        if (ms < 1000)
            change(ms + 1);
        for (; recorded < shown; ++recorded)
            shownAfterMs[recorded + 1] = ms - recorded;
        if (pacer.waiting() && wakeAt < 0)
            wakeAt = now + pacer.wakeTimer().interval() * kMs;
    }
    EXPECT_EQ(handOvers, 101); // one in each frame
    EXPECT_EQ(recorded, 1000);
    EXPECT_LE(*std::max_element(shownAfterMs.begin() + 1, shownAfterMs.end()), 10);
}

TEST_F(Paced, AHandOverThatChangesNothingTakesNoFrame)
{
    change(1);
    now = 2 * kMs;
    change(2);
    change(1); // back to what is shown
    now = 10 * kMs;
    pacer.handOverDue();
    EXPECT_EQ(handOvers, 1);

    now = 11 * kMs;
    change(6);
    EXPECT_EQ(shown, 6);
}

TEST_F(Paced, HandOverNowTakesTheFrame)
{
    now = 1 * kMs;
    change(1);
    change(2);
    pacer.handOverNow();
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(pacer.waiting());
    change(3);
    EXPECT_EQ(shown, 2);
}

TEST(FramePacer, FrameLengthFollowsTheRateSixtyWhenUnknown)
{
    const struct {
        qreal rate;
        qint64 frameNs;
    } cases[] = {
        {60, 16666667},
        {144, 6944445},
        {0, 16666667},
        {-1, 16666667},
        {std::numeric_limits<qreal>::quiet_NaN(), 16666667},
        {std::numeric_limits<qreal>::infinity(), 16666667},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        FramePacer pacer([] { return true; }, c.rate);
        EXPECT_EQ(pacer.frameNs(), c.frameNs);
    }
}
