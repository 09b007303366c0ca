#include "display/QtTrayBackend.h"

#include "display/DigitPictures.h"
#include "display/FrameImages.h"

#include <gtest/gtest.h>

using namespace hitvane;

namespace {

constexpr std::uint32_t kWindow = 0x2a;
constexpr qint64 kFrameNs = 1000000000 / 50;

// A tray on a 50 Hz screen whose time moves only when a test says so. Most
// tests send each request a frame after the one before, so that it reaches
// the Qt tray icon at once; the pacing tests send several within one frame.
class QtTrayBackendTest : public ::testing::Test {
protected:
    QtTrayBackendTest() { tray.pacer().setClock([this] { return now; }); }

    void send(const TrayRequest &request)
    {
        now += kFrameNs;
        tray.shellNotifyIcon(request);
    }

    // The picture the tray's icon holds.
    QImage shownPicture() const { return tray.trayIcon().icon().pixmap(QSize(32, 32)).toImage(); }

    qint64 now = 0;
    QtTrayBackend tray{50};
};

QImage argb(const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32); }

} // namespace

TEST_F(QtTrayBackendTest, AddShowsTheFramesDigitWithoutTip)
{
    EXPECT_FALSE(tray.iconShown());
    send(makeAddRequest(kWindow, 6));

    EXPECT_TRUE(tray.iconShown());
    EXPECT_EQ(argb(shownPicture()), frameDigitPicture(3, 32));
    // Only the digit is in the icon, drawn for each size a notification area
    // asks for: Qt never scales a picture.
    const QIcon icon = tray.trayIcon().icon();
    for (int size : kTrayIconSizes) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage picture = argb(icon.pixmap(QSize(size, size)).toImage());
        EXPECT_EQ(picture, frameDigitPicture(3, size));
    }
    EXPECT_TRUE(tray.trayIcon().toolTip().isEmpty());
}

TEST_F(QtTrayBackendTest, ModifySetsIconAndTipOnlyWhenTheyChange)
{
    send(makeAddRequest(kWindow, 0));
    const int iconsAfterAdd = tray.iconChanges();

    send(makeModifyRequest(kWindow, 1)); // same digit as frame 0
    EXPECT_EQ(tray.trayIcon().toolTip(), QStringLiteral("Ziv Uzivovo"));
    EXPECT_EQ(tray.iconChanges(), iconsAfterAdd);
    EXPECT_EQ(tray.toolTipChanges(), 1);

    send(makeModifyRequest(kWindow, 2));
    EXPECT_EQ(argb(shownPicture()), frameDigitPicture(1, 32));
    EXPECT_EQ(tray.iconChanges(), iconsAfterAdd + 1);

    const qint64 key = tray.trayIcon().icon().cacheKey();
    send(makeModifyRequest(kWindow, 2));
    send(makeModifyRequest(kWindow, 3));
    EXPECT_EQ(tray.iconChanges(), iconsAfterAdd + 1);
    EXPECT_EQ(tray.toolTipChanges(), 1);
    EXPECT_EQ(tray.trayIcon().icon().cacheKey(), key);
}

TEST_F(QtTrayBackendTest, TipChangesOnlyWhenItsTextDoes)
{
    send(makeAddRequest(kWindow, 0));
    send(makeModifyRequest(kWindow, 0));
    ASSERT_EQ(tray.toolTipChanges(), 1);

    // The same text made anew: nothing to change.
    TrayRequest request = makeModifyRequest(kWindow, 0);
    request.tip = QString::fromLatin1(QByteArray("Ziv Uzivovo"));
    send(request);
    EXPECT_EQ(tray.toolTipChanges(), 1);

    request.tip = QStringLiteral("Other");
    send(request);
    EXPECT_EQ(tray.trayIcon().toolTip(), QStringLiteral("Other"));

    send(makeModifyRequest(kWindow, 0));
    EXPECT_EQ(tray.trayIcon().toolTip(), QStringLiteral("Ziv Uzivovo"));
    EXPECT_EQ(tray.toolTipChanges(), 3);
}

TEST_F(QtTrayBackendTest, FullCycleOfTicksFollowsTheUnitsDigit)
{
    send(makeAddRequest(kWindow, 0));
    const int iconsAfterAdd = tray.iconChanges();
    for (int frame = 1; frame <= 20; ++frame) {
        send(makeModifyRequest(kWindow, frame % 20));
        ASSERT_EQ(argb(shownPicture()), frameDigitPicture((frame % 20) / 2, 32)) << "frame " << frame;
    }
    // Ten digit changes in twenty ticks (the last one back to "0").
    EXPECT_EQ(tray.iconChanges(), iconsAfterAdd + 10);
}

TEST_F(QtTrayBackendTest, DeleteHidesAndLaterModifiesShowNothing)
{
    send(makeAddRequest(kWindow, 4));
    send(makeModifyRequest(kWindow, 5));
    send(makeDeleteRequest(kWindow));
    EXPECT_FALSE(tray.iconShown());

    send(makeModifyRequest(kWindow, 8));
    EXPECT_FALSE(tray.iconShown());
}

TEST_F(QtTrayBackendTest, ModifyBeforeAddShowsNothingAndAddThenShowsItsFrame)
{
    send(makeModifyRequest(kWindow, 3));
    send(makeModifyRequest(kWindow, 4));
    EXPECT_FALSE(tray.iconShown());
    EXPECT_EQ(tray.iconChanges(), 0);
    EXPECT_EQ(tray.toolTipChanges(), 0);

    // Ticks that came before the add leave no tip behind: the add's is empty.
    send(makeAddRequest(kWindow, 5));
    EXPECT_TRUE(tray.iconShown());
    EXPECT_EQ(argb(shownPicture()), frameDigitPicture(2, 32));
    EXPECT_TRUE(tray.trayIcon().toolTip().isEmpty());
}

TEST_F(QtTrayBackendTest, ManyModifiesWithinOneFrameReachTheIconOnceTheNewest)
{
    send(makeAddRequest(kWindow, 0));
    send(makeModifyRequest(kWindow, 2)); // the first of its frame: at once
    const int changes = tray.iconChanges();
    EXPECT_EQ(argb(shownPicture()), frameDigitPicture(1, 32));

    for (int frame = 3; frame <= 9; ++frame) {
        now += kFrameNs / 10;
        tray.shellNotifyIcon(makeModifyRequest(kWindow, frame));
    }
    EXPECT_EQ(tray.iconChanges(), changes);
    ASSERT_TRUE(tray.pacer().waiting());
    // The wait ends at the next frame, not later.
    EXPECT_LE(tray.pacer().wakeTimer().interval(), kFrameNs / 1000000);

    // A timer that fires before the frame has begun hands nothing over.
    tray.pacer().handOverDue();
    EXPECT_EQ(tray.iconChanges(), changes);
    EXPECT_TRUE(tray.pacer().waiting());

    now = (now / kFrameNs + 1) * kFrameNs;
    tray.pacer().handOverDue();
    EXPECT_EQ(argb(shownPicture()), frameDigitPicture(4, 32));
    EXPECT_EQ(tray.iconChanges(), changes + 1);
    EXPECT_FALSE(tray.pacer().waiting());
}

TEST_F(QtTrayBackendTest, NewestPictureAlreadyShownIsNotSentAgain)
{
    send(makeAddRequest(kWindow, 4));
    send(makeModifyRequest(kWindow, 4));
    const int changes = tray.iconChanges();
    const qint64 key = tray.trayIcon().icon().cacheKey();

    // Within the frame: away to another digit and back to the one shown.
    tray.shellNotifyIcon(makeModifyRequest(kWindow, 6));
    tray.shellNotifyIcon(makeModifyRequest(kWindow, 5));
    now += kFrameNs;
    tray.pacer().handOverDue();
    EXPECT_EQ(tray.iconChanges(), changes);
    EXPECT_EQ(tray.trayIcon().icon().cacheKey(), key);

    // Nothing was handed over in this frame, so a change goes on at once.
    tray.shellNotifyIcon(makeModifyRequest(kWindow, 7));
    EXPECT_EQ(tray.iconChanges(), changes + 1);
    EXPECT_EQ(argb(shownPicture()), frameDigitPicture(3, 32));
}

TEST_F(QtTrayBackendTest, DeleteDropsAWaitingModify)
{
    send(makeAddRequest(kWindow, 0));
    tray.shellNotifyIcon(makeModifyRequest(kWindow, 8));
    ASSERT_TRUE(tray.pacer().waiting());
    tray.shellNotifyIcon(makeDeleteRequest(kWindow));
    EXPECT_FALSE(tray.pacer().waiting());
    EXPECT_FALSE(tray.iconShown());
}
