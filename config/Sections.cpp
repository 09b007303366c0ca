#include "config/Sections.h"

namespace hitvane {

namespace {

// A header line is recognised by its first character alone.
bool isHeader(const QString &line)
{
    return line.startsWith(u'[');
}

// The file is read back by position, so a text must stay one line. An entry
// field takes a line break when one is pasted into it; written as it is, it
// would push every later line out of its place. Each break (CR LF, CR or LF)
// is written as one space instead; any other text is written unchanged.
QString oneLine(const QString &text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

} // namespace

QString sectionName(int section)
{
    static const char *const names[] = {"Server", "Secure", "Client", "ClientPage"};
    return QString::fromLatin1(names[section]);
}

QString fieldName(const QString &sectionName, int index)
{
    return QStringLiteral("%1, line %2").arg(sectionName).arg(index + 1);
}

QString fileLineName(int at)
{
    const QString number = QStringLiteral("line %1").arg(at + 1);
    if (at < 0 || at >= kFileLineCount)
        return number;
    static const char *const ordinals[] = {"first", "second", "third", "fourth"};
    const QString section = sectionName(at / 6);
    switch (at % 6) {
    case 0:
        return number + QStringLiteral(" (%1 header)").arg(section);
    case 5:
        return number + QStringLiteral(" (the empty line after %1)").arg(section);
    default:
        return number
            + QStringLiteral(" (%1, %2 field)").arg(section, QLatin1String(ordinals[at % 6 - 1]));
    }
}

void setLayoutLine(Sections &sections, int at, const QString &line)
{
    ConfigSection &section = sections[at / 6];
    if (at % 6 == 0)
        section.header = line;
    else if (at % 6 != 5)
        section.values[at % 6 - 1] = line;
}

FileLines fileLines(const Sections &sections)
{
    FileLines lines; // the three separator lines stay empty
    int at = 0;
    for (int s = 0; s < 4; ++s) {
        lines[at++] = oneLine(sections[s].header);
        for (const QString &v : sections[s].values)
            lines[at++] = oneLine(v);
        ++at; // separator (after the last section this runs past the end: not written)
    }
    return lines;
}

// The cursor walks the table by position: each section expects its header at
// the cursor and its values on the lines after it. When a value line turns
// out to be a header, the section stops early and the cursor is left on the
// last line taken, so the next section's header test looks at the line that
// stopped the filling; a short section can thus be followed directly by the
// next one. Otherwise the cursor skips the separator line as in a saved file.
Assignment assignLines(const LineTable &lines)
{
    Assignment out;
    out.sources.fill(-1);
    int cursor = 0;
    for (int s = 0; s < 4; ++s) {
        const bool last = s == 3;
        const int at = 6 * s; // the line SAVE writes the header on
        if (!isHeader(lines[cursor])) {
            if (!last)
                cursor += 2;
            continue;
        }
        out.sections[s].header = lines[cursor];
        out.sources[at] = cursor;
        bool stoppedEarly = false;
        for (int v = 0; v < 4; ++v) {
            const QString &next = lines[cursor + 1];
            if (isHeader(next)) {
                stoppedEarly = true;
                break;
            }
            out.sections[s].values[v] = next;
            out.sources[at + 1 + v] = ++cursor;
        }
        if (last)
            break;
        cursor += stoppedEarly ? 1 : 2;
    }
    return out;
}

Sections assignSections(const LineTable &lines)
{
    return assignLines(lines).sections;
}

} // namespace hitvane
