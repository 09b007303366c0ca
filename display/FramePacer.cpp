/*
 * Implements the frame pacer. A slot is a whole multiple of the frame length on the clock, and
 * m_lastSlot holds the last slot whose hand-over changed something. A single-shot precise timer
 * carries a change that arrived in a used slot on to the next slot. A hand-over takes its slot
 * only when it reports a change.
 */
#include "display/FramePacer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace hitvane {

namespace {

constexpr qreal kUnknownFrameRate = 60;
constexpr qint64 kNsPerMs = 1000000;

FramePacer::Clock steadyClock()
{
    QElapsedTimer started;
    started.start();
    return [started] { return started.nsecsElapsed(); };
}

} // namespace

FramePacer::FramePacer(HandOver handOver, qreal frameRate, QObject *parent)
    : QObject(parent), m_handOver(std::move(handOver)), m_clock(steadyClock())
{
    setFrameRate(frameRate);
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &FramePacer::handOverDue);
}

qreal FramePacer::frameRateOf(const QScreen *screen)
{
    if (!screen && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->refreshRate() : 0;
}

void FramePacer::setFrameRate(qreal perSecond)
{
    if (!(perSecond > 0) || !std::isfinite(perSecond))
        perSecond = kUnknownFrameRate;
    // Rounds up so that no slot is shorter than a frame: at 60 per second, 1e9/60 = 16666666.67
    // becomes 16666667 ns. The floor of 1 keeps slotAt from dividing by zero.
    m_frameNs = std::max<qint64>(1, qint64(std::ceil(1e9 / perSecond)));
}

void FramePacer::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Slot numbers from the old clock mean nothing on the new one, so -1 lets the next change go
    // on at once.
    m_lastSlot = -1;
}

void FramePacer::changed()
{
    if (m_wake.isActive())
        return; // the waiting hand-over will take this change too
    const qint64 now = m_clock();
    const qint64 slot = slotAt(now);
    // A slot with no hand-over yet takes the change at once; a hand-over that reports no change
    // leaves the slot free.
    if (slot > m_lastSlot) {
        if (m_handOver())
            take(slot);
        return;
    }
    waitForNextSlot(now);
}

void FramePacer::handOverNow()
{
    m_wake.stop();
    if (m_handOver())
        take(slotAt(m_clock()));
}

void FramePacer::handOverDue()
{
    const qint64 now = m_clock();
    const qint64 slot = slotAt(now);
    if (slot <= m_lastSlot) {
        waitForNextSlot(now);
        return;
    }
    m_wake.stop();
    if (m_handOver())
        take(slot);
}

void FramePacer::take(qint64 slot)
{
    m_lastSlot = slot;
}

void FramePacer::waitForNextSlot(qint64 now)
{
    // The timer counts whole milliseconds: round up, so that it never fires
    // before the slot has begun.
    const qint64 untilNext = (slotAt(now) + 1) * m_frameNs - now;
    // At 16666667 ns per frame, now = 20000000 lies in slot 1. The next slot starts at 33333334,
    // which is 13333334 ns away, and that rounds up to a 14 ms wait.
    m_wake.start(int((untilNext + kNsPerMs - 1) / kNsPerMs));
}

} // namespace hitvane
