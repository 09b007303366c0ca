#pragma once

#include "app/Counter.h"
#include "RecordingTray.h"
#include "support/ScriptedDialogs.h"

#include <QDateTime>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>

namespace hitvane::test {

// A window with a scripted operator, a recording tray, no host file system
// and a clock that always reads 4 July 1996, 14:05:09.
struct WindowFixture : ::testing::Test {
    static QDateTime fixedNow() { return QDateTime(QDate(1996, 7, 4), QTime(14, 5, 9)); }

    ScriptedDialogs dialogs;
    RecordingTray tray{&dialogs};
    std::unique_ptr<Counter> window =
        std::make_unique<Counter>(CounterDeps{&dialogs, nullptr, &tray, &fixedNow});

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
