// LineBuffer finds where the cursor steps by laying out only a stretch of
// the line around it, widened while the answer may lie beyond; the answers
// must be those of a layout of the whole line, as the line edit makes.

#include "linefield/LineBuffer.h"

#include "support/CaseNames.h"

#include <QTextLayout>
#include <gtest/gtest.h>

namespace hitvane::test {
namespace {

struct StepCase {
    std::string name;
    QString text;
};

void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.name;
}

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, AreThoseOfTheWholeLine)
{
    const QString &text = GetParam().text;
    LineBuffer buffer(1 << 20);
    buffer.setText(text);
    QTextLayout whole(shownText(text));
    // Every position near the ends and around the long runs, and a spread
    // of the others.
    std::vector<int> positions;
    for (int pos = 0; pos <= text.size(); ++pos)
        if (pos < 40 || text.size() - pos < 40 || pos % 97 == 0
            || (pos > 0 && text.at(pos) != text.at(pos - 1)))
            positions.push_back(pos);
    for (int pos : positions) {
        ASSERT_EQ(buffer.nextCharacter(pos), whole.nextCursorPosition(pos)) << pos;
        ASSERT_EQ(buffer.previousCharacter(pos), whole.previousCursorPosition(pos)) << pos;
        ASSERT_EQ(buffer.nextWord(pos), whole.nextCursorPosition(pos, QTextLayout::SkipWords))
            << pos;
        ASSERT_EQ(buffer.previousWord(pos),
                  whole.previousCursorPosition(pos, QTextLayout::SkipWords))
            << pos;
    }
}

QString repeated(const QString &s, int times)
{
    return s.repeated(times);
}

INSTANTIATE_TEST_SUITE_P(
    LineBuffer, Steps,
    ::testing::Values(
        StepCase{"OneWordLongerThanAnyStretch", "start " + QString(20000, u'w') + " end"},
        StepCase{"LongRunsOfSpaces", "a" + QString(3000, u' ') + "b" + QString(300, u' ')},
        StepCase{"LongRunsOfSeparators", "x" + QString(5000, u'.') + "y-" + QString(700, u'=')},
        StepCase{"ControlCharactersShownAsSpaces",
                 "a" + QString(600, QChar(0)) + "b\tc" + QString(400, QChar(0x2028)) + "d"},
        StepCase{"ALetterWithHundredsOfMarks",
                 "a" + QString(400, QChar(0x0301)) + "b" + QString(40, QChar(0x0301))},
        StepCase{"SurrogatePairs",
                 repeated(QString::fromUtf16(u"\U0001F600\U0001F601 "), 500) + "end"},
        StepCase{"MixedScripts",
                 repeated(QString::fromUtf16(
                              u"abc \u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627, "),
                          300)}),
    ByCaseName{});

// What the buffer keeps to the length limit, as the line edit does.
TEST(LineBuffer, TheLimitCutsWhatComesInAndKeepsWhatIsThere)
{
    LineBuffer buffer(10);
    buffer.setText("0123456789abc");
    EXPECT_EQ(buffer.text(), "0123456789");
    buffer.moveCursor(4, false);
    buffer.insert("xyz");
    EXPECT_EQ(buffer.text(), "0123456789");
    buffer.setSelection(2, 3);
    buffer.paste("ABCDEF");
    EXPECT_EQ(buffer.text(), "01ABC56789");
    EXPECT_EQ(buffer.cursor(), 5);
    buffer.replace(0, 2, "pqrstu");
    EXPECT_EQ(buffer.text(), "pqABC56789");
    buffer.undo();
    buffer.undo();
    EXPECT_EQ(buffer.text(), "0123456789");
    buffer.setMaxLength(4);
    EXPECT_EQ(buffer.text(), "0123456789");
}

} // namespace
} // namespace hitvane::test
