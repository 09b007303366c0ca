#include "display/QtTrayBackend.h"

#include <gtest/gtest.h>

#include <memory>

using namespace hitvane;

namespace {

constexpr std::uint32_t kWindow = 0x2a;

class QtTrayBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { images = std::make_unique<FrameImages>(FrameImages::create()); }
    static void TearDownTestSuite() { images.reset(); }

    // The picture the tray's icon holds.
    QImage shownPicture() const { return tray.trayIcon().icon().pixmap(QSize(32, 32)).toImage(); }

    static std::unique_ptr<FrameImages> images;
    QtTrayBackend tray{*images};
};

std::unique_ptr<FrameImages> QtTrayBackendTest::images;

QImage argb(const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32); }

} // namespace

TEST_F(QtTrayBackendTest, AddShowsTheFramesDigitWithoutTip)
{
    EXPECT_FALSE(tray.iconShown());
    tray.shellNotifyIcon(makeAddRequest(kWindow, 6));

    EXPECT_TRUE(tray.iconShown());
    EXPECT_EQ(argb(shownPicture()), argb(framePicture32(6)));
    // Only the digit is in the icon, so Qt cannot fall back to the face.
    EXPECT_EQ(tray.trayIcon().icon().availableSizes(), QList<QSize>{QSize(32, 32)});
    const QImage small = argb(tray.trayIcon().icon().pixmap(QSize(16, 16)).toImage());
    bool yellow = false;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            yellow |= small.pixel(x, y) == kYellow;
    EXPECT_FALSE(yellow) << "the tray's small picture is the face, not the digit";
    EXPECT_TRUE(tray.trayIcon().toolTip().isEmpty());
}

TEST_F(QtTrayBackendTest, ModifySetsIconAndTipOnlyWhenTheyChange)
{
    tray.shellNotifyIcon(makeAddRequest(kWindow, 0));
    const int iconsAfterAdd = tray.iconChanges();

    tray.shellNotifyIcon(makeModifyRequest(kWindow, 1)); // same digit as frame 0
    EXPECT_EQ(tray.trayIcon().toolTip(), QStringLiteral("Ziv Uzivovo"));
    EXPECT_EQ(tray.iconChanges(), iconsAfterAdd);
    EXPECT_EQ(tray.toolTipChanges(), 1);

    tray.shellNotifyIcon(makeModifyRequest(kWindow, 2));
    EXPECT_EQ(argb(shownPicture()), argb(framePicture32(2)));
    EXPECT_EQ(tray.iconChanges(), iconsAfterAdd + 1);

    const qint64 key = tray.trayIcon().icon().cacheKey();
    tray.shellNotifyIcon(makeModifyRequest(kWindow, 2));
    tray.shellNotifyIcon(makeModifyRequest(kWindow, 3));
    EXPECT_EQ(tray.iconChanges(), iconsAfterAdd + 1);
    EXPECT_EQ(tray.toolTipChanges(), 1);
    EXPECT_EQ(tray.trayIcon().icon().cacheKey(), key);
}

TEST_F(QtTrayBackendTest, TipChangesOnlyWhenItsTextDoes)
{
    tray.shellNotifyIcon(makeAddRequest(kWindow, 0));
    tray.shellNotifyIcon(makeModifyRequest(kWindow, 0));
    ASSERT_EQ(tray.toolTipChanges(), 1);

    // The same text made anew: nothing to change.
    TrayRequest request = makeModifyRequest(kWindow, 0);
    request.tip = QString::fromLatin1(QByteArray("Ziv Uzivovo"));
    tray.shellNotifyIcon(request);
    EXPECT_EQ(tray.toolTipChanges(), 1);

    request.tip = QStringLiteral("Other");
    tray.shellNotifyIcon(request);
    EXPECT_EQ(tray.trayIcon().toolTip(), QStringLiteral("Other"));

    tray.shellNotifyIcon(makeModifyRequest(kWindow, 0));
    EXPECT_EQ(tray.trayIcon().toolTip(), QStringLiteral("Ziv Uzivovo"));
    EXPECT_EQ(tray.toolTipChanges(), 3);
}

TEST_F(QtTrayBackendTest, FullCycleOfTicksFollowsTheUnitsDigit)
{
    tray.shellNotifyIcon(makeAddRequest(kWindow, 0));
    const int iconsAfterAdd = tray.iconChanges();
    for (int frame = 1; frame <= 20; ++frame) {
        tray.shellNotifyIcon(makeModifyRequest(kWindow, frame % 20));
        ASSERT_EQ(argb(shownPicture()), argb(framePicture32(frame % 20))) << "frame " << frame;
    }
    // Ten digit changes in twenty ticks (the last one back to "0").
    EXPECT_EQ(tray.iconChanges(), iconsAfterAdd + 10);
}

TEST_F(QtTrayBackendTest, DeleteHidesAndLaterModifiesShowNothing)
{
    tray.shellNotifyIcon(makeAddRequest(kWindow, 4));
    tray.shellNotifyIcon(makeModifyRequest(kWindow, 5));
    tray.shellNotifyIcon(makeDeleteRequest(kWindow));
    EXPECT_FALSE(tray.iconShown());

    tray.shellNotifyIcon(makeModifyRequest(kWindow, 8));
    EXPECT_FALSE(tray.iconShown());
}

TEST_F(QtTrayBackendTest, ModifyBeforeAddShowsNothingAndAddThenShowsItsFrame)
{
    tray.shellNotifyIcon(makeModifyRequest(kWindow, 3));
    tray.shellNotifyIcon(makeModifyRequest(kWindow, 4));
    EXPECT_FALSE(tray.iconShown());
    EXPECT_EQ(tray.iconChanges(), 0);
    EXPECT_EQ(tray.toolTipChanges(), 0);

    // Ticks that came before the add leave no tip behind: the add's is empty.
    tray.shellNotifyIcon(makeAddRequest(kWindow, 5));
    EXPECT_TRUE(tray.iconShown());
    EXPECT_EQ(argb(shownPicture()), argb(framePicture32(5)));
    EXPECT_TRUE(tray.trayIcon().toolTip().isEmpty());
}
