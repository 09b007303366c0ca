#include "display/FrameImages.h"

#include "display/DigitPictures.h"

#include <QIconEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace hitvane {

namespace {

// A row of pixels, both ends included.
void fillRow(QImage &image, int row, int col0, int col1, QRgb colour)
{
    for (int col = col0; col <= col1; ++col)
        image.setPixel(col, row, colour);
}

QIcon iconOf(const QPixmap &large, const QPixmap &small)
{
    QIcon icon;
    icon.addPixmap(large);
    icon.addPixmap(small);
    return icon;
}

// The drawing size of a picture that shows `logical` pixels at a ratio.
int deviceSize(int logical, qreal devicePixelRatio)
{
    return int(std::lround(logical * devicePixelRatio));
}

QPixmap pixmapAt(const QImage &image, int logical)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(qreal(image.width()) / logical);
    return pixmap;
}

// A digit drawn for whatever size is asked of it.
class DigitIconEngine : public QIconEngine {
public:
    DigitIconEngine(int digit, std::vector<int> sizes) : m_digit(digit), m_sizes(std::move(sizes)) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::max(std::min(size.width(), size.height()), kSmallestDigitPicture);
        return QPixmap::fromImage(frameDigitPicture(m_digit, side));
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        const int side = std::min(rect.width(), rect.height());
        QPixmap picture = pixmap(QSize(side, side) * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        const QSizeF shown = picture.deviceIndependentSize();
        painter->drawPixmap(QPointF(rect.x() + (rect.width() - shown.width()) / 2,
                                    rect.y() + (rect.height() - shown.height()) / 2),
                            picture);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int size : m_sizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QIconEngine *clone() const override { return new DigitIconEngine(*this); }
    QString key() const override { return QStringLiteral("hitvane-digit"); }

private:
    int m_digit;
    std::vector<int> m_sizes;
};

} // namespace

QImage framePicture32(int frame)
{
    return frameDigitPicture(frame / 2, 32);
}

QImage wheelZeroPicture32()
{
    return wheelZeroPicture(32);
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
        fillRow(image, row, r.first, 15 - r.first, kYellow);
        fillRow(image, row, r.first, r.first + r.width - 1, kBlack);
        fillRow(image, row, 15 - (r.first + r.width - 1), 15 - r.first, kBlack);
    }
    for (int row = 4; row <= 7; ++row) {
        fillRow(image, row, 5, 6, kBlack);  // left eye
        fillRow(image, row, 9, 10, kBlack); // right eye
    }
    fillRow(image, 11, 5, 10, kBlack); // mouth
    return image;
}

QImage smallDigitPicture16(char digit)
{
    return digit == '8' ? windowEightPicture(16) : wheelZeroPicture(16);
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

WheelPictures WheelPictures::create(const FrameImages &images, qreal devicePixelRatio)
{
    WheelPictures pictures;
    pictures.devicePixelRatio = devicePixelRatio;
    const int size = deviceSize(32, devicePixelRatio);
    if (size == 32) {
        pictures.frames = images.framePixmaps;
        pictures.zero = images.wheelZeroPixmap;
        return pictures;
    }
    for (int digit = 0; digit < 10; ++digit)
        pictures.frames[2 * digit] = pictures.frames[2 * digit + 1] =
            pixmapAt(frameDigitPicture(digit, size), 32);
    pictures.zero = pixmapAt(wheelZeroPicture(size), 32);
    return pictures;
}

std::vector<int> trayIconSizes(qreal devicePixelRatio)
{
    // Larger pictures cost the desktop bus bytes on every change and are
    // not asked for.
    constexpr int kLargest = 64;
    std::vector<int> sizes(std::begin(kTrayIconSizes), std::end(kTrayIconSizes));
    if (devicePixelRatio > 1)
        for (int logical : kTrayIconSizes)
            if (const int size = deviceSize(logical, devicePixelRatio); size <= kLargest)
                sizes.push_back(size);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

QIcon trayDigitIcon(int digit, const std::vector<int> &sizes)
{
    return QIcon(new DigitIconEngine(digit, sizes));
}

} // namespace hitvane
