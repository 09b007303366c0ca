// The wheels' picture boxes and the digits they report, on a 50 Hz screen
// whose time moves only when a test says so.
#include "display/OdometerWheels.h"

#include "display/DigitPictures.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using namespace hitvane;

namespace {

constexpr qint64 kMs = 1000000;

class OdometerWheelsTest : public ::testing::Test {
protected:
    OdometerWheelsTest()
    {
        pacer->setFrameRate(50); // 20 ms frames
        pacer->setClock([this] { return now; });
    }

    // What each box shows, left to right: its digit, or -1 for the wheels'
    // own "0".
    std::array<int, 3> shown() const
    {
        std::array<int, 3> digits{};
        for (int w = 0; w < 3; ++w) {
            const QImage picture =
                wheels.boxes()[w]->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            digits[w] = picture == wheelZeroPicture(32) ? -1 : -2;
            for (int digit = 0; digit < 10; ++digit)
                if (picture == frameDigitPicture(digit, 32))
                    digits[w] = digit;
        }
        return digits;
    }

    void at(qint64 ms) { now = ms * kMs; }

    QWidget window;
    OdometerWheels wheels{{new QLabel(&window), new QLabel(&window), new QLabel(&window)},
                          FrameImages::create()};
    FramePacer *pacer = wheels.findChild<FramePacer *>();
    qint64 now = 0;
};

TickResult units(int frame) { return {frame, -1, -1}; }

} // namespace

TEST_F(OdometerWheelsTest, EachWheelStartsOnItsOwnZero)
{
    EXPECT_EQ(shown(), (std::array{-1, -1, -1}));
    EXPECT_EQ(wheels.digitsShown().toStdString(), "000");
}

TEST_F(OdometerWheelsTest, ANewDigitGoesOnAtOnceOrAtTheNextFrame)
{
    at(5);
    wheels.turn(units(0)); // the first change of its frame
    EXPECT_EQ(shown(), (std::array{-1, -1, 0}));

    at(8);
    wheels.turn(units(2));
    wheels.turn(units(3)); // the second frame of the same digit
    EXPECT_EQ(shown(), (std::array{-1, -1, 0}));
    EXPECT_EQ(wheels.digitsShown().toStdString(), "000"); // what shows, not what was turned to
    ASSERT_TRUE(pacer->waiting());

    // The next frame of the screen shows it.
    now = 20 * kMs;
    pacer->handOverDue();
    EXPECT_EQ(shown(), (std::array{-1, -1, 1}));
    EXPECT_EQ(wheels.digitsShown().toStdString(), "001");
}

TEST_F(OdometerWheelsTest, ATickTurningAllThreeShowsThemTogether)
{
    at(5);
    wheels.turn({19, 2, 2});
    EXPECT_EQ(shown(), (std::array{1, 1, 9}));
    EXPECT_EQ(wheels.digitsShown().toStdString(), "119");

    // A wheel turned to the digit it shows makes nothing wait.
    at(30);
    wheels.turn({18, 2, -1});
    wheels.turn({19, -1, -1});
    EXPECT_FALSE(pacer->waiting());
}
