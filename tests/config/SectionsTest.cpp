/*
 * Checks the two directions between four sections and the 23 lines of a file. fileLines writes the
 * sections in layout order and turns line breaks inside a text into spaces, so the lines after one
 * stay in place. assignSections reads a table of lines back into sections by position: it must
 * return what fileLines wrote and must ignore every slot after the 23rd. The cursor cases feed
 * short line lists through tableOf and compare all four sections.
 */
#include "config/Sections.h"

#include "support/CaseNames.h"
#include "support/CommandFixture.h"
#include "support/Printers.h"
#include "support/SampleSections.h"

#include <QStringList>
#include <gtest/gtest.h>

using hitvane::test::linesOf;
using hitvane::test::sampleSections;

namespace hitvane {
namespace {

// Lines past kLineTableSize are dropped; slots the list does not reach keep what a
// default-constructed LineTable holds.
LineTable tableOf(const QStringList &lines)
{
    LineTable t;
    for (int i = 0; i < lines.size() && i < kLineTableSize; ++i)
        t[i] = lines[i];
    return t;
}

TEST(FileLines, TwentyThreeLinesInLayoutOrder)
{
    const QStringList expected{
        "[Server]", "ServerName=web01", "  padded  ", ";comment", " [not a header", "",
        "[Secure] with text", "a=b=c", "", "Counter2=0001 01/31/03 00:15:00", " ", "",
        "[Client]", "\xc3\xa9t\xc3\xa9", "", "", "x", "",
        "[", "=", "; ;", "tab\there", "last"};
    EXPECT_EQ(linesOf(sampleSections()), expected);
}

// A pasted line break must not move the lines after it out of their places.
TEST(FileLines, LineBreaksInsideATextBecomeSpaces)
{
    Sections s;
    s[Server].header = "[Ser\r\nver]";
    // Worked example: "e\r\n\r\nf" becomes "e  f", so each CR LF pair and each lone CR or LF
    // becomes one space.
    s[Server].values = {"a\nb", "c\rd", "e\r\n\r\nf", "\n"};
    s[ClientPage].values[3] = "last\r\n";
    const FileLines lines = fileLines(s);
    EXPECT_EQ(linesOf(s).mid(0, 5), (QStringList{"[Ser ver]", "a b", "c d", "e  f", " "}));
    // The last value of the fourth section lands on index 22, the final line, where its trailing
    // CR LF becomes one space.
    EXPECT_EQ(lines[22], "last ");
    for (const QString &l : lines)
        EXPECT_FALSE(l.contains('\r') || l.contains('\n'));
}

TEST(AssignSections, SavedLinesComeBackUnchanged)
{
    const Sections s = sampleSections();
    const FileLines lines = fileLines(s);
    LineTable t;
    // The copy relies on fileLines yielding no more entries than a LineTable holds.
    std::copy(lines.begin(), lines.end(), t.begin());
    const Sections back = assignSections(t);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back[i], s[i]) << "section " << i;
}

// Nothing after the 23rd line can reach a section, whatever it holds.
TEST(AssignSections, NeverLooksPastTheTwentyThirdLine)
{
    // The heads cover an empty table, a full saved file, headers only, and a layout with one
    // section missing.
    for (const QStringList &head :
         {QStringList{}, linesOf(sampleSections()),
          QStringList{"[a]", "[b]", "[c]", "[d]", "[e]", "[f]", "[g]", "[h]"},
          QStringList{"x", "", "x", "", "x", "", "[A]", "1", "2", "3", "4", "", "[B]"}}) {
        LineTable t = tableOf(head);
        const Sections plain = assignSections(t);
        // The tail slots are filled with lines that look like headers, so any read past index 22
        // would change a section.
        for (int i = 23; i < kLineTableSize; ++i)
            t[i] = QStringLiteral("[tail %1]").arg(i);
        const Sections noisy = assignSections(t);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(noisy[i], plain[i]) << head.join('|').toStdString();
    }
}

// name is the case label that test::ByCaseName receives.
struct CursorCase {
    const char *name;
    QStringList lines;
    Sections expected;
};

class AssignSectionsCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(AssignSectionsCursor, FillsSectionsByPosition)
{
    const Sections got = assignSections(tableOf(GetParam().lines));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got[i], GetParam().expected[i]) << "section " << i;
}

// Each section takes a header, four values and an empty line, and the last section has no closing
// empty line: 3 × 6 + 5 = 23 lines.
const QStringList kLayout{"[Server]", "s0", "s1", "s2", "s3", "",
                          "[Secure]", "e0", "e1", "e2", "e3", "",
                          "[Client]", "c0", "c1", "c2", "c3", "",
                          "[ClientPage]", "p0", "p1", "p2", "p3"};
const Sections kLayoutSections{{{"[Server]", {"s0", "s1", "s2", "s3"}},
                                {"[Secure]", {"e0", "e1", "e2", "e3"}},
                                {"[Client]", {"c0", "c1", "c2", "c3"}},
                                {"[ClientPage]", {"p0", "p1", "p2", "p3"}}}};

// Trace of LastSectionStopsEarly: "[d]" at index 18 takes "1", then the header "[e]" ends it and
// no fifth section exists. In ExtraEmptyLineFirst, one leading empty line leaves all four sections
// at their default value.
INSTANTIATE_TEST_SUITE_P(
    Files, AssignSectionsCursor,
    ::testing::Values(
        CursorCase{"Empty", {}, {}},
        CursorCase{"Layout", kLayout, kLayoutSections},
        CursorCase{"ServerAndTwoValues", {"[Server]", "a", "b"}, {{{"[Server]", {"a", "b"}}}}},
        CursorCase{"HeaderOrderIgnored",
                   {"[Client]", "c0", "c1", "c2", "c3", "", "[Server]", "s0"},
                   {{{"[Client]", {"c0", "c1", "c2", "c3"}}, {"[Server]", {"s0"}}}}},
        CursorCase{"ExtraEmptyLineFirst", QStringList{""} + kLayout, {}},
        CursorCase{"LoneBracketAndTextAfterIt",
                   {"[", "v", "", "", "", "", "[x] y=z", "w"},
                   {{{"[", {"v"}}, {"[x] y=z", {"w"}}}}},
        CursorCase{"LeadingSpaceIsNoHeader", {" [Server]", "a", "[Secure]", "b"},
                   {{{}, {"[Secure]", {"b"}}}}},
        // The section after an early stop starts at the line that stopped it.
        CursorCase{"EarlyStopFollowedDirectly",
                   {"[Server]", "a", "[Secure]", "b", "c", "d", "e", "", "[Client]", "f"},
                   {{{"[Server]", {"a"}},
                     {"[Secure]", {"b", "c", "d", "e"}},
                     {"[Client]", {"f"}}}}},
        CursorCase{"HeadersOnly",
                   {"[a]", "[b]", "[c]", "[d]", "[e]"},
                   {{{"[a]", {}}, {"[b]", {}}, {"[c]", {}}, {"[d]", {}}}}},
        CursorCase{"LastSectionStopsEarly",
                   {"[a]", "1", "2", "3", "4", "", "[b]", "1", "2", "3", "4", "", "[c]", "1",
                    "2", "3", "4", "", "[d]", "1", "[e]", "2"},
                   {{{"[a]", {"1", "2", "3", "4"}},
                     {"[b]", {"1", "2", "3", "4"}},
                     {"[c]", {"1", "2", "3", "4"}},
                     {"[d]", {"1"}}}}},
        CursorCase{"MissingHeaderSkipsTwo",
                   {"[a]", "1", "2", "3", "4", "", "no header", "", "[c]", "x"},
                   {{{"[a]", {"1", "2", "3", "4"}}, {}, {"[c]", {"x"}}}}}),
    test::ByCaseName{});

} // namespace
} // namespace hitvane
