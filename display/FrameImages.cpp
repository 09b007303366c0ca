#include "display/FrameImages.h"

namespace hitvane {

namespace {

// A filled rectangle of pixels, both ends of each range included.
struct Span {
    int col0, col1, row0, row1;
};

// The seven segments of the 32x32 digits, each three pixels thick.
enum Segment { A, B, C, D, E, F, G };

constexpr Span kSegments[7] = {
    {8, 23, 1, 3},    // a top
    {24, 26, 4, 14},  // b upper right
    {24, 26, 17, 27}, // c lower right
    {8, 23, 28, 30},  // d bottom
    {5, 7, 17, 27},   // e lower left
    {5, 7, 4, 14},    // f upper left
    {9, 22, 14, 16},  // g middle
};

// Lit segments per digit, one bit per segment (bit 0 = a ... bit 6 = g).
constexpr int bit(Segment s) { return 1 << s; }
constexpr int kDigitSegments[10] = {
    bit(A) | bit(B) | bit(C) | bit(D) | bit(E) | bit(F),
    bit(B) | bit(C),
    bit(A) | bit(B) | bit(G) | bit(E) | bit(D),
    bit(A) | bit(B) | bit(G) | bit(C) | bit(D),
    bit(F) | bit(B) | bit(G) | bit(C),
    bit(A) | bit(F) | bit(G) | bit(C) | bit(D),
    bit(F) | bit(G) | bit(E) | bit(C) | bit(D),
    bit(A) | bit(B) | bit(C),
    0x7f,
    bit(A) | bit(F) | bit(B) | bit(G) | bit(C),
};

// The zero of frames 0 and 1 is one pixel wider on each side than the
// segment table: a and d reach one column further out at both ends, and the
// side segments sit one column further out.
constexpr Span kWideZero[6] = {
    {7, 24, 1, 3},    // a
    {25, 27, 4, 14},  // b
    {25, 27, 17, 27}, // c
    {7, 24, 28, 30},  // d
    {4, 6, 17, 27},   // e
    {4, 6, 4, 14},    // f
};

void fill(QImage &image, const Span &s, QRgb colour)
{
    for (int row = s.row0; row <= s.row1; ++row)
        for (int col = s.col0; col <= s.col1; ++col)
            image.setPixel(col, row, colour);
}

QImage blankOpaque(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(kBlack);
    return image;
}

QImage digitPicture32(int segments)
{
    QImage image = blankOpaque(32);
    for (int s = 0; s < 7; ++s)
        if (segments & (1 << s))
            fill(image, kSegments[s], kRed);
    return image;
}

QIcon iconOf(const QPixmap &large, const QPixmap &small)
{
    QIcon icon;
    icon.addPixmap(large);
    icon.addPixmap(small);
    return icon;
}

} // namespace

QImage framePicture32(int frame)
{
    const int digit = frame / 2;
    if (digit == 0) {
        QImage image = blankOpaque(32);
        for (const Span &s : kWideZero)
            fill(image, s, kRed);
        return image;
    }
    return digitPicture32(kDigitSegments[digit]);
}

QImage wheelZeroPicture32()
{
    return digitPicture32(kDigitSegments[0]);
}

QImage smileyPicture16()
{
    // The black rim, row by row, as the run of rim pixels at the left end of
    // the row (first column, width); the face is symmetric, so the right end
    // mirrors it. Left of the rim and right of it is outside the face and
    // stays transparent; between the two ends it is yellow.
    struct RimRun {
        int first, width;
    };
    static constexpr RimRun rim[16] = {
        {5, 6}, {3, 2}, {2, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1},
        {0, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 6},
    };

    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int row = 0; row < 16; ++row) {
        const RimRun r = rim[row];
        fill(image, {r.first, 15 - r.first, row, row}, kYellow);
        fill(image, {r.first, r.first + r.width - 1, row, row}, kBlack);
        fill(image, {15 - (r.first + r.width - 1), 15 - r.first, row, row}, kBlack);
    }
    fill(image, {5, 6, 4, 7}, kBlack);   // left eye
    fill(image, {9, 10, 4, 7}, kBlack);  // right eye
    fill(image, {5, 10, 11, 11}, kBlack); // mouth
    return image;
}

QImage smallDigitPicture16(char digit)
{
    QImage image = blankOpaque(16);
    fill(image, {5, 10, 1, 1}, kRed);
    fill(image, {3, 12, 2, 2}, kRed);
    for (int row0 : {3, 9}) {
        fill(image, {3, 4, row0, row0 + 3}, kRed);
        fill(image, {11, 12, row0, row0 + 3}, kRed);
    }
    fill(image, {3, 12, 13, 13}, kRed);
    fill(image, {5, 10, 14, 14}, kRed);
    if (digit == '8')
        fill(image, {5, 10, 7, 8}, kRed);
    return image;
}

FrameImages FrameImages::create()
{
    FrameImages images;
    const QPixmap smiley = QPixmap::fromImage(smileyPicture16());

    // Frames 2k and 2k+1 show the same digit; they share one pixmap and one
    // icon, so a wheel or tray switching between them sees no change.
    for (int digit = 0; digit < 10; ++digit) {
        const QPixmap large = QPixmap::fromImage(framePicture32(2 * digit));
        const QIcon icon = iconOf(large, smiley);
        for (int frame : {2 * digit, 2 * digit + 1}) {
            images.framePixmaps[frame] = large;
            images.frameIcons[frame] = icon;
        }
    }

    images.wheelZeroPixmap = QPixmap::fromImage(wheelZeroPicture32());
    images.wheelZeroIcon =
        iconOf(images.wheelZeroPixmap, QPixmap::fromImage(smallDigitPicture16('0')));
    images.windowIcon =
        iconOf(images.framePixmaps[16], QPixmap::fromImage(smallDigitPicture16('8')));
    return images;
}

} // namespace hitvane
