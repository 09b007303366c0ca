// The words of LOAD's report. Which lines a file gives it: HostCommandsTest.
#include "config/LoadReport.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace hitvane {
namespace {

LineNumbers numbers(std::initializer_list<int> lines, int count = -1)
{
    LineNumbers out;
    for (int line : lines)
        out.add(line);
    if (count >= 0)
        out.count = count;
    return out;
}

TEST(LoadReport, SaysWhichLinesAndHowMany)
{
    struct Case {
        LoadReport report;
        QString text;
    };
    const Case cases[] = {
        {{}, ""},
        {{numbers({24})}, "Line 24 of the file is not in the window: saving will drop it."},
        {{numbers({6, 12})},
         "Lines 6 and 12 of the file are not in the window: saving will drop them."},
        {{numbers({24, 25, 26, 27, 28, 29, 30})},
         "Lines 24, 25, 26, 27, 28 and 2 more of the file are not in the window: saving will drop "
         "them."},
        {{numbers({3}), {}, true},
         "Line 3 of the file is not in the window: saving will drop it.\n\n"
         "The file goes on for more than 1048576 bytes after line 23, further than LOAD looked: "
         "saving will drop all of it."},
        {{{}, numbers({3})},
         "Line 3 of the file is in the window, but saving will write it at another line number."},
        {{numbers({1}), numbers({3, 4, 5, 6, 7, 9, 10})},
         "Line 1 of the file is not in the window: saving will drop it.\n\n"
         "Lines 3, 4, 5, 6, 7 and 2 more of the file are in the window, but saving will write "
         "them at other line numbers."},
        {{{}, {}, false, 2},
         "Line 2 of the file is longer than 1048576 characters. Only its first 1048576 "
         "characters were loaded, and none of the lines after it: saving will shorten the file."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.report.isEmpty(), c.text.isEmpty());
        EXPECT_EQ(loadReportText(c.report), c.text);
    }
}

} // namespace
} // namespace hitvane
