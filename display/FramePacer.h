#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QScreen;

namespace hitvane {

// Passes the newest of a fast stream of changes on to whatever shows them,
// at most once per display frame.
//
// Time is cut into frame slots of one frame each. The first change in a slot
// that has had no hand-over yet goes on at once; changes that follow in the
// same slot wait, and at the start of the next slot the newest of them goes
// on. So what is shown is never more than one frame behind the newest
// change, and nothing is drawn that no frame of the screen would show.
//
// The hand-over itself reads the newest state and says whether it changed
// anything: one that finds the newest picture already shown uses up no slot,
// and the change after it goes on at once.
class FramePacer : public QObject {
    Q_OBJECT
public:
    using HandOver = std::function<bool()>;
    using Clock = std::function<qint64()>; // monotonic, nanoseconds

    // The frame rate is the screen's; 60 per second when it is unknown.
    explicit FramePacer(HandOver handOver, qreal frameRate = 0, QObject *parent = nullptr);

    // The frame rate of a screen (the primary one when null), or 0 if unknown.
    static qreal frameRateOf(const QScreen *screen);

    void setFrameRate(qreal perSecond); // not above 0 (or not a number): 60
    void setClock(Clock clock);
    qint64 frameNs() const { return m_frameNs; }

    // Something newer to show.
    void changed();
    // Hands the newest over now, whatever the slot, and takes this slot.
    void handOverNow();
    // Nothing is waiting any more (what showed the changes went away).
    void cancel() { m_wake.stop(); }

    // Whether a change waits for its slot, and the timer that will hand it
    // over (single-shot, precise).
    bool waiting() const { return m_wake.isActive(); }
    const QTimer &wakeTimer() const { return m_wake; }

    // What the timer runs: hands a waiting change over once its slot has
    // come, or waits on.
    void handOverDue();

private:
    qint64 slotAt(qint64 now) const { return now / m_frameNs; }
    void take(qint64 slot);
    void waitForNextSlot(qint64 now);

    HandOver m_handOver;
    Clock m_clock;
    qint64 m_frameNs = 0;
    qint64 m_lastSlot = -1; // the last slot that had a hand-over
    QTimer m_wake;
};

} // namespace hitvane
