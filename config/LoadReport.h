#pragma once

#include "config/LineReading.h"
#include "config/Sections.h"

#include <QList>
#include <QString>

namespace hitvane {

// What LOAD tells the operator once the window is filled: which lines of the
// file a SAVE right now would not give back, so that nothing is lost without
// a word. It is empty exactly when SAVE would write the file as it was, line
// ends aside (they become CR LF) and empty lines at the end aside (SAVE
// fills a short file up to 23 lines; a file that ends in empty lines loses
// only those).
//
// A file line is given back when SAVE writes its bytes at its own line
// number. Otherwise it is
//   - dropped: it holds text and no caption or field shows it (a line after
//     line 23, a comment on a separator line, a section LOAD did not find at
//     its place), or
//   - moved: a caption or field shows it, but SAVE writes it at another line
//     number (a section that stops early is followed at once by the next in
//     the file, not in the layout).
// Empty lines are never named: an empty line written elsewhere, or not at
// all, loses nothing that another line does not show.
struct LoadReport {
    LineNumbers dropped;
    LineNumbers moved;
    // The file goes on past the kLaterBytes after line 23 that LOAD read:
    // whatever follows, SAVE drops.
    bool unread = false;
    LineNumbers cut; // the lines cut at kMaxLineLength characters
    // A line that goes on past what LOAD read of it, so the lines after it
    // were not read: SAVE drops them. 0 for none.
    int endlessLine = 0;

    bool isEmpty() const
    {
        return dropped.count == 0 && moved.count == 0 && !unread && cut.count == 0
            && endlessLine == 0;
    }
    bool operator==(const LoadReport &) const = default;
};

// The report for a file read as text and put into the window as sources
// says (assignLines).
LoadReport makeLoadReport(const LoadedText &text, const LineSources &sources);

// The box that shows a report that is not empty: "Lines Not Loaded", or
// "Lines Moved" when every line is in the window and some are only written
// at other line numbers.
QString loadReportTitle(const LoadReport &report);
QString loadReportText(const LoadReport &report);

} // namespace hitvane
