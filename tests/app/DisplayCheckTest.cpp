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

// The X probe handed to displayProblem answers as the cases say, and the test checks both whether
// it was called and whether a message came back. From the cases, no probe is made without DISPLAY,
// or when the platform list starts with wayland or is offscreen. A Wayland socket alone is no
// problem. With nothing set at all, it is one.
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
        {"wayland socket, session says X, no DISPLAY", {"", "", "wayland-0", "x11"}, true, false, false},
        {"wayland socket, no session type", {"", "", "wayland-0", ""}, true, false, false},
        {"wayland socket beside an X display", {"", ":5", "wayland-0", "x11"}, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool tried = false;
        // The probe notes that it ran and checks that it is asked about env.display itself, not
        // some other name.
        const std::string problem = displayProblem(c.env, [&](const std::string &display) {
            tried = true;
            EXPECT_EQ(display, c.env.display);
            return c.xAnswers;
        });
        EXPECT_EQ(tried, c.triesX);
        EXPECT_EQ(!problem.empty(), c.problem) << problem;
        // The message must fit on one line, which the last test also demands of the program's
        // standard error.
        EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
}

// Only a Wayland socket without DISPLAY and without a named platform gives "wayland", whatever the
// session type says ("tty" included). Every other case leaves the choice empty.
TEST(DisplayCheck, WaylandIsChosenWhenThereIsNoXDisplayAndNoPlatformNamed)
{
    const struct {
        const char *what;
        DisplayEnvironment env;
        const char *platform;
    } cases[] = {
        {"compositor only", {"", "", "wayland-0", "tty"}, "wayland"},
        {"compositor only, Wayland session", {"", "", "wayland-0", "wayland"}, "wayland"},
        {"X display as well", {"", ":0", "wayland-0", "wayland"}, ""},
        {"platform named", {"xcb", "", "wayland-0", ""}, ""},
        {"nothing", {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platformToChoose(c.env), c.platform);
    }
}

TEST(DisplayCheck, SharedMemoryIsTurnedOffOnlyWhereTheUserSaidNothing)
{
    // Both the value and whether it was set are kept, since qgetenv gives an empty array for an
    // unset variable and for an empty one alike.
    const QByteArray saved = qgetenv("QT_XCB_NO_MITSHM");
    const bool wasSet = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    const struct {
        const char *user; // nullptr: not set
        const char *after;
    } cases[] = {{nullptr, "1"}, {"0", "0"}, {"", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user ? c.user : "not set");
        if (c.user)
            qputenv("QT_XCB_NO_MITSHM", c.user);
        else
            qunsetenv("QT_XCB_NO_MITSHM");
        choosePlatform({"xcb", ":5", "", ""});
        EXPECT_TRUE(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"));
        EXPECT_EQ(qgetenv("QT_XCB_NO_MITSHM"), QByteArray(c.after));
    }
    // Put the variable back as it was found, so later tests in the same process see the user's
    // environment.
    if (wasSet)
        qputenv("QT_XCB_NO_MITSHM", saved);
    else
        qunsetenv("QT_XCB_NO_MITSHM");
}

TEST(DisplayCheck, ProgramWithoutDisplaySaysSoInOneLine)
{
    // Each run gets an environment holding only this one variable. The first has no display of any
    // kind; the second names an X server that does not exist.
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
        // Only with nothing set at all must the message name both Wayland and X.
        if (var[0] == std::string("PATH")) {
            EXPECT_TRUE(err.contains("Wayland") && err.contains("X")) << err.constData();
        }
    }
}

} // namespace
} // namespace hitvane
