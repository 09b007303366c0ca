#include "display/OdometerWheels.h"

#include <QLabel>

namespace hitvane {

OdometerWheels::OdometerWheels(std::array<QLabel *, 3> boxes, const FrameImages &images,
                               QObject *parent)
    : QObject(parent),
      m_boxes(boxes),
      m_images(images),
      m_pictures(WheelPictures::create(m_images, boxes[0]->devicePixelRatioF())),
      m_pacer([this] { return showNewest(); }, FramePacer::frameRateOf(boxes[0]->screen()), this)
{
    for (QLabel *box : m_boxes)
        box->setPixmap(m_pictures.zero);
}

// The wheels a tick turns go on together. On every other tick a wheel keeps
// the digit it shows, and nothing waits.
void OdometerWheels::turn(const TickResult &tick)
{
    const int frames[3] = {tick.hundreds, tick.tens, tick.units};
    for (int w = 0; w < 3; ++w)
        if (frames[w] >= 0)
            m_turnedTo[w] = frames[w] / 2;
    if (m_turnedTo != m_shown)
        m_pacer.changed();
}

QString OdometerWheels::digitsShown() const
{
    QString digits;
    for (int shown : m_shown)
        digits += QChar(u'0' + std::max(shown, 0));
    return digits;
}

// Puts the newest digit on each wheel that shows another; whether any did.
bool OdometerWheels::showNewest()
{
    const qreal ratio = m_boxes[0]->devicePixelRatioF();
    if (ratio != m_pictures.devicePixelRatio) {
        m_pictures = WheelPictures::create(m_images, ratio);
        m_shown.fill(kStale);
    }
    bool changed = false;
    for (int w = 0; w < 3; ++w) {
        const int digit = m_turnedTo[w];
        if (digit == m_shown[w])
            continue;
        m_boxes[w]->setPixmap(digit == kOwnZero ? m_pictures.zero : m_pictures.frames[2 * digit]);
        m_shown[w] = digit;
        changed = true;
    }
    return changed;
}

} // namespace hitvane
