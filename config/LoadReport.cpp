/*
 * Builds the report LOAD shows after filling the window, and the title and text of the box that
 * shows it. makeLoadReport reverses the sources table into writtenAt, which gives for each file
 * line the place SAVE writes it, and compares that place with the line's own number. It then adds
 * the later lines, the cut lines and the endless line that readLoadedText found. loadReportTitle
 * and loadReportText read only the finished report, and lineList turns one LineNumbers into a
 * sentence opening.
 */
#include "config/LoadReport.h"

#include <QLocale>
#include <QStringList>

namespace hitvane {

LoadReport makeLoadReport(const LoadedText &text, const LineSources &sources)
{
    // Where SAVE writes each file line the window shows.
    std::array<int, kFileLineCount> writtenAt;
    // -1 marks a file line that no caption or field shows; if it holds text, it is dropped.
    writtenAt.fill(-1);
    for (int at = 0; at < kFileLineCount; ++at) {
        if (sources[at] >= 0)
            writtenAt[sources[at]] = at;
    }

    LoadReport report;
    for (int line = 0; line < text.count; ++line) {
        if (text.lines[line].isEmpty())
            continue;
        if (writtenAt[line] < 0)
            report.dropped.add(line + 1);
        else if (writtenAt[line] != line)
            report.moved.add(line + 1);
    }
    // The lines after the layout's, as far as LOAD counted them.
    const LineNumbers &later = text.later.withText;
    // These numbers are already 1-based and come after every layout line, so the dropped list
    // stays in ascending order.
    for (int line : later.named)
        report.dropped.add(line);
    // The later lines that were counted but not named have no known numbers, so they only raise
    // the count and never take a named place.
    report.dropped.count += later.count - int(later.named.size());
    report.unread = text.later.unread;
    report.cut = text.cut;
    report.endlessLine = text.endlessLine;
    return report;
}

namespace {

// Numbers as the operator reads them, with thousands separators: 1,048,576.
QString number(qint64 n)
{
    // A fixed English (US) locale gives comma separators whatever the system's locale is.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

// "Line 24", "Lines 24 and 30", "Lines 24, 25, 26, 27, 28 and 2 other lines".
QString lineList(const LineNumbers &lines)
{
    QStringList numbers;
    for (int n : lines.named)
        numbers << number(n);
    const int others = lines.count - int(lines.named.size());
    if (others > 0)
        numbers << (others == 1 ? QStringLiteral("1 other line")
                                : QStringLiteral("%1 other lines").arg(number(others)));
    // takeLast needs a non-empty list, and every caller here passes a count above 0. The last
    // entry goes after "and".
    QString list = numbers.takeLast();
    if (!numbers.isEmpty())
        list = numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    return (lines.count == 1 ? QStringLiteral("Line ") : QStringLiteral("Lines ")) + list;
}

} // namespace

QString loadReportTitle(const LoadReport &report)
{
    // "Lines Moved" is chosen only when nothing is dropped, unread, cut or endless.
    const bool onlyMoved = report.dropped.count == 0 && !report.unread && report.cut.count == 0
        && report.endlessLine == 0;
    return onlyMoved ? QStringLiteral("Lines Moved") : QStringLiteral("Lines Not Loaded");
}

QString loadReportText(const LoadReport &report)
{
    QStringList parts;
    if (report.dropped.count > 0) {
        const bool one = report.dropped.count == 1;
        parts << lineList(report.dropped)
                     + (one ? QStringLiteral(" of the file is not in the window: saving will drop it.")
                            : QStringLiteral(" of the file are not in the window: saving will drop them."));
    }
    if (report.unread)
        parts << QStringLiteral("The file goes on for more than %1 bytes after line %2: saving will "
                                "drop all of them.")
                     .arg(number(kLaterBytes))
                     .arg(kFileLineCount);
    if (report.moved.count > 0) {
        const bool one = report.moved.count == 1;
        parts << lineList(report.moved)
                     + (one ? QStringLiteral(" of the file is in the window but will be written at "
                                             "another line number.")
                            : QStringLiteral(" of the file are in the window but will be written at "
                                             "other line numbers."));
    }
    if (report.cut.count > 0) {
        const bool one = report.cut.count == 1;
        parts << lineList(report.cut)
                     + (one ? QStringLiteral(" of the file is longer than %1 characters: only its "
                                             "first %1 characters were loaded, and saving will "
                                             "shorten it.")
                            : QStringLiteral(" of the file are longer than %1 characters: only "
                                             "their first %1 characters were loaded, and saving "
                                             "will shorten them."))
                           .arg(number(kMaxLineLength));
    }
    if (report.endlessLine > 0)
        parts << QStringLiteral("Line %1 of the file goes on for more than %2 bytes after the part "
                                "that was loaded, so the lines after it were not read: saving "
                                "will drop them.")
                     .arg(number(report.endlessLine))
                     .arg(number(kLaterBytes));
    // Paragraphs are separated by a blank line, and an empty report gives an empty string.
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace hitvane
