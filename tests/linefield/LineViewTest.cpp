// The view lays out only the part of a long line around what shows, yet must
// show the line as Qt's line edit shows it laid out whole. Each case edits a
// buffer step by step, lets the view follow the cursor as painting does, and
// compares where the cursor shows and which positions lie under the line
// area with the line edit's scrolling worked out on the whole line.

#include "linefield/LineView.h"

#include "support/CaseNames.h"

#include <QFont>
#include <QFontMetrics>
#include <QTextLayout>
#include <functional>
#include <gtest/gtest.h>

namespace hitvane::test {
namespace {

constexpr int kWidth = 237; // of the line area, as in a field 241 pixels wide
// At most this many views' worth of the line is laid out at once: the view
// may scroll four views into the part laid out before it lets go of the
// start, and lays out twice what it needs.
constexpr int kViewsLaidOut = 12;

// Fully hinted, advances are whole pixels: a part laid out from a later start
// then measures every position as the whole line does.
QFont hintedFont()
{
    QFont font;
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The line edit's view of the whole line: laid out at once, scrolled by its
// rules each time it paints, by whole pixels.
class WholeLine {
public:
    explicit WholeLine(const QFont &font) : m_font(font) {}

    void follow(const LineBuffer &buffer, const Preedit &preedit, int width)
    {
        m_cursor = buffer.cursor();
        m_preeditLength = int(preedit.text.size());
        m_layout.setText(shownText(buffer.text()));
        m_layout.setFont(m_font);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        m_layout.setTextOption(option);
        m_layout.setPreeditArea(preedit.text.isEmpty() ? -1 : m_cursor, preedit.text);
        m_layout.beginLayout();
        m_layout.createLine();
        m_layout.endLayout();
        const QTextLine line = m_layout.lineAt(0);
        const int cix = qRound(line.cursorToX(m_cursor + preedit.cursor));
        const int widthUsed = qRound(line.naturalTextWidth()) + 1;
        if (widthUsed <= width)
            m_scroll = 0;
        else if (cix - m_scroll >= width)
            m_scroll = cix - width + 1;
        else if (cix - m_scroll < 0 && m_scroll < widthUsed)
            m_scroll = cix;
        else if (widthUsed - m_scroll < width)
            m_scroll = widthUsed - width + 1;
        else
            m_scroll = std::max(0, m_scroll);
        m_cursorX = cix - m_scroll;
    }

    int cursorX() const { return m_cursorX; }

    // The line's position under x, the composed text counting as the cursor.
    int positionAt(qreal x) const
    {
        int at = m_layout.lineAt(0).xToCursor(x + m_scroll);
        if (m_preeditLength > 0 && at > m_cursor)
            at = std::max(m_cursor, at - m_preeditLength);
        return at;
    }

private:
    QFont m_font;
    QTextLayout m_layout;
    int m_scroll = 0;
    int m_cursor = 0;
    int m_preeditLength = 0;
    int m_cursorX = 0;
};

// Words and spaces, with a character beyond the 16-bit range now and then.
QString words(int length)
{
    const QString pieces[] = {"alpha ",    "beta-gamma ", "  delta. ",
                              QString::fromUtf16(u"\U0001F600 "),
                              "epsilon, ", "zeta=eta ",   "(theta) "};
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += pieces[i % 7];
    return line;
}

// What the operator does, `times` over, the view following after each as
// painting makes it follow.
struct Step {
    std::function<void(LineBuffer &, Preedit &)> act;
    int times = 1;
};

// To pos, or when negative to as far from the end (-1: the end).
Step moveTo(int pos)
{
    return {[=](LineBuffer &b, Preedit &) {
        b.moveCursor(pos < 0 ? b.size() + pos + 1 : pos, false);
    }};
}

const Step kEnd = moveTo(-1);

Step moveBy(int characters, int times = 1)
{
    return {[=](LineBuffer &b, Preedit &) {
                b.moveCursor(std::clamp(b.cursor() + characters, 0, b.size()), false);
            },
            times};
}

Step type(const QString &text, int times = 1)
{
    return {[=](LineBuffer &b, Preedit &) { b.insert(text); }, times};
}

Step deleteBack(int characters)
{
    return {[=](LineBuffer &b, Preedit &) {
        b.setSelection(b.cursor(), -std::min(characters, b.cursor()));
        b.del();
    }};
}

Step compose(const QString &text)
{
    return {[=](LineBuffer &, Preedit &p) {
        p.text = text;
        p.cursor = int(text.size());
        ++p.revision;
    }};
}

struct ViewCase {
    std::string name;
    QString line;
    std::vector<Step> steps;
};

void PrintTo(const ViewCase &c, std::ostream *os)
{
    *os << c.name;
}

// Where the cursor shows and which positions lie under x, in the view and in
// the line edit's view of the whole line.
void expectShownAlike(const LineView &view, const WholeLine &whole, const LineBuffer &buffer)
{
    ASSERT_EQ(qRound(view.xOf(buffer.cursor())), whole.cursorX());
    for (const int x : {-4 * kWidth, -60, 0, 1, kWidth / 3, kWidth - 1, kWidth + 60, 4 * kWidth}) {
        view.layOutShown(kWidth);
        EXPECT_EQ(view.positionAt(x), std::clamp(whole.positionAt(x), 0, buffer.size()))
            << "at x = " << x;
    }
}

class Follows : public ::testing::TestWithParam<ViewCase> {};

TEST_P(Follows, AsTheLineEditShowsTheWholeLine)
{
    const ViewCase &c = GetParam();
    LineBuffer buffer(1 << 20);
    buffer.setText(c.line);
    Preedit preedit;
    LineView view(buffer, preedit);
    view.setFont(hintedFont());
    WholeLine whole(hintedFont());
    const int charactersInAView = kWidth / QFontMetrics(hintedFont()).averageCharWidth();
    auto follow = [&] {
        view.followCursor(kWidth);
        whole.follow(buffer, preedit, kWidth);
        // Only the part around what shows is laid out: a few views' worth.
        EXPECT_LT(view.end() - view.start(), kViewsLaidOut * charactersInAView);
        expectShownAlike(view, whole, buffer);
    };
    follow();
    for (size_t i = 0; i < c.steps.size() && !HasFatalFailure(); ++i) {
        for (int n = 0; n < c.steps[i].times && !HasFatalFailure(); ++n) {
            SCOPED_TRACE("step " + std::to_string(i) + ", time " + std::to_string(n));
            c.steps[i].act(buffer, preedit);
            follow();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineView, Follows,
    ::testing::Values(
        ViewCase{"AShortLineShowsWhole", "short words", {kEnd, moveBy(-3), type("er")}},
        ViewCase{"AtTheStart", words(30000), {moveBy(5, 12), moveTo(0)}},
        ViewCase{"TheEndComesToTheRightEdge", words(30000), {kEnd}},
        ViewCase{"BackToTheStartFromTheEnd", words(30000), {kEnd, moveTo(0)}},
        ViewCase{"StepsLeftPastTheLeftEdge", words(30000), {kEnd, moveBy(-9, 12)}},
        ViewCase{"StepsRightPastTheRightEdge", words(30000), {moveBy(7, 20)}},
        ViewCase{"JumpsAcrossTheLine", words(30000),
                 {moveTo(20000), moveTo(19990), moveTo(20040), moveTo(7000), moveTo(29000)}},
        ViewCase{"TypingAtTheEndForManyViews", words(30000),
                 {kEnd, type("w", 300), type(" typed", 40)}},
        ViewCase{"TypingInTheMiddle", words(30000), {moveTo(15000), type("inserted ", 30)}},
        ViewCase{"DeletingBackFromTheEndBringsTheLineRight", words(30000),
                 {kEnd, moveBy(-20), deleteBack(60), kEnd, deleteBack(5)}},
        ViewCase{"TheLineShrinksBelowTheView", words(3000),
                 {moveTo(40), deleteBack(40), kEnd, deleteBack(2900)}},
        ViewCase{"ComposingAtTheEnd", words(30000), {kEnd, compose("composed text"), compose("c")}},
        ViewCase{"ComposingInTheMiddle", words(30000), {moveTo(12000), compose("composed text")}}),
    ByCaseName{});

// A line laid out in one font and then shown in another: the view lays it
// out anew in the new font.
TEST(LineView, ANewFontLaysOutAnew)
{
    QFont larger = hintedFont();
    larger.setPointSize(larger.pointSize() * 2);
    for (const QString &line : {QString("short words"), words(30000)}) {
        SCOPED_TRACE(line.size());
        LineBuffer buffer(1 << 20);
        buffer.setText(line);
        buffer.moveCursor(buffer.size(), false);
        Preedit preedit;
        LineView view(buffer, preedit);
        view.setFont(hintedFont());
        view.followCursor(kWidth);
        view.setFont(larger);
        view.followCursor(kWidth);
        WholeLine whole(larger);
        whole.follow(buffer, preedit, kWidth);
        expectShownAlike(view, whole, buffer);
    }
}

} // namespace
} // namespace hitvane::test
