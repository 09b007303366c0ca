// The Qt tray icon as the backend leaves it, read from the QSystemTrayIcon
// it keeps as its child.
#include "display/QtTrayBackend.h"

#include "display/DigitPictures.h"
#include "display/FrameImages.h"

#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace hitvane;

namespace {

class QtTrayBackendTest : public ::testing::Test {
protected:
    QSystemTrayIcon *trayIcon() const { return tray.findChild<QSystemTrayIcon *>(); }

    // The picture the tray's icon holds at a size.
    QImage shownPicture(int size = 32) const
    {
        return trayIcon()->icon().pixmap(QSize(size, size)).toImage().convertToFormat(
            QImage::Format_ARGB32);
    }

    bool iconShown() const { return trayIcon() && trayIcon()->isVisible(); }

    QtTrayBackend tray;
};

} // namespace

TEST_F(QtTrayBackendTest, ShowPutsUpTheFramesDigitWithoutTip)
{
    EXPECT_EQ(trayIcon(), nullptr); // nothing is made before it is needed
    tray.show(TrayIcon::atStartUp(6));

    ASSERT_TRUE(iconShown());
    // Only the digit is in the icon, drawn for each size a notification area
    // asks for: Qt never scales a picture.
    for (int size : kTrayIconSizes) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(trayIcon()->icon().availableSizes().contains(QSize(size, size)));
        EXPECT_EQ(shownPicture(size), frameDigitPicture(3, size));
    }
    EXPECT_TRUE(trayIcon()->toolTip().isEmpty());
}

TEST_F(QtTrayBackendTest, UpdateReplacesIconAndTip)
{
    tray.show(TrayIcon::atStartUp(0));
    const qint64 zero = trayIcon()->icon().cacheKey();

    tray.update(TrayIcon::onTick(1)); // the same digit as frame 0
    EXPECT_EQ(trayIcon()->toolTip(), QStringLiteral("Ziv Uzivovo"));
    EXPECT_EQ(trayIcon()->icon().cacheKey(), zero);

    tray.update(TrayIcon::onTick(2));
    EXPECT_EQ(shownPicture(), frameDigitPicture(1, 32));
    tray.update(TrayIcon{2, QStringLiteral("Other")});
    EXPECT_EQ(trayIcon()->toolTip(), QStringLiteral("Other"));
}

TEST_F(QtTrayBackendTest, FullCycleOfTicksFollowsTheUnitsDigit)
{
    tray.show(TrayIcon::atStartUp(0));
    for (int frame = 1; frame <= 20; ++frame) {
        tray.update(TrayIcon::onTick(frame % 20));
        ASSERT_EQ(shownPicture(), frameDigitPicture(frame % 20 / 2, 32)) << "frame " << frame;
    }
}

TEST_F(QtTrayBackendTest, RemoveHidesAndLaterUpdatesShowNothing)
{
    tray.show(TrayIcon::atStartUp(4));
    tray.update(TrayIcon::onTick(5));
    tray.remove();
    EXPECT_FALSE(iconShown());

    tray.update(TrayIcon::onTick(8));
    EXPECT_FALSE(iconShown());
    EXPECT_EQ(shownPicture(), frameDigitPicture(2, 32));
}

TEST_F(QtTrayBackendTest, UpdateBeforeShowShowsNothingAndShowThenShowsItsFrame)
{
    tray.update(TrayIcon::onTick(3));
    tray.update(TrayIcon::onTick(4));
    EXPECT_FALSE(iconShown());

    // Ticks that came before the show leave no tip behind.
    tray.show(TrayIcon::atStartUp(5));
    EXPECT_TRUE(iconShown());
    EXPECT_EQ(shownPicture(), frameDigitPicture(2, 32));
    EXPECT_TRUE(trayIcon()->toolTip().isEmpty());
}

// Activating the icon (a click, double click or middle click, or a D-Bus
// tray's Activate) is told; the context-menu click is not, as there is no
// menu to show.
TEST_F(QtTrayBackendTest, ActivatingTheIconIsToldButNotTheContextClick)
{
    tray.show(TrayIcon::atStartUp(0));
    int told = 0;
    QObject::connect(&tray, &QtTrayBackend::activated, [&] { ++told; });
    const std::pair<QSystemTrayIcon::ActivationReason, int> reasons[] = {
        {QSystemTrayIcon::Trigger, 1},
        {QSystemTrayIcon::DoubleClick, 1},
        {QSystemTrayIcon::MiddleClick, 1},
        {QSystemTrayIcon::Context, 0},
        {QSystemTrayIcon::Unknown, 1},
    };
    for (const auto &[reason, expected] : reasons) {
        SCOPED_TRACE(int(reason));
        told = 0;
        emit trayIcon()->activated(reason);
        EXPECT_EQ(told, expected);
    }
}
