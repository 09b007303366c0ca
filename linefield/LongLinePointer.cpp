// A long line under the mouse: clicks, double and triple clicks, selecting
// by dragging, the input method's share of clicks on what it composes, and
// dragging text out of the field and dropping text into it.

#include "linefield/LongLine.h"

#include <QApplication>
#include <QDrag>
#include <QInputMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace hitvane {

// Mouse events over the composed text belong to the input method. The position under the pointer
// is measured from the cursor, where the preedit sits, so with the cursor at 20 and preedit "abc"
// a click at 22 gives offset 2. Only a release is passed on, as a click at that offset.
bool LineField::LongLine::sendToInputMethod(QMouseEvent *e)
{
    if (!composing())
        return false;
    const int offset = positionAt(qRound(e->position().x())) - buffer.cursor();
    if (offset < 0 || offset > m_preedit.text.size())
        return false;
    if (e->type() == QEvent::MouseButtonRelease)
        QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, offset);
    return true;
}

bool LineField::LongLine::inSelection(int x) const
{
    if (!buffer.hasSelection())
        return false;
    // CursorOnCharacter takes the character under x, so the selection's last character counts and
    // the spot just past its end does not.
    const int pos = positionAt(x, QTextLine::CursorOnCharacter);
    return pos >= buffer.selectionStart() && pos < buffer.selectionEnd();
}

void LineField::LongLine::mousePress(QMouseEvent *e)
{
    m_pressPos = e->position().toPoint();
    // A right press leaves the cursor where it is for the context menu.
    if (sendToInputMethod(e) || e->button() == Qt::RightButton)
        return;
    // A press near a double click and within the double click interval is a triple click, which
    // selects the whole line.
    if (m_tripleClickTimer.isActive()
        && (m_pressPos - m_tripleClickPos).manhattanLength() < QApplication::startDragDistance()) {
        act([&] { selectAll(); });
        return;
    }
    const bool mark = e->modifiers() & Qt::ShiftModifier;
    const int pos = positionAt(m_pressPos.x());
    // A press on the selection only arms the drag timer. The cursor stays until the release clears
    // the selection or the pointer moves far enough to start a drag.
    if (!mark && m_field.dragEnabled() && e->button() == Qt::LeftButton
        && inSelection(m_pressPos.x())) {
        if (!m_dragTimer.isActive())
            m_dragTimer.start(QApplication::startDragTime(), &m_field);
        return;
    }
    act([&] { move(pos, mark); });
}

void LineField::LongLine::mouseMove(QMouseEvent *e)
{
    const QPoint at = e->position().toPoint();
    if (e->buttons() & Qt::LeftButton) {
        if (m_dragTimer.isActive()) {
            if ((m_pressPos - at).manhattanLength() > QApplication::startDragDistance())
                startDrag();
        } else {
            // Dragging well below or above the field selects to the end or
            // the start of the line.
            const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
            // Follows the field's layout direction, not the text's.
            const bool toEnd = m_field.layoutDirection() != Qt::RightToLeft;
            act([&] {
                if (threshold > 0 && at.y() > m_pressPos.y() + threshold) {
                    move(toEnd ? buffer.size() : 0, true);
                } else if (threshold > 0 && at.y() + threshold < m_pressPos.y()) {
                    move(toEnd ? 0 : buffer.size(), true);
                } else if (composing()) {
                    const int start = positionAt(m_pressPos.x());
                    const int now = positionAt(at.x());
                    if (start != now)
                        select(start, now - start);
                } else {
                    move(positionAt(at.x()), true);
                }
            });
        }
    }
    sendToInputMethod(e);
}

void LineField::LongLine::mouseRelease(QMouseEvent *e)
{
    if (sendToInputMethod(e))
        return;
    // A press on the selection that never became a drag ends as a plain click that clears the
    // selection.
    if (e->button() == Qt::LeftButton && m_dragTimer.isActive()) {
        m_dragTimer.stop();
        act([&] { buffer.deselect(); });
        return;
    }
    // Where the platform has a selection clipboard, a left release copies to it and a middle
    // release pastes from it at the cursor.
    if (QGuiApplication::clipboard()->supportsSelection()) {
        if (e->button() == Qt::LeftButton) {
            copy(QClipboard::Selection);
        } else if (!m_field.isReadOnly() && e->button() == Qt::MiddleButton) {
            act([&] {
                buffer.deselect();
                paste(QClipboard::Selection);
            });
        }
    }
}

void LineField::LongLine::mouseDoubleClick(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        sendToInputMethod(e);
        return;
    }
    int pos = positionAt(qRound(e->position().x()));
    act([&] {
        // Committing can change the text's length, so the clicked position is mapped afresh. With
        // the preedit "abc" at 10 and a click at 12, a commit that grows the text by 3 keeps 12; a
        // commit that grows it by nothing gives -1, so no word is selected.
        if (composing()) {
            // A double click ends the composing; a word that went with it
            // is not selected.
            const int preeditAt = buffer.cursor();
            const int inPreedit = pos - preeditAt;
            const int preeditLength = int(m_preedit.text.size());
            const int before = buffer.size();
            commitPreedit();
            const int grown = buffer.size() - before;
            if (inPreedit >= 0 && inPreedit <= preeditLength)
                pos = grown == 0 ? -1 : std::clamp(pos, preeditAt, preeditAt + grown);
            else if (pos > preeditAt)
                pos += grown - preeditLength;
        }
        if (pos >= 0)
            buffer.selectWordAt(pos);
    });
    // Opens the window in which a further press counts as a triple click.
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), &m_field);
    m_tripleClickPos = e->position().toPoint();
}

// As the line edit, a drag copies the selected text.
void LineField::LongLine::startDrag()
{
    m_dragTimer.stop();
    auto *data = new QMimeData;
    data->setText(buffer.selectedText());
    auto *drag = new QDrag(&m_field);
    drag->setMimeData(data);
    // exec runs until the drag ends and offers only a copy, so the selected text stays in place.
    drag->exec(Qt::CopyAction);
}

void LineField::LongLine::dragMove(QDragMoveEvent *e)
{
    // Only plain text is taken, and never into a read-only field. The cursor then follows the
    // pointer and shows even without focus.
    if (m_field.isReadOnly() || !e->mimeData()->hasFormat(QStringLiteral("text/plain")))
        return;
    e->acceptProposedAction();
    act([&] { move(positionAt(qRound(e->position().x())), false); });
    m_cursorVisible = true;
    m_field.update();
}

void LineField::LongLine::dragLeave()
{
    // Hides the cursor that was shown for the drag.
    if (m_cursorVisible) {
        m_cursorVisible = false;
        m_field.update();
    }
}

void LineField::LongLine::drop(QDropEvent *e)
{
    const QString text = e->mimeData()->text();
    if (text.isNull() || m_field.isReadOnly()) {
        e->ignore();
        m_field.update();
        return;
    }
    const bool fromHere = e->source() == &m_field;
    act([&] {
        // A copy from this field clears the selection first, so the insert does not replace the
        // dragged text.
        if (fromHere && e->dropAction() == Qt::CopyAction)
            buffer.deselect();
        const int at = positionAt(qRound(e->position().x()));
        const int oldStart = buffer.hasSelection() ? buffer.selectionStart() : -1;
        const int oldEnd = buffer.hasSelection() ? buffer.selectionEnd() : -1;
        move(at, false);
        e->acceptProposedAction();
        buffer.insert(text);
        const int length = int(text.size());
        if (!fromHere)
            return;
        // With a move from this field, a drop past the old selection selects the length characters
        // that end at the drop point: old 2..5, drop point 8 and length 3 select 5..8.
        if (e->dropAction() == Qt::MoveAction && at > oldStart && at <= oldEnd)
            select(oldStart, length);
        else if (e->dropAction() == Qt::MoveAction && at > oldEnd)
            select(at - length, length);
        else
            select(at, length);
    });
    // Hides the cursor shown while dragging over the field.
    m_cursorVisible = false;
}

} // namespace hitvane
