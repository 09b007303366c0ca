// A long line and the input method: the text being composed, what an
// input method event does to the line, and the answers to its queries.

#include "linefield/LongLine.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

#include <algorithm>

namespace hitvane {

namespace {

// Characters an input method gets on either side of the cursor.
constexpr int kSurrounding = 512;

} // namespace

// Ends any composing. The input method's commit may deliver an input method event that inserts the
// text and clears the preedit itself; only text still left afterwards is dropped here, with the
// revision bumped so the view lays it out anew.
void LineField::LongLine::commitPreedit()
{
    if (!composing())
        return;
    QGuiApplication::inputMethod()->commit();
    // The commit may already have emptied the preedit through inputMethod(), leaving nothing to
    // drop.
    if (!composing())
        return;
    m_preedit.text.clear();
    m_preedit.cursor = 0;
    m_preedit.formats.clear();
    ++m_preedit.revision;
}

void LineField::LongLine::inputMethod(QInputMethodEvent *e)
{
    if (m_field.isReadOnly()) {
        e->ignore();
        return;
    }
    act([&] {
        // A commit, a changed preedit or a replacement counts as input. Input first takes out the
        // selection, as typing does; a preedit that only moves its cursor keeps it.
        const bool input = !e->commitString().isEmpty() || e->preeditString() != m_preedit.text
                           || e->replacementLength() > 0;
        if (input)
            buffer.insert(QString()); // takes out the selection
        // Where the cursor ends when nothing is committed. For example, with the cursor at 10,
        // replacementStart -3, length 3 and commit "ab", after = 10 + 2 - 3 = 9, which is also
        // where inserting "ab" at 7 leaves it.
        int after = buffer.cursor();
        if (e->replacementStart() <= 0)
            after += int(e->commitString().size())
                     - std::min(-e->replacementStart(), e->replacementLength());
        // The replacement starts relative to the cursor and is clamped at the text's start.
        const int at = std::max(0, buffer.cursor() + e->replacementStart());
        if (e->replacementLength() > 0) {
            buffer.setSelection(at, e->replacementLength());
            buffer.insert(QString());
        } else if (at != buffer.cursor()) {
            buffer.moveCursor(at, false);
        }
        if (!e->commitString().isEmpty())
            buffer.insert(e->commitString());
        else
            buffer.moveCursor(std::clamp(after, 0, buffer.size()), false);
        // Selection attributes use absolute positions, clamped into the text: start 5 and length 4
        // in a 7-character text select 5..7.
        for (const QInputMethodEvent::Attribute &a : e->attributes())
            if (a.type == QInputMethodEvent::Selection)
                buffer.setSelection(std::clamp(a.start, 0, buffer.size()),
                                    std::clamp(a.start + a.length, 0, buffer.size())
                                        - std::clamp(a.start, 0, buffer.size()));
        // The preedit's cursor defaults to its end. A Cursor attribute moves it, and a zero length
        // hides the line's cursor.
        m_preedit.text = e->preeditString();
        m_preedit.cursor = int(m_preedit.text.size());
        m_hideCursor = false;
        m_preedit.formats.clear();
        for (const QInputMethodEvent::Attribute &a : e->attributes()) {
            if (a.type == QInputMethodEvent::Cursor) {
                m_preedit.cursor = a.start;
                m_hideCursor = !a.length;
            } else if (a.type == QInputMethodEvent::TextFormat) {
                const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
                // Formats that do not convert to a character format are skipped.
                if (f.isValid())
                    m_preedit.formats.append({a.start, a.length, f});
            }
        }
        // Bumped so the view lays out the new preedit.
        ++m_preedit.revision;
    });
    m_field.update();
}

// Positions are answered relative to a window of kSurrounding characters on each side of the
// cursor. With the cursor at 100 in a 2000-character text the window is 0..612, so
// ImCursorPosition is 100.
QVariant LineField::LongLine::query(Qt::InputMethodQuery property, const QVariant &argument) const
{
    // An input method gets the text around the cursor, not the whole line.
    const QString &text = buffer.text();
    int from = std::max(0, buffer.cursor() - kSurrounding);
    // Where the window would split a surrogate pair, it widens to take in the whole pair.
    if (from > 0 && text.at(from).isLowSurrogate())
        --from;
    int to = std::min(buffer.size(), buffer.cursor() + kSurrounding);
    if (to < buffer.size() && text.at(to).isLowSurrogate())
        ++to;
    switch (property) {
    case Qt::ImCursorRectangle:
        return cursorRect(buffer.cursor());
    case Qt::ImAnchorRectangle:
        return cursorRect(buffer.anchor());
    case Qt::ImFont:
        return m_field.font();
    case Qt::ImCursorPosition: {
        const QPointF point = argument.toPointF();
        // A point argument asks for the position under that point, clamped into the window.
        if (!point.isNull())
            return std::clamp(positionAt(qRound(point.x())), from, to) - from;
        return buffer.cursor() - from;
    }
    case Qt::ImSurroundingText:
        return text.mid(from, to - from);
    case Qt::ImCurrentSelection:
        return buffer.selectedText();
    case Qt::ImMaximumTextLength:
        return m_field.maxLength();
    case Qt::ImAnchorPosition:
        return std::clamp(buffer.anchor(), from, to) - from;
    case Qt::ImAbsolutePosition:
        // Unlike the other positions, this one counts from the line's start.
        return buffer.cursor();
    case Qt::ImTextBeforeCursor:
        return text.mid(from, buffer.cursor() - from);
    case Qt::ImTextAfterCursor:
        return text.mid(buffer.cursor(), to - buffer.cursor());
    default:
        // What does not depend on the text, as the line edit answers it.
        return m_field.QLineEdit::inputMethodQuery(property, argument);
    }
}

} // namespace hitvane
