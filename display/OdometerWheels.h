#pragma once

#include "display/FrameImages.h"
#include "display/FramePacer.h"
#include "display/Odometer.h"

#include <QObject>
#include <QString>
#include <array>

class QLabel;

namespace hitvane {

// The odometer's three wheels as the screen shows them.
//
// A tick may turn a wheel every millisecond, and frames 2k and 2k+1 are one
// picture, so the wheels keep the digit each was turned to apart from the
// digit each shows, and put the newest pictures on their picture boxes
// through a FramePacer: at once when the wheels had no change in this frame
// of the screen, else at the start of the next. A repaint per tick would draw
// up to 500 pictures a second of which the screen shows 60.
//
// The pictures are drawn for the density of the screen the boxes are on; on
// a screen of another density every wheel gets a picture drawn for it.
class OdometerWheels : public QObject {
    Q_OBJECT
public:
    // The picture boxes from left to right (hundreds, tens, units), which
    // outlive the wheels. Each shows the wheels' own "0" until the tick that
    // first turns it.
    OdometerWheels(std::array<QLabel *, 3> boxes, const FrameImages &images,
                   QObject *parent = nullptr);

    // The frames a tick put on the wheels.
    void turn(const TickResult &tick);

    // The digits the boxes show, left to right, such as "007"; a wheel on its
    // own "0" shows 0.
    QString digitsShown() const;
    const std::array<QLabel *, 3> &boxes() const { return m_boxes; }

private:
    bool showNewest();

    // Per wheel, left to right: the digit it was turned to and the one its
    // box shows.
    static constexpr int kOwnZero = -1;
    static constexpr int kStale = -2; // a picture drawn for another density
    std::array<QLabel *, 3> m_boxes;
    std::array<int, 3> m_turnedTo{kOwnZero, kOwnZero, kOwnZero};
    std::array<int, 3> m_shown{kOwnZero, kOwnZero, kOwnZero};
    FrameImages m_images;
    WheelPictures m_pictures;
    FramePacer m_pacer;
};

} // namespace hitvane
