#include "config/LoadReport.h"

#include <QStringList>

namespace hitvane {

LoadReport makeLoadReport(const LoadedText &text, const LineSources &sources)
{
    // Where SAVE writes each file line the window shows.
    std::array<int, kFileLineCount> writtenAt;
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
    for (int line : later.named)
        report.dropped.add(line);
    report.dropped.count += later.count - int(later.named.size());
    report.unread = text.later.unread;
    report.cutLine = text.cutLine;
    return report;
}

namespace {

// "Line 24", "Lines 24 and 30", "Lines 24, 25, 26, 27, 28 and 2 more".
QString lineList(const LineNumbers &lines)
{
    QStringList numbers;
    for (int n : lines.named)
        numbers << QString::number(n);
    const int more = lines.count - int(lines.named.size());
    if (more > 0)
        numbers << QStringLiteral("%1 more").arg(more);
    QString list = numbers.takeLast();
    if (!numbers.isEmpty())
        list = numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    return (lines.count == 1 ? QStringLiteral("Line ") : QStringLiteral("Lines ")) + list;
}

} // namespace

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
        parts << QStringLiteral("The file goes on for more than %1 bytes after line %2, further than "
                                "LOAD looked: saving will drop all of it.")
                     .arg(kLaterBytes)
                     .arg(kFileLineCount);
    if (report.moved.count > 0) {
        const bool one = report.moved.count == 1;
        parts << lineList(report.moved)
                     + (one ? QStringLiteral(" of the file is in the window, but saving will write it "
                                             "at another line number.")
                            : QStringLiteral(" of the file are in the window, but saving will write "
                                             "them at other line numbers."));
    }
    if (report.cutLine > 0)
        parts << QStringLiteral("Line %1 of the file is longer than %2 characters. Only its first %2 "
                                "characters were loaded, and none of the lines after it: saving will "
                                "shorten the file.")
                     .arg(report.cutLine)
                     .arg(kMaxLineLength);
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace hitvane
