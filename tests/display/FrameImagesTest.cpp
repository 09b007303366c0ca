// The pictures are compared pixel by pixel with pictures written out here from
// the segment and rim tables, independently of the drawing code.
#include "display/FrameImages.h"

#include "display/DigitPictures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace hitvane;

namespace {

struct Rect {
    int col0, col1, row0, row1;
};

// The seven segments of the large digits (columns, rows; both ends included).
const std::map<char, Rect> kSegment = {
    {'a', {8, 23, 1, 3}},   {'b', {24, 26, 4, 14}}, {'c', {24, 26, 17, 27}},
    {'d', {8, 23, 28, 30}}, {'e', {5, 7, 17, 27}},  {'f', {5, 7, 4, 14}},
    {'g', {9, 22, 14, 16}},
};

// The zero of frames 0 and 1: one pixel wider on each side.
const std::vector<Rect> kWideZero = {
    {7, 24, 1, 3}, {25, 27, 4, 14}, {25, 27, 17, 27}, {7, 24, 28, 30}, {4, 6, 17, 27}, {4, 6, 4, 14},
};

std::vector<Rect> segmentsOf(const std::string &letters)
{
    std::vector<Rect> rects;
    for (char c : letters)
        rects.push_back(kSegment.at(c));
    return rects;
}

bool inAny(const std::vector<Rect> &rects, int col, int row)
{
    for (const Rect &r : rects)
        if (col >= r.col0 && col <= r.col1 && row >= r.row0 && row <= r.row1)
            return true;
    return false;
}

// Compares a picture with an expected one given as rows of characters:
// '.' transparent, '#' black, 'R' red, 'y' yellow.
void expectPicture(const QImage &actual, const std::vector<std::string> &rows)
{
    const int size = int(rows.size());
    ASSERT_EQ(actual.size(), QSize(size, size));
    const QImage image = actual.convertToFormat(QImage::Format_ARGB32);
    int mismatches = 0;
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            const QRgb pixel = image.pixel(col, row);
            const char want = rows[row][col];
            bool ok = false;
            switch (want) {
            case '.': ok = qAlpha(pixel) == 0; break;
            case '#': ok = pixel == kBlack; break;
            case 'R': ok = pixel == kRed; break;
            case 'y': ok = pixel == kYellow; break;
            }
            if (!ok && ++mismatches <= 5)
                ADD_FAILURE() << "pixel (" << col << ", " << row << ") is 0x" << std::hex
                              << pixel << std::dec << ", expected '" << want << "'";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

std::vector<std::string> largePicture(const std::vector<Rect> &lit)
{
    std::vector<std::string> rows(32, std::string(32, '#'));
    for (int row = 0; row < 32; ++row)
        for (int col = 0; col < 32; ++col)
            if (inAny(lit, col, row))
                rows[row][col] = 'R';
    return rows;
}

const std::vector<std::string> kSmiley = {
    ".....######.....",
    "...##yyyyyy##...",
    "..#yyyyyyyyyy#..",
    ".#yyyyyyyyyyyy#.",
    ".#yyy##yy##yyy#.",
    "#yyyy##yy##yyyy#",
    "#yyyy##yy##yyyy#",
    "#yyyy##yy##yyyy#",
    "#yyyyyyyyyyyyyy#",
    "#yyyyyyyyyyyyyy#",
    "#yyyyyyyyyyyyyy#",
    ".#yyy######yyy#.",
    ".#yyyyyyyyyyyy#.",
    "..#yyyyyyyyyy#..",
    "...##yyyyyy##...",
    ".....######.....",
};

const std::vector<std::string> kSmallZero = {
    "################",
    "#####RRRRRR#####",
    "###RRRRRRRRRR###",
    "###RR######RR###",
    "###RR######RR###",
    "###RR######RR###",
    "###RR######RR###",
    "################",
    "################",
    "###RR######RR###",
    "###RR######RR###",
    "###RR######RR###",
    "###RR######RR###",
    "###RRRRRRRRRR###",
    "#####RRRRRR#####",
    "################",
};

std::vector<std::string> smallEight()
{
    std::vector<std::string> rows = kSmallZero;
    rows[7] = rows[8] = "#####RRRRRR#####";
    return rows;
}

QImage pictureOf(const QIcon &icon, int size)
{
    return icon.pixmap(QSize(size, size)).toImage();
}

} // namespace

struct DigitCase {
    int digit;
    std::string segments;
};

class FrameDigit : public ::testing::TestWithParam<DigitCase> {};

TEST_P(FrameDigit, BothFramesShowTheDigitsSegments)
{
    const DigitCase &c = GetParam();
    const auto expected = largePicture(segmentsOf(c.segments));
    for (int frame : {2 * c.digit, 2 * c.digit + 1}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        expectPicture(framePicture32(frame), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Digits1To9, FrameDigit,
                         ::testing::Values(DigitCase{1, "bc"}, DigitCase{2, "abged"},
                                           DigitCase{3, "abgcd"}, DigitCase{4, "fbgc"},
                                           DigitCase{5, "afgcd"}, DigitCase{6, "fgecd"},
                                           DigitCase{7, "abc"}, DigitCase{8, "abcdefg"},
                                           DigitCase{9, "afbgc"}),
                         [](const auto &info) { return "digit" + std::to_string(info.param.digit); });

TEST(FramePictures, FrameZeroIsTheWideZero)
{
    const auto expected = largePicture(kWideZero);
    expectPicture(framePicture32(0), expected);
    expectPicture(framePicture32(1), expected);
}

TEST(FramePictures, WheelsOwnZeroIsNarrowerThanFrameZero)
{
    expectPicture(wheelZeroPicture32(), largePicture(segmentsOf("abcdef")));
    EXPECT_NE(wheelZeroPicture32(), framePicture32(0).convertToFormat(wheelZeroPicture32().format()));
}

TEST(FramePictures, SmallPictures)
{
    {
        SCOPED_TRACE("smiley");
        expectPicture(smileyPicture16(), kSmiley);
    }
    {
        SCOPED_TRACE("small 0");
        expectPicture(smallDigitPicture16('0'), kSmallZero);
    }
    {
        SCOPED_TRACE("small 8");
        expectPicture(smallDigitPicture16('8'), smallEight());
    }
}

// The pictures themselves are checked above; here, that the set puts the right
// ones together and shares them between the two frames of a digit.
TEST(FrameImagesSet, FrameIconsAndPixmaps)
{
    const FrameImages images = FrameImages::create();
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const QImage large = framePicture32(frame);
        EXPECT_EQ(images.framePixmaps[frame].toImage().convertToFormat(large.format()), large);
        EXPECT_EQ(pictureOf(images.frameIcons[frame], 32).convertToFormat(large.format()), large);
        expectPicture(pictureOf(images.frameIcons[frame], 16), kSmiley);
    }
}

TEST(FrameImagesSet, FramesOfOneDigitShareTheirPixmapAndIcon)
{
    const FrameImages images = FrameImages::create();
    for (int digit = 0; digit < 10; ++digit) {
        SCOPED_TRACE("digit " + std::to_string(digit));
        EXPECT_EQ(images.framePixmaps[2 * digit].cacheKey(), images.framePixmaps[2 * digit + 1].cacheKey());
        EXPECT_EQ(images.frameIcons[2 * digit].cacheKey(), images.frameIcons[2 * digit + 1].cacheKey());
        if (digit > 0) {
            EXPECT_NE(images.framePixmaps[2 * digit].cacheKey(), images.framePixmaps[2 * digit - 1].cacheKey());
            EXPECT_NE(images.frameIcons[2 * digit].cacheKey(), images.frameIcons[2 * digit - 1].cacheKey());
        }
    }
}

TEST(FrameImagesSet, WheelZeroAndWindowIcons)
{
    const FrameImages images = FrameImages::create();
    const QImage wheelZero = wheelZeroPicture32();
    EXPECT_EQ(images.wheelZeroPixmap.toImage().convertToFormat(wheelZero.format()), wheelZero);
    EXPECT_EQ(pictureOf(images.wheelZeroIcon, 32).convertToFormat(wheelZero.format()), wheelZero);
    expectPicture(pictureOf(images.wheelZeroIcon, 16), kSmallZero);

    // The window's 8 is the 8 of frames 16 and 17.
    expectPicture(pictureOf(images.windowIcon, 32), largePicture(segmentsOf("abcdefg")));
    expectPicture(pictureOf(images.windowIcon, 16), smallEight());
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
            EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), drawn);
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
