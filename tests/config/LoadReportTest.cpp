// The words of LOAD's report. Which lines a file gives it: HostCommandsTest.
#include "config/LoadReport.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace hitvane {
namespace {

// Builds a LineNumbers by calling add once per listed line; the six-line case's "1 other line"
// shows that each add also counts the line, so the count starts as the number of lines given.
LineNumbers numbers(std::initializer_list<int> lines, int count = -1)
{
    LineNumbers out;
    for (int line : lines)
        out.add(line);
    // Only a count of zero or more replaces that count: numbers({1000, …, 1004}, 12345) names five
    // lines yet stands for 12,345, which the text gives as "12,340 other lines".
    if (count >= 0)
        out.count = count;
    return out;
}

TEST(LoadReport, SaysWhichLinesAndHowMany)
{
    // A report with the title and the text it should produce; an empty text marks the empty
    // report.
    struct Case {
        LoadReport report;
        QString title, text;
    };
    // The title whenever any line is dropped, cut or left unread; a report with moved lines only
    // is titled "Lines Moved".
    const QString notLoaded = "Lines Not Loaded";
    const Case cases[] = {
        {{}, notLoaded, ""},
        {{numbers({24})}, notLoaded, "Line 24 of the file is not in the window: saving will drop it."},
        {{numbers({6, 12})}, notLoaded,
         "Lines 6 and 12 of the file are not in the window: saving will drop them."},
        {{numbers({24, 25, 26, 27, 28, 29})}, notLoaded,
         "Lines 24, 25, 26, 27, 28 and 1 other line of the file are not in the window: saving "
         "will drop them."},
        {{numbers({24, 25, 26, 27, 28, 29, 30})}, notLoaded,
         "Lines 24, 25, 26, 27, 28 and 2 other lines of the file are not in the window: saving "
         "will drop them."},
        // Numbers with thousands separators.
        {{numbers({1000, 1001, 1002, 1003, 1004}, 12345)}, notLoaded,
         "Lines 1,000, 1,001, 1,002, 1,003, 1,004 and 12,340 other lines of the file are not in "
         "the window: saving will drop them."},
        {{numbers({3}), {}, true}, notLoaded,
         "Line 3 of the file is not in the window: saving will drop it.\n\n"
         "The file goes on for more than 1,048,576 bytes after line 23: saving will drop all of "
         "them."},
        // Lines only moved: all of them are in the window.
        {{{}, numbers({3})}, "Lines Moved",
         "Line 3 of the file is in the window but will be written at another line number."},
        {{{}, numbers({3, 4, 5, 6, 7, 9, 10})}, "Lines Moved",
         "Lines 3, 4, 5, 6, 7 and 2 other lines of the file are in the window but will be "
         "written at other line numbers."},
        {{numbers({1}), numbers({3, 4})}, notLoaded,
         "Line 1 of the file is not in the window: saving will drop it.\n\n"
         "Lines 3 and 4 of the file are in the window but will be written at other line "
         "numbers."},
        {{{}, {}, false, numbers({2})}, notLoaded,
         "Line 2 of the file is longer than 1,048,576 characters: only its first 1,048,576 "
         "characters were loaded, and saving will shorten it."},
        {{{}, {}, false, numbers({2, 9})}, notLoaded,
         "Lines 2 and 9 of the file are longer than 1,048,576 characters: only their first "
         "1,048,576 characters were loaded, and saving will shorten them."},
        {{{}, {}, false, numbers({3}), 3}, notLoaded,
         "Line 3 of the file is longer than 1,048,576 characters: only its first 1,048,576 "
         "characters were loaded, and saving will shorten it.\n\n"
         "Line 3 of the file goes on for more than 1,048,576 bytes after the part that was "
         "loaded, so the lines after it were not read: saving will drop them."},
    };
    for (const Case &c : cases) {
        // A report is empty exactly when its text is empty.
        EXPECT_EQ(c.report.isEmpty(), c.text.isEmpty());
        EXPECT_EQ(loadReportText(c.report), c.text);
        if (!c.report.isEmpty()) {
            // The cases have no names, so the expected text goes into the failure message to show
            // which one failed.
            EXPECT_EQ(loadReportTitle(c.report), c.title) << c.text.toStdString();
        }
    }
}

} // namespace
} // namespace hitvane
