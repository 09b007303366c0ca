#include "app/Resources.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <memory>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace hitvane {

namespace {

constexpr size_t kThreadStack = 512 * 1024;
// Qt scales a picture in as many parts as the processor has threads; more
// than four gain nothing on the window's few large pictures.
constexpr int kMostImageThreads = 4;
constexpr qint64 kImageThreadsWaitMs = 5000;

QtMessageHandler g_qtMessages = nullptr;
std::terminate_handler g_terminate = nullptr;

[[noreturn]] void endWith(const char *line)
{
    std::fprintf(stderr, "hitvane: %s\n", line);
    std::fflush(stderr);
    ::_exit(1);
}

void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QString threadFailure = QStringLiteral("QThread::start: Thread creation error");
    if (message.startsWith(threadFailure)) {
        const QByteArray line = "cannot start a thread " + message.mid(threadFailure.size()).trimmed().toLocal8Bit();
        endWith(line.constData());
    }
    if (g_qtMessages)
        g_qtMessages(type, context, message);
}

void onTerminate()
{
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc &) {
            endWith("out of memory");
        } catch (...) {
        }
    }
    if (g_terminate)
        g_terminate();
    std::abort();
}

// Holds each thread that comes until all have come, so that every task of
// the pool takes a thread of its own; the last to come lets them all go. A
// thread waits no longer than the deadline: one that is only slow to come
// then takes a task of its own later.
class Gathering {
public:
    Gathering(int expected, QDeadlineTimer deadline) : m_expected(expected), m_deadline(deadline) {}

    void arriveAndWait()
    {
        const QMutexLocker lock(&m_mutex);
        if (++m_arrived >= m_expected)
            m_allCame.wakeAll();
        while (m_arrived < m_expected && m_allCame.wait(&m_mutex, m_deadline)) {
        }
    }

private:
    QMutex m_mutex;
    QWaitCondition m_allCame;
    const int m_expected;
    const QDeadlineTimer m_deadline;
    int m_arrived = 0;
};

} // namespace

void keepThreadsSmall()
{
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setstacksize(&attr, kThreadStack) == 0)
            pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
}

void endWithALineWhenShort()
{
    g_qtMessages = qInstallMessageHandler(onQtMessage);
    g_terminate = std::set_terminate(onTerminate);
}

void startImageThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = std::clamp(QThread::idealThreadCount(), 1, kMostImageThreads);
    pool->setMaxThreadCount(count);
    pool->setExpiryTimeout(-1);
    // Each start makes its thread here and now, so a thread that cannot be
    // made ends the program here (see above). Nothing waits for the threads
    // to run: they come while Qt connects to the display.
    const auto gathering =
        std::make_shared<Gathering>(count, QDeadlineTimer(kImageThreadsWaitMs));
    for (int i = 0; i < count; ++i)
        pool->start([gathering] { gathering->arriveAndWait(); });
}

} // namespace hitvane
