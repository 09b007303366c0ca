// A long line's life in the field: making and resetting it, handing the
// field's events to the parts that act on them, telling screen readers and
// input methods what an action changed, and the cursor's blinking with the
// focus. The keys, the input method, the mouse, the menu and the drawing
// each have a file of their own (LongLine*.cpp).

#include "linefield/LongLine.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTimer>

namespace hitvane {

LineField::LongLine::LongLine(LineField &field)
    : buffer(field.maxLength()), m_field(field), m_view(buffer, m_preedit)
{
    m_view.setFont(field.font());
}

void LineField::LongLine::reset(const QString &text)
{
    m_preedit = Preedit{.revision = m_preedit.revision + 1};
    buffer.setMaxLength(m_field.maxLength());
    buffer.setText(text, 0);
    m_view.showStart();
    m_field.update();
}

// ---------------------------------------------------------------------------
// The events

bool LineField::LongLine::event(QEvent *e)
{
    // Qt hands a disabled widget's keys, clicks and menus to none of its
    // handlers; the line edit then ignores them.
    const bool enabled = m_field.isEnabled();
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        // Tab and Backtab go to the line edit, whose event() moves the focus
        // with them; neither way of keeping a line types them.
        if (!enabled || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
            break;
        key(k);
        return true;
    }
    case QEvent::KeyRelease:
        restartBlinking();
        break;
    case QEvent::InputMethod:
        inputMethod(static_cast<QInputMethodEvent *>(e));
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        if (!enabled)
            break;
        auto *m = static_cast<QMouseEvent *>(e);
        if (e->type() == QEvent::MouseButtonPress)
            mousePress(m);
        else if (e->type() == QEvent::MouseMove)
            mouseMove(m);
        else if (e->type() == QEvent::MouseButtonRelease)
            mouseRelease(m);
        else
            mouseDoubleClick(m);
        return true;
    }
    case QEvent::FocusIn: {
        // The line edit follows the focus too, so that it is ready whenever
        // a short line comes back. (What it does may have given the field a
        // short line: this long line is then gone.)
        LineField &field = m_field;
        const bool done = field.QLineEdit::event(e);
        if (field.m_long)
            field.m_long->focusIn(static_cast<QFocusEvent *>(e));
        return done;
    }
    case QEvent::FocusOut:
        focusOut(static_cast<QFocusEvent *>(e));
        break;
    case QEvent::Paint:
        paint();
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        dragMove(static_cast<QDragMoveEvent *>(e));
        return true;
    case QEvent::DragLeave:
        dragLeave();
        return true;
    case QEvent::Drop:
        drop(static_cast<QDropEvent *>(e));
        return true;
    case QEvent::ContextMenu:
        if (composing())
            return true;
        if (!enabled || m_field.contextMenuPolicy() != Qt::DefaultContextMenu)
            break;
        contextMenu(static_cast<QContextMenuEvent *>(e));
        return true;
    case QEvent::Timer:
        if (timer(static_cast<QTimerEvent *>(e)))
            return true;
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange: {
        LineField &field = m_field;
        const bool done = field.QLineEdit::event(e);
        if (field.m_long)
            field.m_long->layoutChanged();
        return done;
    }
    case QEvent::WindowActivate: {
        LineField *field = &m_field;
        QTimer::singleShot(0, field, [field] {
            if (field->m_long)
                field->m_long->windowActivated();
        });
        break;
    }
    case QEvent::Show:
        if (m_field.hasFocus())
            shownWithFocus();
        break;
    default:
        break;
    }
    return m_field.QLineEdit::event(e);
}

void LineField::LongLine::layoutChanged()
{
    m_view.setFont(m_field.font());
    m_view.forgetLayout();
    m_field.update();
}

// ---------------------------------------------------------------------------
// Telling what changed

LineField::LongLine::Marks LineField::LongLine::marks() const
{
    const bool selected = buffer.hasSelection();
    return {buffer.cursor(), selected ? buffer.selectionStart() : -1,
            selected ? buffer.selectionEnd() : -1};
}

void LineField::LongLine::announceChanges(const Marks &before)
{
    const std::vector<LineBuffer::Change> changes = buffer.takeChanges();
    for (const LineBuffer::Change &c : changes) {
        if (!c.removed.isEmpty())
            tellScreenReaders(QAccessibleTextRemoveEvent(&m_field, c.pos, c.removed));
        if (!c.inserted.isEmpty())
            tellScreenReaders(QAccessibleTextInsertEvent(&m_field, c.pos, c.inserted));
    }
    const Marks now = marks();
    const bool selectionMoved = now.selStart != before.selStart || now.selEnd != before.selEnd;
    const bool cursorMoved = now.cursor != before.cursor;
    if (selectionMoved) {
        showCursorForSelection();
        QAccessibleTextSelectionEvent event(&m_field, now.selStart, now.selEnd);
        event.setCursorPosition(now.cursor);
        tellScreenReaders(std::move(event));
    }
    if (cursorMoved && !buffer.hasSelection())
        tellScreenReaders(QAccessibleTextCursorEvent(&m_field, now.cursor));
    if (!changes.empty() || selectionMoved || cursorMoved) {
        m_field.update();
        m_field.updateMicroFocus();
    }
}

void LineField::LongLine::setCursorVisible(bool visible)
{
    if (m_cursorVisible == visible)
        return;
    m_cursorVisible = visible;
    m_field.update(cursorRect(buffer.cursor()));
}

// With a selection the cursor shows only where the style blinks it over
// selected text.
void LineField::LongLine::showCursorForSelection()
{
    if (composing())
        return;
    QStyleOptionFrame opt;
    m_field.initStyleOption(&opt);
    const bool overSelection =
        m_field.style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &opt, &m_field);
    setCursorVisible(buffer.hasSelection() ? overSelection : m_field.hasFocus());
}

void LineField::LongLine::restartBlinking()
{
    m_blinkTimer.stop();
    if (m_blinkEnabled && !m_field.isReadOnly()) {
        const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        if (flashTime >= 2)
            m_blinkTimer.start(flashTime / 2, &m_field);
    }
    m_blinkOn = true;
    m_field.update(cursorRect(buffer.cursor()));
}

bool LineField::LongLine::timer(QTimerEvent *e)
{
    if (e->timerId() == m_blinkTimer.timerId()) {
        m_blinkOn = !m_blinkOn;
        m_field.update(cursorRect(buffer.cursor()));
    } else if (e->timerId() == m_dragTimer.timerId()) {
        startDrag();
    } else if (e->timerId() == m_tripleClickTimer.timerId()) {
        m_tripleClickTimer.stop();
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Focus

void LineField::LongLine::focusIn(QFocusEvent *e)
{
    const Qt::FocusReason reason = e->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
         || reason == Qt::ShortcutFocusReason)
        && !buffer.hasSelection())
        act([&] { selectAll(); });
    shownWithFocus();
    m_field.update();
}

void LineField::LongLine::shownWithFocus()
{
    m_blinkEnabled = true;
    restartBlinking();
    QStyleOptionFrame opt;
    m_field.initStyleOption(&opt);
    if ((!buffer.hasSelection() && !composing())
        || m_field.style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &opt, &m_field))
        setCursorVisible(true);
}

void LineField::LongLine::focusOut(QFocusEvent *e)
{
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        act([&] { buffer.deselect(); });
    setCursorVisible(false);
    m_blinkEnabled = false;
    restartBlinking();
}

void LineField::LongLine::windowActivated()
{
    if (!m_field.hasFocus() && buffer.hasSelection())
        act([&] { buffer.deselect(); });
}

} // namespace hitvane
