// The digit pictures at any size. At their design sizes they are checked
// pixel by pixel against pictures written out here; at every other size they
// are judged by what rounding can spoil: the colours, the number of separate
// segments, which segments touch, the places of the segments, and the
// left-right symmetry of the 8 and the zeros.
#include "display/DigitPictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace hitvane;

namespace {

// 16, 22, 24, 32 and 48 are what notification areas ask for; 40, 48, 56, 64,
// 96 and 128 are 32 at device pixel ratios 1.25 to 4; 16 to 256 are the
// desktop menu icons; the odd sizes have a middle pixel column and the
// smallest ones leave a single pixel for most segments and gaps.
const std::vector<int> kSizes = {kSmallestDigitPicture, 11, 13, 16, 17, 20, 22, 24, 33,
                                 40, 48, 56, 64, 96, 128, 255, 256};

bool isRed(const QImage &image, int col, int row)
{
    return image.pixel(col, row) == kRed;
}

// The picture as text, one row a line: 'R' red, '.' black.
std::string drawn(const QImage &image)
{
    std::string text;
    for (int row = 0; row < image.height(); ++row) {
        for (int col = 0; col < image.width(); ++col)
            text += isRed(image, col, row) ? 'R' : '.';
        text += '\n';
    }
    return text;
}

// Pictures written out as drawn() shows them, after a first line break.
const char kFrameOne32[] = R"(
................................
................................
................................
................................
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
................................
................................
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
........................RRR.....
................................
................................
................................
................................
)";

const char kWheelZero32[] = R"(
................................
........RRRRRRRRRRRRRRRR........
........RRRRRRRRRRRRRRRR........
........RRRRRRRRRRRRRRRR........
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
................................
................................
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
.....RRR................RRR.....
........RRRRRRRRRRRRRRRR........
........RRRRRRRRRRRRRRRR........
........RRRRRRRRRRRRRRRR........
................................
)";

const char kWindowEight16[] = R"(
................
.....RRRRRR.....
...RRRRRRRRRR...
...RR......RR...
...RR......RR...
...RR......RR...
...RR......RR...
.....RRRRRR.....
.....RRRRRR.....
...RR......RR...
...RR......RR...
...RR......RR...
...RR......RR...
...RRRRRRRRRR...
.....RRRRRR.....
................
)";

std::string writtenOut(const char *rows)
{
    return std::string(rows + 1);
}

// The wheels' small "0" is the small "8" without its middle rows.
std::string smallZero()
{
    std::string rows = writtenOut(kWindowEight16);
    for (int row : {7, 8})
        rows.replace(std::size_t(row) * 17, 16, 16, '.');
    return rows;
}

TEST(DigitPictures, DesignSizesArePixelForPixelAsWrittenOut)
{
    const struct {
        const char *what;
        QImage picture;
        std::string rows;
    } cases[] = {
        {"frame digit 1 at 32", frameDigitPicture(1, 32), writtenOut(kFrameOne32)},
        {"wheel zero at 32", wheelZeroPicture(32), writtenOut(kWheelZero32)},
        {"window eight at 16", windowEightPicture(16), writtenOut(kWindowEight16)},
        {"wheel zero at 16", wheelZeroPicture(16), smallZero()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drawn(c.picture), c.rows);
    }
}

// The segments of the frame digits at 32 (columns, rows; both ends included).
struct Rect {
    int col0, col1, row0, row1;
};

const std::map<char, Rect> kSegment = {
    {'a', {8, 23, 1, 3}},   {'b', {24, 26, 4, 14}}, {'c', {24, 26, 17, 27}},
    {'d', {8, 23, 28, 30}}, {'e', {5, 7, 17, 27}},  {'f', {5, 7, 4, 14}},
    {'g', {9, 22, 14, 16}},
};

// The zero of frames 0 and 1: one pixel wider on each side.
const std::vector<Rect> kWideZero = {
    {7, 24, 1, 3}, {25, 27, 4, 14}, {25, 27, 17, 27}, {7, 24, 28, 30}, {4, 6, 17, 27}, {4, 6, 4, 14},
};

// A 32x32 picture as drawn() shows it, with the given rectangles red.
std::string largePicture(const std::vector<Rect> &lit)
{
    std::string rows;
    for (int row = 0; row < 32; ++row) {
        for (int col = 0; col < 32; ++col) {
            bool red = false;
            for (const Rect &r : lit)
                red = red || (col >= r.col0 && col <= r.col1 && row >= r.row0 && row <= r.row1);
            rows += red ? 'R' : '.';
        }
        rows += '\n';
    }
    return rows;
}

struct DigitCase {
    int digit;
    std::string segments;
};

void PrintTo(const DigitCase &c, std::ostream *os)
{
    *os << "digit " << c.digit << ", segments " << c.segments;
}

class FrameDigit : public ::testing::TestWithParam<DigitCase> {};

TEST_P(FrameDigit, LightsTheDigitsSegments)
{
    std::vector<Rect> lit;
    for (char segment : GetParam().segments)
        lit.push_back(kSegment.at(segment));
    EXPECT_EQ(drawn(frameDigitPicture(GetParam().digit, 32)), largePicture(lit));
}

INSTANTIATE_TEST_SUITE_P(Digits1To9, FrameDigit,
                         ::testing::Values(DigitCase{1, "bc"}, DigitCase{2, "abged"},
                                           DigitCase{3, "abgcd"}, DigitCase{4, "fbgc"},
                                           DigitCase{5, "afgcd"}, DigitCase{6, "fgecd"},
                                           DigitCase{7, "abc"}, DigitCase{8, "abcdefg"},
                                           DigitCase{9, "afbgc"}),
                         [](const auto &info) { return "digit" + std::to_string(info.param.digit); });

TEST(DigitPictures, FrameZeroIsWiderThanTheWheelsZero)
{
    EXPECT_EQ(drawn(frameDigitPicture(0, 32)), largePicture(kWideZero));
}

// The red areas counted as connected through shared edges only (each
// segment on its own) or through corners as well (segments that touch at a
// corner count as one).
int redAreas(const QImage &image, bool cornersConnect)
{
    const int w = image.width(), h = image.height();
    std::vector<bool> seen(std::size_t(w) * h, false);
    int areas = 0;
    for (int row0 = 0; row0 < h; ++row0) {
        for (int col0 = 0; col0 < w; ++col0) {
            if (!isRed(image, col0, row0) || seen[std::size_t(row0) * w + col0])
                continue;
            ++areas;
            std::vector<std::pair<int, int>> stack = {{col0, row0}};
            seen[std::size_t(row0) * w + col0] = true;
            while (!stack.empty()) {
                const auto [col, row] = stack.back();
                stack.pop_back();
                for (int dr = -1; dr <= 1; ++dr) {
                    for (int dc = -1; dc <= 1; ++dc) {
                        if ((dr == 0 && dc == 0) || (!cornersConnect && dr != 0 && dc != 0))
                            continue;
                        const int c = col + dc, r = row + dr;
                        if (c < 0 || r < 0 || c >= w || r >= h || !isRed(image, c, r)
                            || seen[std::size_t(r) * w + c])
                            continue;
                        seen[std::size_t(r) * w + c] = true;
                        stack.push_back({c, r});
                    }
                }
            }
        }
    }
    return areas;
}

struct Picture {
    std::string name;
    std::function<QImage(int)> draw;
    int segments;     // how many segments are lit
    bool symmetric;   // mirror-symmetric left to right
    bool drawnAt16;   // has a hand-drawn picture of its own at 16
};

std::vector<Picture> allPictures()
{
    static const int kLitCount[10] = {6, 2, 5, 5, 4, 5, 5, 3, 7, 5};
    std::vector<Picture> pictures;
    for (int digit = 0; digit < 10; ++digit)
        pictures.push_back({"frame digit " + std::to_string(digit),
                            [digit](int size) { return frameDigitPicture(digit, size); },
                            kLitCount[digit], digit == 0 || digit == 8, false});
    pictures.push_back({"wheel zero", wheelZeroPicture, 6, true, true});
    pictures.push_back({"window eight", windowEightPicture, 7, true, true});
    return pictures;
}

} // namespace

TEST(DigitPictures, NothingForUnknownDigitsOrTooSmallSizes)
{
    EXPECT_TRUE(frameDigitPicture(-1, 32).isNull());
    EXPECT_TRUE(frameDigitPicture(10, 32).isNull());
    EXPECT_TRUE(frameDigitPicture(8, kSmallestDigitPicture - 1).isNull());
    EXPECT_TRUE(wheelZeroPicture(0).isNull());
    EXPECT_TRUE(windowEightPicture(-16).isNull());
}

// Black and red only, and, as at 32, a black line all round the digit.
TEST(DigitPictures, OnlyOpaqueBlackAndRedWithABlackEdgeAtEverySize)
{
    for (const Picture &p : allPictures()) {
        for (int size : kSizes) {
            SCOPED_TRACE(p.name + " at " + std::to_string(size));
            const QImage image = p.draw(size);
            ASSERT_EQ(image.size(), QSize(size, size));
            bool onlyTwo = true, anyRed = false, edgeBlack = true;
            for (int row = 0; row < size; ++row) {
                for (int col = 0; col < size; ++col) {
                    const QRgb pixel = image.pixel(col, row);
                    anyRed = anyRed || pixel == kRed;
                    if (row == 0 || col == 0 || row == size - 1 || col == size - 1)
                        edgeBlack = edgeBlack && pixel == kBlack;
                    onlyTwo = onlyTwo && (pixel == kRed || pixel == kBlack);
                }
            }
            EXPECT_TRUE(onlyTwo && anyRed && edgeBlack) << drawn(image);
        }
    }
}

// Each lit segment stays a red area of its own (none vanishes, none runs into
// another), and segments touch at a corner exactly where they do at 32: a
// black line stays between the middle bar and the side bars, and between the
// upper and lower side bars.
TEST(DigitPictures, SegmentsStayVisibleAndApartAtEverySize)
{
    for (const Picture &p : allPictures()) {
        const QImage at32 = p.draw(32);
        const int touchingGroups = redAreas(at32, true);
        ASSERT_EQ(redAreas(at32, false), p.segments) << p.name;
        for (int size : kSizes) {
            if (size == 16 && p.drawnAt16)
                continue; // drawn by hand, written out above
            const QImage image = p.draw(size);
            EXPECT_EQ(redAreas(image, false), p.segments)
                << p.name << " at " << size << ":\n" << drawn(image);
            EXPECT_EQ(redAreas(image, true), touchingGroups)
                << p.name << " at " << size << ":\n" << drawn(image);
        }
    }
}

// A segment sits at the same place in every digit of one size, so the digit
// is always a part of the 8 (the frames' wider zero has places of its own).
TEST(DigitPictures, EveryDigitIsPartOfTheEight)
{
    for (int size : kSizes) {
        if (size == 16)
            continue;
        const QImage eight = windowEightPicture(size);
        std::vector<std::pair<std::string, QImage>> digits = {{"wheel zero", wheelZeroPicture(size)}};
        for (int digit = 1; digit < 10; ++digit)
            digits.push_back({"digit " + std::to_string(digit), frameDigitPicture(digit, size)});
        for (const auto &[name, image] : digits) {
            ASSERT_EQ(image.size(), QSize(size, size)) << name;
            bool inside = true;
            for (int row = 0; row < size; ++row)
                for (int col = 0; col < size; ++col)
                    inside = inside && (!isRed(image, col, row) || isRed(eight, col, row));
            EXPECT_TRUE(inside) << name << " at " << size << ":\n" << drawn(image);
        }
        EXPECT_EQ(frameDigitPicture(8, size), eight) << size;
    }
}

TEST(DigitPictures, EightAndZerosStaySymmetric)
{
    for (const Picture &p : allPictures()) {
        if (!p.symmetric)
            continue;
        for (int size : kSizes) {
            const QImage image = p.draw(size);
            EXPECT_EQ(image.mirrored(true, false), image) << p.name << " at " << size << ":\n"
                                                          << drawn(image);
        }
    }
}
