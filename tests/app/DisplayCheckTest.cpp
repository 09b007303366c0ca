// Whether the program finds a display before it starts Qt, and what it says
// when there is none.

#include "app/DisplayCheck.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace hitvane {
namespace {

struct Case {
    const char *what;
    DisplayEnvironment env;
    bool xAnswers;
    bool triesX;
    bool problem;
};

TEST(DisplayCheck, ChecksTheXDisplayOnlyWhenQtWouldUseIt)
{
    const Case cases[] = {
        {"nothing set", {}, true, false, true},
        {"X display answers", {"", ":5", "", ""}, true, true, false},
        {"X display silent", {"", ":5", "", ""}, false, true, true},
        {"xcb named, display silent", {"xcb", ":5", "", ""}, false, true, true},
        {"xcb with options, no DISPLAY", {"xcb:nograb", "", "", ""}, true, false, true},
        {"offscreen", {"offscreen", "", "", ""}, false, false, false},
        {"wayland first in a list", {"wayland;xcb", ":5", "", ""}, false, false, false},
        {"wayland session", {"", "", "wayland-0", "wayland"}, false, false, false},
        {"wayland socket in an X session", {"", "", "wayland-0", "x11"}, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool tried = false;
        const std::string problem = displayProblem(c.env, [&](const std::string &display) {
            tried = true;
            EXPECT_EQ(display, c.env.display);
            return c.xAnswers;
        });
        EXPECT_EQ(tried, c.triesX);
        EXPECT_EQ(!problem.empty(), c.problem) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
}

TEST(DisplayCheck, ProgramWithoutDisplaySaysSoInOneLine)
{
    const char *const environments[][2] = {
        {"PATH", "/usr/bin:/bin"},
        {"DISPLAY", ":987654"}, // no such server
    };
    for (const auto &var : environments) {
        SCOPED_TRACE(var[0]);
        QProcess program;
        QProcessEnvironment env;
        env.insert(var[0], var[1]);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(HITVANE_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(program.exitCode(), 0);
        const QByteArray err = program.readAllStandardError();
        EXPECT_EQ(err.count('\n'), 1) << err.constData();
        EXPECT_TRUE(err.startsWith("hitvane: ")) << err.constData();
    }
}

} // namespace
} // namespace hitvane
