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
    int cutLine = 0; // the line cut at kMaxLineLength characters, 0 for none

    bool isEmpty() const
    {
        return dropped.count == 0 && moved.count == 0 && !unread && cutLine == 0;
    }
    bool operator==(const LoadReport &) const = default;
};

// The report for a file read as text and put into the window as sources
// says (assignLines).
LoadReport makeLoadReport(const LoadedText &text, const LineSources &sources);

// The box that shows a report that is not empty.
inline constexpr const char *kLoadReportTitle = "Lines Not Loaded";
QString loadReportText(const LoadReport &report);

} // namespace hitvane
