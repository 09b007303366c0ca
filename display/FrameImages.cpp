#include "display/FrameImages.h"

#include "display/DigitPictures.h"

#include <QIconEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>

namespace hitvane {

namespace {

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

// A picture drawn for whatever size is asked of it.
class PictureIconEngine : public QIconEngine {
public:
    using Draw = std::function<QImage(int size)>;

    PictureIconEngine(Draw draw, std::vector<int> sizes)
        : m_draw(std::move(draw)), m_sizes(std::move(sizes))
    {
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::max(std::min(size.width(), size.height()), kSmallestDigitPicture);
        return QPixmap::fromImage(m_draw(side));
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

    QIconEngine *clone() const override { return new PictureIconEngine(*this); }
    QString key() const override { return QStringLiteral("hitvane-picture"); }

protected:
    Draw m_draw;
    std::vector<int> m_sizes;
};

// The window's icon goes to the window manager, which knows nothing of Qt's
// scale factor and counts in the screen's pixels: on a scaled screen Qt
// would ask for every size times the scale (20 to 320 pixels at 1.25),
// and the manager would find none of the sizes of the installed icon set.
// So each size is drawn as it is asked for, whatever the scale.
class WindowIconEngine : public PictureIconEngine {
public:
    using PictureIconEngine::PictureIconEngine;

    QIconEngine *clone() const override { return new WindowIconEngine(*this); }

    void virtual_hook(int id, void *data) override
    {
        if (id != QIconEngine::ScaledPixmapHook) {
            PictureIconEngine::virtual_hook(id, data);
            return;
        }
        auto &arg = *static_cast<QIconEngine::ScaledPixmapArgument *>(data);
        arg.pixmap = pixmap(arg.size / arg.scale, arg.mode, arg.state);
    }
};

} // namespace

FrameImages FrameImages::create()
{
    FrameImages images;
    // Frames 2k and 2k+1 show the same digit and share one pixmap, so a wheel
    // switching between them sees no change.
    for (int digit = 0; digit < 10; ++digit)
        images.framePixmaps[2 * digit] = images.framePixmaps[2 * digit + 1] =
            QPixmap::fromImage(frameDigitPicture(digit, 32));
    images.wheelZeroPixmap = QPixmap::fromImage(wheelZeroPicture(32));
    images.windowIcon = QIcon(new WindowIconEngine(
        windowEightPicture, std::vector<int>(std::begin(kWindowIconSizes), std::end(kWindowIconSizes))));
    return images;
}

QIcon FrameImages::boxIcon()
{
    return QIcon(new WindowIconEngine(
        windowEightPicture, std::vector<int>(std::begin(kBoxIconSizes), std::end(kBoxIconSizes))));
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
    return QIcon(new PictureIconEngine([digit](int size) { return frameDigitPicture(digit, size); },
                                       sizes));
}

} // namespace hitvane
