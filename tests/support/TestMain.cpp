// Test entry for every headless test binary: Qt's offscreen platform and one
// application object for the whole run.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Options of the offscreen platform (its screens) stay.
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
