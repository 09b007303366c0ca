#pragma once

#include <QObject>

class QSocketNotifier;

namespace hitvane {

// SIGTERM, SIGINT and SIGHUP, turned into a Qt signal on the window's thread:
// the handler only writes the signal's number to a pipe, and a socket
// notifier reads it from the event loop (also from a modal box's loop or
// from the file layer's waits, which process events). Made once, after the
// application object; the handlers go back to the defaults when it goes.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // The program ignores SIGPIPE: a pipe whose reader went away is a failed
    // write (EPIPE), never the end of the program.
    static void ignoreBrokenPipes();

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace hitvane
