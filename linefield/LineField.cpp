/*
 * Shows short lines with the line edit's own text and, once a line grows past m_longLine, hands
 * the whole line to a LongLine whose LineBuffer holds it, leaving the line edit's text empty.
 * While the line edit holds the text, noteShortText() and noteShortSelection() keep the last text
 * and selection from before each change. takeOverGrownLine() uses them to give the buffer an undo
 * step for the change that crossed the limit. Cursor, selection, replacement, character
 * rectangles, input method queries and events all go to whichever side holds the text.
 */
#include "linefield/LineField.h"

#include "linefield/LineFieldAccessible.h"
#include "linefield/LongLine.h"

#include <QTimer>

namespace hitvane {

LineField::LineField(QWidget *parent) : QLineEdit(parent)
{
    installLineFieldAccessibility();
    // Because textChanged comes first, noteShortText() still finds in m_shortSelection the
    // selection from before the change.
    connect(this, &QLineEdit::textChanged, this, &LineField::noteShortText);
    // The line edit tells of a text change before it tells of the cursor
    // and the selection the change moved.
    connect(this, &QLineEdit::cursorPositionChanged, this, &LineField::noteShortSelection);
    connect(this, &QLineEdit::selectionChanged, this, &LineField::noteShortSelection);
}

void LineField::noteShortSelection()
{
    // While a long line is held, the line edit's own cursor moves in an empty text and is not the
    // line's.
    if (m_long)
        return;
    const int cursor = cursorPosition();
    m_shortSelection = hasSelectedText() ? Selection{cursor, selectionStart(), selectionEnd()}
                                         : Selection{cursor, cursor, cursor};
}

LineField::~LineField() = default;

void LineField::setBaseText(const QString &text)
{
    // The flag keeps noteShortText() from counting this as an edit, so no takeover is scheduled
    // and no earlier text is kept.
    m_settingBase = true;
    QLineEdit::setText(text);
    m_settingBase = false;
    m_shortText = m_shortBefore = text;
    noteShortSelection();
}

void LineField::setWholeText(const QString &text)
{
    // Cut to the limit first, so the short-or-long choice is made on what will really be held.
    const QString kept = text.size() > maxLength() ? text.left(maxLength()) : text;
    if (kept.size() <= m_longLine) {
        if (m_long) {
            const QString old = m_long->buffer.text();
            m_long.reset();
            // The long text is gone by now, so screen readers are told of its removal before the
            // short text goes in.
            tellScreenReaders(QAccessibleTextRemoveEvent(this, 0, old));
        }
        setBaseText(kept);
        setCursorPosition(0);
        update();
        return;
    }
    const QString old = wholeText();
    const bool taking = !m_long;
    if (taking) {
        m_long = std::make_unique<LongLine>(*this);
        // The line edit's text must be empty whenever a long line is held; the whole text is in
        // the buffer.
        setBaseText(QString()); // tells screen readers the short text went
    }
    m_long->reset(kept);
    // An insert when nothing was there before, an update when a long or short text is replaced.
    if (taking || old.isEmpty())
        tellScreenReaders(QAccessibleTextInsertEvent(this, 0, kept));
    else
        tellScreenReaders(QAccessibleTextUpdateEvent(this, 0, old, kept));
    if (hasFocus())
        m_long->shownWithFocus();
}

QString LineField::wholeText() const
{
    return m_long ? m_long->buffer.text() : QLineEdit::text();
}

void LineField::noteShortText(const QString &text)
{
    if (m_settingBase || m_long)
        return;
    // Keeps the text from before this change with the selection from before it; both come from the
    // handlers' call order.
    m_shortBefore = std::exchange(m_shortText, text);
    m_selectionBefore = m_shortSelection;
    if (text.size() > m_longLine && !m_growing) {
        m_growing = true;
        // Taken over once the line edit has finished the change.
        QTimer::singleShot(0, this, [this] { takeOverGrownLine(); });
    }
}

void LineField::takeOverGrownLine(bool typed)
{
    if (!m_growing)
        return;
    m_growing = false;
    // The line may have shrunk back, or been taken over already by setWholeText(), before this
    // runs.
    if (m_long || QLineEdit::text().size() <= m_longLine)
        return;
    const QString text = QLineEdit::text();
    const int cursor = cursorPosition();
    const int selStart = selectionStart();
    const int selLength = int(selectedText().size());
    const QString before = m_shortBefore;
    const Selection was = m_selectionBefore;
    m_long = std::make_unique<LongLine>(*this);
    m_long->reset(text);
    // Undo takes the buffer back to the text and selection from before the change that crossed the
    // limit.
    m_long->buffer.rememberEarlierText(before, was.cursor, was.start, was.end, typed);
    if (selLength > 0) {
        // A cursor at the selection's start means a backwards selection, so the negative length
        // puts the buffer's cursor there too.
        if (cursor == selStart)
            m_long->buffer.setSelection(selStart + selLength, -selLength);
        else
            m_long->buffer.setSelection(selStart, selLength);
    } else {
        m_long->buffer.setSelection(cursor, 0);
    }
    // Empties the buffer's change list, so the next takeChanges() gives only edits made after the
    // takeover.
    m_long->buffer.takeChanges();
    setBaseText(QString());
    tellScreenReaders(QAccessibleTextInsertEvent(this, 0, text));
    if (hasFocus())
        m_long->shownWithFocus();
}

int LineField::lineCursor() const
{
    return m_long ? m_long->buffer.cursor() : cursorPosition();
}

int LineField::lineSelectionStart() const
{
    if (m_long)
        return m_long->buffer.selectionStart();
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

int LineField::lineSelectionEnd() const
{
    if (m_long)
        return m_long->buffer.selectionEnd();
    return hasSelectedText() ? selectionEnd() : cursorPosition();
}

void LineField::setLineSelection(int start, int end)
{
    if (m_long)
        m_long->act([&] { m_long->buffer.setSelection(start, end - start); });
    else if (start == end)
        setCursorPosition(start);
    else
        setSelection(start, end - start);
}

void LineField::replaceLineText(int start, int end, const QString &text)
{
    if (m_long) {
        m_long->act([&] { m_long->buffer.replace(start, end, text); });
        return;
    }
    // setText() may schedule a takeover; calling it here makes it happen now, as a closed step,
    // before the caller reads positions back.
    setText(QLineEdit::text().replace(start, end - start, text));
    takeOverGrownLine();
}

QRect LineField::lineCharacterRect(int pos) const
{
    if (m_long)
        return m_long->characterRect(pos);
    // Measured from the cursor, which the line edit's cursor rectangle holds
    // five pixels from its left.
    const QString text = QLineEdit::text();
    if (pos < 0 || pos >= text.size())
        return {};
    const QFontMetrics fm = fontMetrics();
    // Example: cursor rectangle left 15, text up to the cursor 24 px wide, text up to pos 40 px: x
    // = 15 + 5 - 24 + 40 = 36.
    const int x = cursorRect().left() + 5 - fm.horizontalAdvance(text.left(cursorPosition()))
                  + fm.horizontalAdvance(text.left(pos));
    return QRect(x, cursorRect().top(), fm.horizontalAdvance(text.mid(pos, 1)), fm.height());
}

int LineField::linePositionAt(const QPoint &point) const
{
    // The line edit's cursorPositionAt() changes nothing, though not const.
    return m_long ? m_long->positionAt(point.x())
                  : const_cast<LineField *>(this)->cursorPositionAt(point);
}

QVariant LineField::inputMethodQuery(Qt::InputMethodQuery property) const
{
    return inputMethodQuery(property, QVariant());
}

QVariant LineField::inputMethodQuery(Qt::InputMethodQuery property, QVariant argument) const
{
    return m_long ? m_long->query(property, argument)
                  : QLineEdit::inputMethodQuery(property, argument);
}

// A long line takes the events that act on the text; the line edit (its
// text empty) takes the rest. A short line that an event grew past the length
// is taken over once the line edit is done with it.
bool LineField::event(QEvent *e)
{
    if (m_long)
        return m_long->event(e);
    // The line edit handles the event first; the takeover afterwards sees the finished text. Input
    // method and drop text goes on as typing, so what comes after joins its undo step.
    const bool done = QLineEdit::event(e);
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonRelease:
        takeOverGrownLine();
        break;
    case QEvent::InputMethod:
    case QEvent::Drop:
        takeOverGrownLine(true);
        break;
    default:
        break;
    }
    return done;
}

} // namespace hitvane
