#pragma once

#include <QString>
#include <array>

namespace hitvane {

// One section of the counter's file: a header line and four value lines.
struct ConfigSection {
    QString header;
    std::array<QString, 4> values;
    bool operator==(const ConfigSection &) const = default;
};

// Always in this order.
enum SectionIndex : int { Server = 0, Secure = 1, Client = 2, ClientPage = 3 };
using Sections = std::array<ConfigSection, 4>;

inline constexpr int kFileLineCount = 23;
// The longest line, in characters (UTF-16 code units), that an entry field
// holds and that LOAD takes from a file: whatever SAVE writes loads back whole.
inline constexpr int kMaxLineLength = 1 << 20;
inline constexpr int kLineTableSize = 51;
using FileLines = std::array<QString, kFileLineCount>;
using LineTable = std::array<QString, kLineTableSize>;

// The 23 lines the counter's file holds for these sections: each text as it
// is, except that a line break inside one (which a pasted text can bring into
// an entry field) is written as a space, so the file keeps its 23 lines.
FileLines fileLines(const Sections &sections);

// Which line of the file each of the 23 lines SAVE writes holds: its index in
// the table the sections were assigned from, or -1 for a line left empty
// (the separators, and the captions and fields no file line went to).
using LineSources = std::array<int, kFileLineCount>;

struct Assignment {
    Sections sections;
    LineSources sources;
};

// What the operator and screen readers call the parts of the window: the
// section frames by their names ("Server" to "ClientPage"), whatever header
// the file gave them; a field by its section and its line in it, 0 to 3
// ("Server, line 1").
QString sectionName(int section);
QString fieldName(const QString &sectionName, int index);
// A line of the file (0-based) as the program's questions name it: by its
// number in the file, as LOAD's report does, and, for the 23 lines of the
// layout, by the caption or field that shows it: "line 1 (Server header)",
// "line 3 (Server, second field)", "line 6 (the empty line after Server)",
// "line 24".
QString fileLineName(int at);

// Puts line in the caption or field that shows line at (0-based) of the
// layout; a separator line is shown by none, and changes nothing.
void setLayoutLine(Sections &sections, int at, const QString &line);

// Assigns the lines read from a file to the four sections by position.
Assignment assignLines(const LineTable &lines);
Sections assignSections(const LineTable &lines);

} // namespace hitvane
