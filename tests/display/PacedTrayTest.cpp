// What the paced tray hands the desktop at its own pace, on a clock that
// moves only when a test says so.
#include "display/PacedTray.h"

#include "display/Odometer.h"

#include "support/RecordingTray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace hitvane;
using hitvane::test::RecordingTray;

namespace {

// One hand-over interval of the tray's pace, as the pacer rounds it.
const qint64 kFrameNs = qint64(std::ceil(1e9 / PacedTray::kChangesPerSecond));
constexpr qint64 kMs = 1000000;

class PacedTrayTest : public ::testing::Test {
protected:
    PacedTrayTest() { pacer->setClock([this] { return now; }); }

    // Moves on to the start of the next frame, where the pacer's timer runs
    // if it was started.
    void nextFrame()
    {
        now = (now / kFrameNs + 1) * kFrameNs;
        if (pacer->waiting())
            pacer->handOverDue();
    }

    std::vector<int> updatedFrames() const
    {
        std::vector<int> frames;
        for (const RecordingTray::Sent &s : desktop.of(RecordingTray::Update))
            frames.push_back(s.icon.frame);
        return frames;
    }

    qint64 now = kFrameNs / 2;
    RecordingTray desktop;
    PacedTray tray{desktop, PacedTray::kChangesPerSecond};
    FramePacer *pacer = tray.findChild<FramePacer *>();
};

} // namespace

TEST_F(PacedTrayTest, ShowGoesOnAtOnceAndTakesItsFrame)
{
    tray.show(TrayIcon::atStartUp(6));
    ASSERT_EQ(desktop.calls.size(), 1u);
    EXPECT_EQ(desktop.calls[0].call, RecordingTray::Show);
    EXPECT_EQ(desktop.calls[0].icon.frame, 6);

    tray.update(TrayIcon::onTick(8));
    EXPECT_EQ(updatedFrames(), std::vector<int>{});
    nextFrame();
    EXPECT_EQ(updatedFrames(), std::vector<int>{8});
}

TEST_F(PacedTrayTest, UpdatesWithoutAnIconUpAreDropped)
{
    tray.update(TrayIcon::onTick(3));
    EXPECT_TRUE(desktop.calls.empty());
    EXPECT_FALSE(pacer->waiting());

    tray.show(TrayIcon::atStartUp(4));
    tray.show(TrayIcon::atStartUp(5)); // up already
    tray.remove();
    tray.remove(); // down already
    tray.update(TrayIcon::onTick(8));
    nextFrame();
    ASSERT_EQ(desktop.calls.size(), 2u);
    EXPECT_EQ(desktop.calls[0].call, RecordingTray::Show);
    EXPECT_EQ(desktop.calls[1].call, RecordingTray::Remove);
}

TEST_F(PacedTrayTest, ManyUpdatesWithinOneFrameReachTheDesktopOnceTheNewest)
{
    tray.show(TrayIcon::atStartUp(0));
    nextFrame();
    tray.update(TrayIcon::onTick(2)); // the first of its frame: at once
    EXPECT_EQ(updatedFrames(), std::vector<int>{2});

    for (int frame = 3; frame <= 9; ++frame) {
        now += kFrameNs / 10;
        tray.update(TrayIcon::onTick(frame));
    }
    EXPECT_EQ(updatedFrames(), std::vector<int>{2});
    ASSERT_TRUE(pacer->waiting());
    // The wait ends at the next frame, not later.
    EXPECT_LE(pacer->wakeTimer().interval(), kFrameNs / 1000000);

    // A timer that fires before the frame has begun hands nothing over.
    pacer->handOverDue();
    EXPECT_EQ(updatedFrames(), std::vector<int>{2});
    EXPECT_TRUE(pacer->waiting());

    nextFrame();
    EXPECT_EQ(updatedFrames(), (std::vector<int>{2, 9}));
    EXPECT_FALSE(pacer->waiting());
}

// Frames of one digit look the same, so only a new digit or a new tip text
// is handed on.
TEST_F(PacedTrayTest, OnlyAnUpdateThatLooksDifferentIsHandedOn)
{
    tray.show(TrayIcon::atStartUp(0));
    const struct {
        TrayIcon icon;
        bool handedOn;
    } steps[] = {
        {TrayIcon::onTick(1), true},  // the tip
        {TrayIcon::onTick(1), false}, // the same again
        {TrayIcon{0, QString::fromLatin1(QByteArray("Ziv Uzivovo"))}, false}, // the same made anew
        {TrayIcon::onTick(2), true},  // the next digit
        {TrayIcon::onTick(3), false}, // its second frame
        {TrayIcon{3, QStringLiteral("Other")}, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.icon.frame);
        const size_t before = desktop.calls.size();
        nextFrame();
        tray.update(step.icon);
        EXPECT_EQ(desktop.calls.size(), before + (step.handedOn ? 1 : 0));
    }
}

TEST_F(PacedTrayTest, NewestIconAlreadyShownTakesNoFrame)
{
    tray.show(TrayIcon::atStartUp(4));
    nextFrame();
    tray.update(TrayIcon::onTick(4));
    const size_t calls = desktop.calls.size();

    // Within the frame: away to another digit and back to the one shown.
    tray.update(TrayIcon::onTick(6));
    tray.update(TrayIcon::onTick(5));
    nextFrame();
    EXPECT_EQ(desktop.calls.size(), calls);

    // Nothing was handed on in this frame, so a change goes on at once.
    tray.update(TrayIcon::onTick(7));
    EXPECT_EQ(updatedFrames().back(), 7);
}

TEST_F(PacedTrayTest, RemoveDropsAWaitingUpdate)
{
    tray.show(TrayIcon::atStartUp(0));
    tray.update(TrayIcon::onTick(8));
    ASSERT_TRUE(pacer->waiting());
    tray.remove();
    EXPECT_FALSE(pacer->waiting());
    EXPECT_EQ(desktop.calls.back().call, RecordingTray::Remove);
    EXPECT_EQ(updatedFrames(), std::vector<int>{});
}

// The window's 1 ms ticks for one second, the pacer's timer run as soon as
// its interval has come: the desktop gets one change per interval of the
// pace, each the newest units frame of its moment, and the digits it shows
// run through the wheel's rather than flick between the same few: the pace
// does not sample the wheel's 20 ms turn at the same places each time.
TEST_F(PacedTrayTest, ASecondOfTicksReachesTheDesktopAtThePace)
{
    now = 0;
    OdometerState odometer;
    tray.show(TrayIcon::atStartUp(odometer.UnitsFrame));
    std::vector<int> newestAtEachChange;
    for (qint64 ms = 1; ms <= 1000; ++ms) {
        now = ms * kMs;
        size_t before = desktop.calls.size();
        if (pacer->waiting() && now / kFrameNs > (now - kMs) / kFrameNs)
            pacer->handOverDue();
        if (desktop.calls.size() > before)
            newestAtEachChange.push_back(odometer.UnitsFrame);
        tick(odometer);
        before = desktop.calls.size();
        tray.update(TrayIcon::onTick(odometer.UnitsFrame));
        if (desktop.calls.size() > before)
            newestAtEachChange.push_back(odometer.UnitsFrame);
    }
    // The first change (the tip) waits for the interval after the show's.
    const int intervals = int(1000 * kMs / kFrameNs);
    EXPECT_GE(int(updatedFrames().size()), intervals);
    EXPECT_LE(int(updatedFrames().size()), intervals + 1);
    EXPECT_EQ(updatedFrames(), newestAtEachChange);
    std::set<int> digits;
    for (int frame : updatedFrames())
        digits.insert(frame / 2);
    EXPECT_GE(digits.size(), 5u);
}

// Left to choose, the tray keeps its own pace on an ordinary 60 Hz screen
// (the offscreen platform's): the screen only ever lowers it.
TEST(PacedTrayPace, OnA60HzScreenTheTraysOwnPaceHolds)
{
    ASSERT_EQ(FramePacer::frameRateOf(nullptr), 60.0);
    RecordingTray desktop;
    PacedTray tray(desktop);
    const FramePacer *pacer = tray.findChild<FramePacer *>();
    ASSERT_NE(pacer, nullptr);
    EXPECT_EQ(pacer->frameNs(), kFrameNs);
}
