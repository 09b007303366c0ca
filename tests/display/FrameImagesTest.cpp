// The window's images: which digit picture each frame holds, the wheels'
// own "0" and the window's icon, the wheels' pictures on denser screens and
// the tray's icon sizes. The pictures themselves are checked in
// DigitPicturesTest.cpp.
#include "display/FrameImages.h"

#include "display/DigitPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hitvane;

namespace {

QImage argb(const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32); }

} // namespace

TEST(FrameImagesSet, EachFrameHoldsItsDigitSharedWithTheOtherFrameOfTheDigit)
{
    const FrameImages images = FrameImages::create();
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_EQ(images.framePixmaps[frame].size(), QSize(32, 32));
        EXPECT_EQ(argb(images.framePixmaps[frame].toImage()), frameDigitPicture(frame / 2, 32));
        if (frame % 2 == 1) {
            EXPECT_EQ(images.framePixmaps[frame].cacheKey(), images.framePixmaps[frame - 1].cacheKey());
        } else if (frame > 0) {
            EXPECT_NE(images.framePixmaps[frame].cacheKey(), images.framePixmaps[frame - 1].cacheKey());
        }
    }
}

TEST(FrameImagesSet, WheelZeroAndWindowIcon)
{
    const FrameImages images = FrameImages::create();
    EXPECT_EQ(argb(images.wheelZeroPixmap.toImage()), wheelZeroPicture(32));
    // The window's "8" is the 8 of frames 16 and 17, with a small one of its
    // own for 16 pixels.
    EXPECT_EQ(argb(images.windowIcon.pixmap(QSize(32, 32)).toImage()), frameDigitPicture(8, 32));
    EXPECT_EQ(argb(images.windowIcon.pixmap(QSize(16, 16)).toImage()), windowEightPicture(16));
}

// The window offers its icon in every size of the installed set, from 16 to
// 256 pixels, each one drawn for its size rather than scaled from another;
// so is a size between them that a dense screen asks for.
TEST(FrameImagesSet, WindowIconComesInEverySizeDrawnForIt)
{
    const FrameImages images = FrameImages::create();
    QList<QSize> offered;
    for (int size : kWindowIconSizes)
        offered.append(QSize(size, size));
    EXPECT_EQ(images.windowIcon.availableSizes(), offered);
    EXPECT_EQ(offered.front(), QSize(16, 16));
    EXPECT_EQ(offered.back(), QSize(256, 256));
    for (int size : {16, 20, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QPixmap pixmap = images.windowIcon.pixmap(QSize(size, size), 1.0);
        EXPECT_EQ(argb(pixmap.toImage()), windowEightPicture(size));
    }
    // The window manager counts in the screen's pixels: on a scaled screen
    // the sizes stay those of the installed set.
    for (qreal ratio : {1.25, 2.0}) {
        SCOPED_TRACE(ratio);
        EXPECT_EQ(images.windowIcon.pixmap(QSize(22, 22), ratio).size(), QSize(22, 22));
    }
}

// On a denser screen the wheels' pictures are drawn at the device size and
// shown at 32x32 logical pixels: every device pixel black or red, the same
// segments as drawn from the tables at that size.
TEST(WheelPicturesAt, DeviceSizeDrawnFromTheTables)
{
    const FrameImages images = FrameImages::create();
    {
        SCOPED_TRACE("ratio 1: the frame images themselves");
        const WheelPictures pictures = WheelPictures::create(images, 1);
        EXPECT_EQ(pictures.zero.cacheKey(), images.wheelZeroPixmap.cacheKey());
        for (int frame = 0; frame < 20; ++frame)
            EXPECT_EQ(pictures.frames[frame].cacheKey(), images.framePixmaps[frame].cacheKey());
    }
    for (qreal ratio : {1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        const WheelPictures pictures = WheelPictures::create(images, ratio);
        const int size = int(32 * ratio);
        auto check = [&](const QPixmap &pixmap, const QImage &drawn) {
            EXPECT_EQ(pixmap.size(), QSize(size, size));
            EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(32, 32));
            EXPECT_EQ(argb(pixmap.toImage()), drawn);
        };
        check(pictures.zero, wheelZeroPicture(size));
        for (int frame = 0; frame < 20; ++frame)
            check(pictures.frames[frame], frameDigitPicture(frame / 2, size));
        for (int digit = 0; digit < 10; ++digit)
            EXPECT_EQ(pictures.frames[2 * digit].cacheKey(), pictures.frames[2 * digit + 1].cacheKey());
    }
}

TEST(TrayIconSizes, NotificationAreaSizesAndTheirScaledOnesUpTo64)
{
    const struct {
        qreal ratio;
        std::vector<int> sizes;
    } cases[] = {
        {1, {16, 22, 24, 32, 48}},
        {1.5, {16, 22, 24, 32, 33, 36, 48}},
        {2, {16, 22, 24, 32, 44, 48, 64}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(trayIconSizes(c.ratio), c.sizes);
    }
}
