#pragma once

#include "app/Counter.h"
#include "display/FramePacer.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingTray.h"
#include "support/ScriptedDialogs.h"

#include <QDateTime>
#include <QGroupBox>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>

namespace hitvane::test {

// The caption of the outer frame as it shows: the file name LOAD gave it,
// with every "&" doubled so that none makes an access key.
inline QString borderTitle(const Counter &window)
{
    return window.findChild<QGroupBox *>(QStringLiteral("Border"))->title();
}

// A window with a scripted operator, files in memory, a recording tray and a
// clock that always reads 4 July 1996, 14:05:09.
struct WindowFixture : ::testing::Test {
    static QDateTime fixedNow() { return QDateTime(QDate(1996, 7, 4), QTime(14, 5, 9)); }

    std::unique_ptr<Counter> makeWindow()
    {
        return std::make_unique<Counter>(dialogs, files, tray, &fixedNow);
    }

    ScriptedDialogs dialogs;
    MemoryFileSystem files;
    RecordingTray tray{&dialogs};
    std::unique_ptr<Counter> window = makeWindow();

    // The wheels follow the ticks at the screen's pace, at most one new
    // picture each per frame of the screen. On this clock every change comes
    // in a frame of its own, so the wheels show every tick's pictures at once.
    void everyWheelChangeInAFrameOfItsOwn()
    {
        window->findChild<FramePacer *>()->setClock(
            [ns = qint64(0)]() mutable { return ns += 1000000000; });
    }

    // A control or the timer, by its name.
    template <class T = QWidget>
    T *control(std::string_view name) const
    {
        auto *w = window->findChild<T *>(QString::fromUtf8(name.data(), qsizetype(name.size())));
        if (!w)
            ADD_FAILURE() << "no control " << name;
        return w;
    }
};

} // namespace hitvane::test
