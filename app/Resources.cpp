#include "app/Resources.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <memory>

namespace hitvane {

namespace {

// Qt scales a picture in as many parts as the processor has threads; more
// than four gain nothing on the window's few large pictures.
constexpr int kMostImageThreads = 4;
constexpr qint64 kImageThreadsWaitMs = 5000;

// Holds each thread that comes until all have come, so that every task of
// the pool takes a thread of its own.
class Gathering {
public:
    explicit Gathering(int expected) : m_expected(expected) {}

    void arriveAndWait()
    {
        const QMutexLocker lock(&m_mutex);
        ++m_arrived;
        m_changed.wakeAll();
        while (!m_over)
            m_changed.wait(&m_mutex);
    }

    void waitForAll(QDeadlineTimer deadline)
    {
        const QMutexLocker lock(&m_mutex);
        while (m_arrived < m_expected && m_changed.wait(&m_mutex, deadline)) {
        }
        m_over = true;
        m_changed.wakeAll();
    }

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    const int m_expected;
    int m_arrived = 0;
    bool m_over = false;
};

} // namespace

void startImageThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = std::clamp(QThread::idealThreadCount(), 1, kMostImageThreads);
    pool->setMaxThreadCount(count);
    pool->setExpiryTimeout(-1);
    const auto gathering = std::make_shared<Gathering>(count);
    for (int i = 0; i < count; ++i)
        pool->start([gathering] { gathering->arriveAndWait(); });
    // One that is slow to come is not waited for long.
    gathering->waitForAll(QDeadlineTimer(kImageThreadsWaitMs));
}

} // namespace hitvane
