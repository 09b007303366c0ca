// The line-by-line merge of the window with another program's version of the
// file, one line at a time; through SAVE: CommandsTest.
#include "config/LineMerge.h"

#include "support/Printers.h"

#include <gtest/gtest.h>
#include <optional>

namespace hitvane {
namespace {

struct LineCase {
    const char *name;
    KeptLine base;
    QString window;
    KeptLine file;
    bool conflict;
    QString windowWins, fileWins; // the merged text with either side taken in a conflict
};

TEST(LineMerge, TakesEachLineFromTheSideThatChangedIt)
{
    using C = Codec;
    const LineCase cases[] = {
        {"Neither", {"a", C::Utf8}, "a", {"a", C::Utf8}, false, "a", "a"},
        {"WindowOnly", {"a", C::Utf8}, "w", {"a", C::Utf8}, false, "w", "w"},
        {"FileOnly", {"a", C::Utf8}, "a", {"f", C::Utf8}, false, "f", "f"},
        {"SameChange", {"a", C::Utf8}, "x", {"x", C::Utf8}, false, "x", "x"},
        {"DifferentChanges", {"a", C::Utf8}, "w", {"f", C::Utf8}, true, "w", "f"},
        {"EmptiedInTheWindow", {"a", C::Utf8}, "", {"f", C::Utf8}, true, "", "f"},
        {"EmptiedInTheFile", {"a", C::Utf8}, "w", {"", C::Utf8}, true, "w", ""},
        // The same bytes are no change, whichever codec each side read them
        // in: a line written in the code page that is plain ASCII reads back
        // as UTF-8.
        {"SameBytesOtherCodec", {"abc", C::Windows1252}, "w", {"abc", C::Utf8}, false, "w", "w"},
        // The same text in other bytes is a change of the file's.
        {"SameTextOtherBytes", {"caf\u00e9", C::Windows1252}, "caf\u00e9", {"caf\u00e9", C::Utf8},
         false, "caf\u00e9", "caf\u00e9"},
        {"OtherBytesAndAWindowChange", {"caf\u00e9", C::Windows1252}, "w",
         {"caf\u00e9", C::Utf8}, true, "w", "caf\u00e9"},
        {"Utf16", {"a", C::Utf16LE}, "w", {"a", C::Utf16LE}, false, "w", "w"},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int at = 8;
        KeptLines base, file;
        FileLines window;
        base[at] = c.base;
        window[at] = c.window;
        file[at] = c.file;
        // Another line changed in the file only, whatever happens to this one.
        base[20] = {"x", Codec::Utf8};
        window[20] = "x";
        file[20] = {"y", Codec::Utf8};
        for (MergeSide side : {MergeSide::Window, MergeSide::File}) {
            const MergedLines merged = mergeLines(base, window, file, side);
            EXPECT_EQ(merged.lines[at], side == MergeSide::Window ? c.windowWins : c.fileWins);
            EXPECT_EQ(merged.lines[20], "y");
            EXPECT_EQ(merged.conflicts, c.conflict ? QList<int>{at} : QList<int>{});
            QList<int> fromFile;
            if (merged.lines[at] != c.window)
                fromFile << at;
            fromFile << 20;
            EXPECT_EQ(merged.fromFile, fromFile);
        }
    }
}

TEST(LineMerge, MergesOnlyTwoLayoutFilesReadInTheSameEncoding)
{
    KeptLines utf8Lines, codePageLines, asciiInCodePage;
    utf8Lines[1] = {"caf\u00e9", Codec::Utf8};
    codePageLines[1] = {"caf\u00e9", Codec::Windows1252};
    asciiInCodePage[1] = {"cafe", Codec::Windows1252}; // reads back as UTF-8
    const FileEncoding utf8{Codec::Utf8, false}, utf8Mark{Codec::Utf8, true},
        codePage{Codec::Windows1252, false}, utf16{Codec::Utf16LE, true};
    struct Case {
        const char *name;
        bool baseInLayout;
        const KeptLines &base;
        FileEncoding baseEncoding;
        bool fileInLayout;
        FileEncoding fileEncoding;
        bool merges;
    };
    const Case cases[] = {
        {"BothUtf8", true, utf8Lines, utf8, true, utf8, true},
        {"BaseOffTheLayout", false, utf8Lines, utf8, true, utf8, false},
        {"FileOffTheLayout", true, utf8Lines, utf8, false, utf8, false},
        {"MarkAdded", true, utf8Lines, utf8, true, utf8Mark, false},
        {"CodePageBoth", true, codePageLines, codePage, true, codePage, true},
        {"CodePageToUtf8", true, codePageLines, codePage, true, utf8, false},
        // Saved as UTF-8 with a code-page line kept: the file reads as a
        // code-page file, and so does the base.
        {"SavedAsUtf8WithACodePageLine", true, codePageLines, utf8, true, codePage, true},
        // Saved in the code page with ASCII only: it reads as UTF-8.
        {"CodePageAsciiOnly", true, asciiInCodePage, codePage, true, utf8, true},
        {"Utf16Both", true, utf8Lines, utf16, true, utf16, true},
        {"Utf16ToUtf8", true, utf8Lines, utf16, true, utf8, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canMergeLines(c.baseInLayout, c.base, c.baseEncoding, c.fileInLayout,
                                c.fileEncoding),
                  c.merges);
    }
}

} // namespace
} // namespace hitvane
