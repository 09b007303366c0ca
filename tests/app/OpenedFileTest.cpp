// The file the program was opened with, as the start-up prompt offers it.

#include "app/OpenedFile.h"

#include <gtest/gtest.h>

namespace hitvane {
namespace {

TEST(OpenedFile, RelativeHostPathsAreTakenFromTheLaunchFolder)
{
    struct Case {
        const char *argument;
        const char *offered;
    };
    const Case cases[] = {
        {"", ""},
        {"/srv/www/Hits.ini", "/srv/www/Hits.ini"},
        {"Hits.ini", "/home/u/Hits.ini"},
        {"conf/Hits.ini", "/home/u/conf/Hits.ini"},
        {"../Hits.ini", "/home/u/../Hits.ini"},
        // names as the prompt takes them stay as they are
        {"D:\\WEB\\HITS.INI", "D:\\WEB\\HITS.INI"},
        {"c:hits.ini", "c:hits.ini"},
        {"\\WEB\\HITS.INI", "\\WEB\\HITS.INI"},
        // a colon later on is part of a host name
        {"1:x.ini", "/home/u/1:x.ini"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(offeredNameForArgument(QString::fromUtf8(c.argument), "/home/u"),
                  QString::fromUtf8(c.offered))
            << c.argument;
}

} // namespace
} // namespace hitvane
