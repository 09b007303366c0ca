#pragma once

// Tick counting for the steady-state benchmark. The script sends SIGUSR1 at
// the start and at the end of its measuring window; the next tick after each
// signal prints the number of ticks so far as "ticks <n>" on stdout.

#include <QObject>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace steady {

inline volatile std::sig_atomic_t reportRequested = 0;
inline long long tickCount = 0;

inline void installTickReport()
{
    std::signal(SIGUSR1, [](int) { reportRequested = 1; });
}

inline void countTick()
{
    ++tickCount;
    if (reportRequested) {
        reportRequested = 0;
        std::printf("ticks %lld\n", tickCount);
        std::fflush(stdout);
    }
}

// Starts a precise 1 ms timer whose ticks only count.
inline void startCountingTimer(QTimer &timer)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [] { countTick(); });
    timer.start();
}

} // namespace steady
