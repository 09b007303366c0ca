// The window while the density of its screen changes under it: it runs on
// two screens, a plain one and one of twice the density (TwoScreens.json),
// and is moved from one to the other.

#include "WindowFixture.h"
#include "display/DigitPictures.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace hitvane::test {
namespace {

struct ScreenScale : WindowFixture {
    void SetUp() override
    {
        control<QTimer>("Timer1")->stop();
        everyWheelChangeInAFrameOfItsOwn();
        window->show();
    }

    QScreen *screen(const char *name) const
    {
        for (QScreen *s : QGuiApplication::screens())
            if (s->name() == QLatin1String(name))
                return s;
        ADD_FAILURE() << "no screen " << name;
        return QGuiApplication::primaryScreen();
    }

    void moveTo(QScreen *to)
    {
        window->move(to->geometry().topLeft() + QPoint(40, 40));
        QCoreApplication::processEvents();
    }

    // What a wheel shows, drawn for `ratio`: its digit, -1 for the wheels'
    // own "0", or -2 for anything else (a picture drawn for another
    // density among them).
    static int shows(QLabel *wheel, qreal ratio)
    {
        const QPixmap shown = wheel->pixmap();
        if (shown.devicePixelRatio() != ratio)
            return -2;
        const QImage image = shown.toImage().convertToFormat(QImage::Format_ARGB32);
        const int size = int(32 * ratio);
        for (int digit = 0; digit < 10; ++digit)
            if (image == frameDigitPicture(digit, size))
                return digit;
        return image == wheelZeroPicture(size) ? -1 : -2;
    }
};

// Moved to a screen of another density, the wheels show pictures drawn for
// it from the next tick on, each wheel, also those the tick did not turn;
// and so again on the way back.
TEST_F(ScreenScale, TheWheelsAreDrawnForTheScreenTheyAreOn)
{
    QLabel *hundreds = control<QLabel>("Picture4");
    QLabel *tens = control<QLabel>("Picture3");
    QLabel *units = control<QLabel>("Picture2");
    moveTo(screen("plain"));
    ASSERT_EQ(window->devicePixelRatioF(), 1.0);
    for (int i = 0; i < 21; ++i)
        window->timerTick(); // hundreds on its own "0", tens 1, units 0
    ASSERT_EQ(shows(tens, 1), 1);

    struct Step {
        const char *screen;
        qreal ratio;
        int units; // after the two ticks that follow the move
    };
    const Step steps[] = {{"dense", 2, 1}, {"plain", 1, 2}, {"dense", 2, 3}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.screen);
        moveTo(screen(s.screen));
        ASSERT_EQ(window->devicePixelRatioF(), s.ratio);
        window->timerTick();
        window->timerTick();
        EXPECT_EQ(shows(hundreds, s.ratio), -1);
        EXPECT_EQ(shows(tens, s.ratio), 1);
        EXPECT_EQ(shows(units, s.ratio), s.units);
    }
}

} // namespace
} // namespace hitvane::test
