// Where a long line shows in the field and how it is painted there, as the
// line edit places and paints its own text: the line's rectangle, the
// cursor's and a character's rectangles, the position under a point.

#include "linefield/LongLine.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace hitvane {

namespace {

// The line edit's own margins around its text inside the contents rectangle.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

} // namespace

bool LineField::LongLine::rightToLeft() const
{
    if (m_directionRevision != buffer.revision()) {
        m_directionRevision = buffer.revision();
        m_rightToLeft = QStringView(buffer.text()).isRightToLeft();
    }
    return m_rightToLeft;
}

QRect LineField::LongLine::contentsRect() const
{
    QStyleOptionFrame panel;
    m_field.initStyleOption(&panel);
    return m_field.style()
        ->subElementRect(QStyle::SE_LineEditContents, &panel, &m_field)
        .marginsRemoved(m_field.textMargins());
}

int LineField::LongLine::lineWidth() const
{
    return contentsRect().width() - 2 * kHorizontalMargin;
}

int LineField::LongLine::lineLeft() const
{
    return contentsRect().x() + kHorizontalMargin;
}

int LineField::LongLine::lineTop() const
{
    const QRect r = contentsRect();
    const QFontMetrics fm = m_field.fontMetrics();
    // As the line edit: the line's height is that of the font, or of the
    // text where it is taller (here the text that shows).
    const QString shown =
        buffer.text().mid(m_view.start(), m_view.end() - m_view.start()) + m_preedit.text;
    const int height = std::max(fm.boundingRect(shown).height(), fm.height());
    switch (m_field.alignment() & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom:
        return r.y() + r.height() - height - kVerticalMargin;
    case Qt::AlignTop:
        return r.y() + kVerticalMargin;
    default:
        return r.y() + (r.height() - height + 1) / 2;
    }
}

const LineView &LineField::LongLine::shown() const
{
    m_view.layOutShown(lineWidth());
    return m_view;
}

QRect LineField::LongLine::cursorRect(int pos) const
{
    const LineView &view = shown();
    if (pos < view.start() || pos > view.end())
        return {};
    QStyleOptionFrame panel;
    m_field.initStyleOption(&panel);
    const int cix = qRound(view.xOf(pos)) + lineLeft();
    const int width = m_field.style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel);
    const int height = qRound(view.layout().lineAt(0).height()) + 1;
    return QRect(cix - 5, lineTop(), width + 9, height);
}

QRect LineField::LongLine::characterRect(int pos) const
{
    const LineView &view = shown();
    if (pos < view.start() || pos >= view.end())
        return {};
    const QFontMetrics fm = m_field.fontMetrics();
    const int length = buffer.text().at(pos).isHighSurrogate() ? 2 : 1;
    const int x = qRound(view.xOf(pos)) + lineLeft();
    return QRect(x, lineTop(), fm.horizontalAdvance(buffer.text().mid(pos, length)), fm.height());
}

// The line edit's position for a point at x in the field.
int LineField::LongLine::positionAt(int x, QTextLine::CursorPosition edge) const
{
    return shown().positionAt(x - lineLeft(), edge);
}

// ---------------------------------------------------------------------------
// Painting, as the line edit paints

void LineField::LongLine::paint()
{
    QPainter p(&m_field);
    const QPalette pal = m_field.palette();
    QStyleOptionFrame panel;
    m_field.initStyleOption(&panel);
    QStyle *style = m_field.style();
    style->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, &m_field);
    const QRect r = contentsRect();
    p.setClipRect(r);

    m_view.followCursor(lineWidth());
    const int top = lineTop();
    const QTextLayout &layout = m_view.layout();
    const QFontMetrics fm = m_field.fontMetrics();
    const QPointF topLeft(lineLeft() - m_view.scroll(),
                          top - (qRound(layout.lineAt(0).ascent()) - fm.ascent()));

    p.setPen(pal.text().color());
    QList<QTextLayout::FormatRange> selections;
    if (buffer.hasSelection()) {
        const int start = std::clamp(buffer.selectionStart(), m_view.start(), m_view.end());
        const int end = std::clamp(buffer.selectionEnd(), m_view.start(), m_view.end());
        QTextLayout::FormatRange range;
        range.start = start - m_view.start();
        range.length = end - start;
        range.format.setBackground(pal.brush(QPalette::Highlight));
        range.format.setForeground(pal.brush(QPalette::HighlightedText));
        selections.append(range);
    }
    layout.draw(&p, topLeft, selections, r);
    if (m_cursorVisible && !m_field.isReadOnly() && m_blinkOn && !m_hideCursor) {
        const int cursor = buffer.cursor() - m_view.start() + m_preedit.cursor;
        layout.drawCursor(&p, topLeft, cursor,
                          style->pixelMetric(QStyle::PM_TextCursorWidth, &panel));
    }
}

} // namespace hitvane
