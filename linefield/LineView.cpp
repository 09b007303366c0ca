#include "linefield/LineView.h"

#include <QFontMetrics>

#include <algorithm>
#include <climits>

namespace hitvane {

namespace {

// Up to this length a line may be narrow enough to show whole, which is
// checked by laying all of it out.
constexpr int kFitCheck = 1024;

} // namespace

void LineView::setFont(const QFont &font)
{
    if (m_averageWidth > 0 && font == m_font)
        return;
    m_font = font;
    m_averageWidth = std::max(1, QFontMetrics(font).averageCharWidth());
    m_laidOut = {};
}

// Lays out [from, to) of the line as the line edit lays out its text, with
// the input method's text at the cursor when the cursor is in that part.
void LineView::layOut(int from, int to) const
{
    const bool withPreedit = composing() && from <= m_buffer.cursor() && m_buffer.cursor() <= to;
    const LaidOut wanted{.from = from,
                         .to = to,
                         .revision = m_buffer.revision(),
                         .preeditRevision = withPreedit ? m_preedit.revision + 1 : 0};
    if (m_laidOut == wanted)
        return;
    m_laidOut = wanted;
    m_layout.setText(shownText(QStringView(m_buffer.text()).mid(from, to - from)));
    m_layout.setFont(m_font);
    QTextOption option = m_layout.textOption();
    // Always left to right: a part of a right-to-left paragraph would be
    // placed by the paragraph's whole, which is never laid out here.
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    if (withPreedit) {
        const int at = m_buffer.cursor() - from;
        m_layout.setPreeditArea(at, m_preedit.text);
        QList<QTextLayout::FormatRange> formats = m_preedit.formats;
        for (QTextLayout::FormatRange &f : formats)
            f.start += at;
        m_layout.setFormats(formats);
    } else {
        m_layout.setPreeditArea(-1, QString());
        m_layout.clearFormats();
    }
    m_layout.beginLayout();
    m_layout.createLine();
    m_layout.endLayout();
}

// Where position pos lies in the layout, whose x is 0 where its part starts.
qreal LineView::layoutX(int pos) const
{
    int at = pos - m_laidOut.from;
    if (m_laidOut.holdsPreedit() && pos >= m_buffer.cursor())
        at += pos == m_buffer.cursor() ? m_preedit.cursor : int(m_preedit.text.size());
    return m_layout.lineAt(0).cursorToX(at);
}

int LineView::textPosition(int layoutPos) const
{
    const int cursorAt = m_buffer.cursor() - m_laidOut.from;
    if (m_laidOut.holdsPreedit() && layoutPos > cursorAt)
        layoutPos = std::max(cursorAt, layoutPos - int(m_preedit.text.size()));
    return m_laidOut.from + layoutPos;
}

// About how many characters fill `width` pixels, with room to spare.
int LineView::charactersFilling(qreal width) const
{
    return int(width / m_averageWidth) * 2 + 32;
}

// Lays out the line from `from` on until it is `width` pixels wide or ends;
// returns where the layout ends.
int LineView::layOutWidth(int from, qreal width) const
{
    const int len = m_buffer.size();
    int to = std::min(len, from + charactersFilling(width));
    for (;;) {
        if (to < len && m_buffer.text().at(to).isLowSurrogate())
            ++to;
        layOut(from, to);
        if (to == len || m_layout.lineAt(0).naturalTextWidth() >= width)
            return to;
        to = std::min(len, from + 2 * (to - from));
    }
}

// The line edit's rules, here on the part of the line around the view: a
// cursor that leaves the view on the right brings it to the right edge, one
// that leaves it on the left to the left edge, and when the end of the line
// comes inside the right edge the line moves right up to it.
void LineView::followCursor(int width)
{
    const int len = m_buffer.size();
    const int cursor = m_buffer.cursor();
    m_start = std::min(m_start, len);
    if (len <= kFitCheck) {
        layOut(0, len);
        if (qRound(m_layout.lineAt(0).naturalTextWidth()) + 1 <= width) {
            m_start = 0;
            m_scroll = 0;
            m_end = len;
            return;
        }
    }
    if (cursor < m_start) {
        m_start = cursor;
        m_scroll = 0;
    } else {
        const int to = layOutWidth(m_start, m_scroll + width);
        if (cursor > to) {
            anchorRight(cursor, width);
        } else {
            const int cix = qRound(layoutX(cursor));
            const int widthUsed =
                to == len ? qRound(m_layout.lineAt(0).naturalTextWidth()) + 1 : INT_MAX;
            if (cix - m_scroll >= width) {
                m_scroll = cix - width + 1;
            } else if (cix - m_scroll < 0 && m_scroll < widthUsed) {
                m_scroll = cix;
            } else if (widthUsed - m_scroll < width) {
                // The line edit keeps a pixel after the line's end.
                if (widthUsed - width + 1 >= 0 || m_start == 0)
                    m_scroll = std::max(0, widthUsed - width + 1);
                else
                    anchorRight(len, width - 1);
            } else {
                m_scroll = std::max<qreal>(0, m_scroll);
            }
        }
        trimLeft(width);
    }
    m_end = layOutWidth(m_start, m_scroll + width + 1);
}

void LineView::layOutShown(int width) const
{
    m_start = std::min(m_start, m_buffer.size());
    m_end = layOutWidth(m_start, m_scroll + width + 1);
}

// Puts position pos at the right edge.
void LineView::anchorRight(int pos, int width)
{
    for (int span = charactersFilling(width);; span *= 2) {
        int from = std::max(0, pos - span);
        if (from > 0 && m_buffer.text().at(from).isLowSurrogate())
            --from;
        layOut(from, pos);
        const int x = qRound(layoutX(pos));
        if (x >= width - 1 || from == 0) {
            m_start = from;
            m_scroll = std::max(0, x - width + 1);
            return;
        }
    }
}

// Keeps the part laid out small while the view moves right, typing at the
// end: the view then starts about a view's width before what shows.
void LineView::trimLeft(int width)
{
    if (m_scroll <= 4 * width || composing())
        return;
    layOut(m_start, layOutWidth(m_start, m_scroll));
    const QTextLine line = m_layout.lineAt(0);
    const qreal keep = m_scroll - width;
    int at = line.xToCursor(keep, QTextLine::CursorBetweenCharacters);
    while (at > 0 && line.cursorToX(at) > keep)
        at = m_layout.previousCursorPosition(at);
    if (at <= 0)
        return;
    m_scroll -= line.cursorToX(at);
    m_start += at;
}

int LineView::positionAt(qreal x, QTextLine::CursorPosition edge) const
{
    const int len = m_buffer.size();
    qreal at = x + m_scroll;
    int from = m_start;
    int to = m_end;
    while (at < 0 && from > 0) {
        int further = std::max(0, from - charactersFilling(-at));
        if (further > 0 && m_buffer.text().at(further).isLowSurrogate())
            --further;
        layOut(further, to);
        at += layoutX(from);
        from = further;
    }
    layOut(from, to);
    while (at > m_layout.lineAt(0).naturalTextWidth() && to < len) {
        to = std::min(len, to + charactersFilling(at - m_layout.lineAt(0).naturalTextWidth()));
        if (to < len && m_buffer.text().at(to).isLowSurrogate())
            ++to;
        layOut(from, to);
    }
    return std::clamp(textPosition(m_layout.lineAt(0).xToCursor(at, edge)), 0, len);
}

} // namespace hitvane
