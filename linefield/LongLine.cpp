#include "linefield/LongLine.h"

#include <QApplication>
#include <QDrag>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>

namespace hitvane {

namespace {

// The line edit's own margins around its text inside the contents rectangle.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
// Characters an input method gets on either side of the cursor.
constexpr int kSurrounding = 512;

// The line edit's test for a key that types its text.
bool typesText(const QKeyEvent *e)
{
    const QString text = e->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    if (e->modifiers() == Qt::ControlModifier
        || e->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// Windows' key bindings differ from the others' in what the arrow keys do to
// a selection; Qt shows which ones apply by binding no key to "delete to the
// end of the line" there.
bool windowsKeys()
{
    return QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty();
}

// The shortcut a context menu entry shows, as the line edit shows it.
QString menuShortcut(QKeySequence::StandardKey key)
{
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
        || !QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return {};
    return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

} // namespace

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
// The clipboard and the input method

void LineField::LongLine::copy(QClipboard::Mode mode) const
{
    const QString text = buffer.selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text, mode);
}

void LineField::LongLine::paste(QClipboard::Mode mode)
{
    buffer.paste(QGuiApplication::clipboard()->text(mode));
}

void LineField::LongLine::commitPreedit()
{
    if (!composing())
        return;
    QGuiApplication::inputMethod()->commit();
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
        const bool input = !e->commitString().isEmpty() || e->preeditString() != m_preedit.text
                           || e->replacementLength() > 0;
        if (input)
            buffer.insert(QString()); // takes out the selection
        int after = buffer.cursor();
        if (e->replacementStart() <= 0)
            after += int(e->commitString().size())
                     - std::min(-e->replacementStart(), e->replacementLength());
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
        for (const QInputMethodEvent::Attribute &a : e->attributes())
            if (a.type == QInputMethodEvent::Selection)
                buffer.setSelection(std::clamp(a.start, 0, buffer.size()),
                                    std::clamp(a.start + a.length, 0, buffer.size())
                                        - std::clamp(a.start, 0, buffer.size()));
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
                if (f.isValid())
                    m_preedit.formats.append({a.start, a.length, f});
            }
        }
        ++m_preedit.revision;
    });
    m_field.update();
}

QVariant LineField::LongLine::query(Qt::InputMethodQuery property, const QVariant &argument) const
{
    // An input method gets the text around the cursor, not the whole line.
    const QString &text = buffer.text();
    int from = std::max(0, buffer.cursor() - kSurrounding);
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

// ---------------------------------------------------------------------------
// Keys

void LineField::LongLine::stepCharacter(bool ahead, bool mark)
{
    const int at = buffer.cursor();
    move(ahead ? buffer.nextCharacter(at) : buffer.previousCharacter(at), mark);
}

// Outside Windows an arrow key that would leave a selection goes to that end
// of it.
void LineField::LongLine::arrow(bool next)
{
    if (buffer.hasSelection() && !windowsKeys())
        move(next ? buffer.selectionEnd() : buffer.selectionStart(), false);
    else
        stepCharacter(ahead(next), false);
}

void LineField::LongLine::stepWord(bool ahead, bool mark)
{
    const int at = buffer.cursor();
    move(ahead ? buffer.nextWord(at) : buffer.previousWord(at), mark);
}

void LineField::LongLine::deleteWord(bool ahead)
{
    if (!buffer.hasSelection())
        stepWord(ahead, true);
    if (buffer.hasSelection())
        buffer.del();
}

void LineField::LongLine::cut()
{
    if (buffer.hasSelection()) {
        copy(QClipboard::Clipboard);
        buffer.del();
    }
}

void LineField::LongLine::selectAll()
{
    commitPreedit();
    buffer.selectAll();
}

// In the order the line edit tries them: a key may match more than one.
const LineField::LongLine::KeyAction LineField::LongLine::kStandardKeys[] = {
    {QKeySequence::Undo, true, [](LongLine &l, KeyEvent) { l.buffer.undo(); }},
    {QKeySequence::Redo, true, [](LongLine &l, KeyEvent) { l.buffer.redo(); }},
    {QKeySequence::SelectAll, false, [](LongLine &l, KeyEvent) { l.selectAll(); }},
    {QKeySequence::Copy, false, [](LongLine &l, KeyEvent) { l.copy(QClipboard::Clipboard); }},
    // Shift+Ctrl+Insert pastes the X selection, outside Windows.
    {QKeySequence::Paste, true,
     [](LongLine &l, KeyEvent e) {
         const bool selection = e && !windowsKeys() && e->modifiers() == (Qt::CTRL | Qt::SHIFT)
                                && e->key() == Qt::Key_Insert;
         l.paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
     }},
    {QKeySequence::Cut, true, [](LongLine &l, KeyEvent) { l.cut(); }},
    {QKeySequence::DeleteEndOfLine, true,
     [](LongLine &l, KeyEvent) {
         l.select(l.buffer.cursor(), l.buffer.size() - l.buffer.cursor());
         l.cut();
     }},
    {QKeySequence::MoveToStartOfLine, false, [](LongLine &l, KeyEvent) { l.move(0, false); }},
    {QKeySequence::MoveToStartOfBlock, false, [](LongLine &l, KeyEvent) { l.move(0, false); }},
    {QKeySequence::MoveToEndOfLine, false, [](LongLine &l, KeyEvent) { l.moveToEnd(false); }},
    {QKeySequence::MoveToEndOfBlock, false, [](LongLine &l, KeyEvent) { l.moveToEnd(false); }},
    {QKeySequence::SelectStartOfLine, false, [](LongLine &l, KeyEvent) { l.move(0, true); }},
    {QKeySequence::SelectStartOfBlock, false, [](LongLine &l, KeyEvent) { l.move(0, true); }},
    {QKeySequence::SelectEndOfLine, false, [](LongLine &l, KeyEvent) { l.moveToEnd(true); }},
    {QKeySequence::SelectEndOfBlock, false, [](LongLine &l, KeyEvent) { l.moveToEnd(true); }},
    {QKeySequence::MoveToNextChar, false, [](LongLine &l, KeyEvent) { l.arrow(true); }},
    {QKeySequence::SelectNextChar, false,
     [](LongLine &l, KeyEvent) { l.stepCharacter(l.ahead(true), true); }},
    {QKeySequence::MoveToPreviousChar, false, [](LongLine &l, KeyEvent) { l.arrow(false); }},
    {QKeySequence::SelectPreviousChar, false,
     [](LongLine &l, KeyEvent) { l.stepCharacter(l.ahead(false), true); }},
    {QKeySequence::MoveToNextWord, false,
     [](LongLine &l, KeyEvent) { l.stepWord(l.ahead(true), false); }},
    {QKeySequence::MoveToPreviousWord, false,
     [](LongLine &l, KeyEvent) { l.stepWord(l.ahead(false), false); }},
    {QKeySequence::SelectNextWord, false,
     [](LongLine &l, KeyEvent) { l.stepWord(l.ahead(true), true); }},
    {QKeySequence::SelectPreviousWord, false,
     [](LongLine &l, KeyEvent) { l.stepWord(l.ahead(false), true); }},
    {QKeySequence::Delete, true, [](LongLine &l, KeyEvent) { l.buffer.del(); }},
    // A selection goes, or else the word up to the cursor: ahead of it in the
    // text (or behind), whatever the text's direction.
    {QKeySequence::DeleteEndOfWord, true, [](LongLine &l, KeyEvent) { l.deleteWord(true); }},
    {QKeySequence::DeleteStartOfWord, true, [](LongLine &l, KeyEvent) { l.deleteWord(false); }},
    {QKeySequence::DeleteCompleteLine, true,
     [](LongLine &l, KeyEvent) {
         l.select(0, l.buffer.size());
         l.cut();
     }},
};

void LineField::LongLine::runStandardKey(QKeySequence::StandardKey key)
{
    for (const KeyAction &a : kStandardKeys)
        if (a.key == key)
            return a.run(*this, nullptr);
}

void LineField::LongLine::key(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Enter || e->key() == Qt::Key_Return) {
        // The field may be given a short line by what these signals run:
        // nothing of this long line is used after them.
        QInputMethod *im = QGuiApplication::inputMethod();
        im->commit();
        if (!(m_field.inputMethodHints() & Qt::ImhMultiLine))
            im->hide();
        emit m_field.returnPressed();
        emit m_field.editingFinished();
        e->ignore();
        return;
    }
    const bool readOnly = m_field.isReadOnly();
    bool known = true;
    act([&] {
        const auto standard = std::find_if(std::begin(kStandardKeys), std::end(kStandardKeys),
                                           [e](const KeyAction &a) { return e == a.key; });
        if (standard != std::end(kStandardKeys)) {
            if (!readOnly || !standard->edits)
                standard->run(*this, e);
        } else if (e->key() == Qt::Key_Backspace) {
            // With Ctrl it takes the word before the cursor.
            const bool word = e->modifiers() & Qt::ControlModifier;
            if (!readOnly && word) {
                stepWord(false, true);
                buffer.del();
            } else if (!readOnly) {
                buffer.backspace();
            }
        } else if (e->modifiers() & Qt::ControlModifier) {
            // Ctrl+Up and Ctrl+Down complete, which this field does not.
            known = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
        } else {
            known = false;
        }
        if (e->key() == Qt::Key_Direction_L || e->key() == Qt::Key_Direction_R)
            known = true;
        if (!known && !readOnly && typesText(e)) {
            buffer.insert(e->text());
            known = true;
            return;
        }
        if (known && QGuiApplication::clipboard()->supportsSelection())
            copy(QClipboard::Selection);
    });
    e->setAccepted(known);
    if (known)
        restartBlinking();
}

// ---------------------------------------------------------------------------
// The mouse, dragging and dropping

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
    const int pos = positionAt(x, QTextLine::CursorOnCharacter);
    return pos >= buffer.selectionStart() && pos < buffer.selectionEnd();
}

void LineField::LongLine::mousePress(QMouseEvent *e)
{
    m_pressPos = e->position().toPoint();
    if (sendToInputMethod(e) || e->button() == Qt::RightButton)
        return;
    if (m_tripleClickTimer.isActive()
        && (m_pressPos - m_tripleClickPos).manhattanLength() < QApplication::startDragDistance()) {
        act([&] { selectAll(); });
        return;
    }
    const bool mark = e->modifiers() & Qt::ShiftModifier;
    const int pos = positionAt(m_pressPos.x());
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
    if (e->button() == Qt::LeftButton && m_dragTimer.isActive()) {
        m_dragTimer.stop();
        act([&] { buffer.deselect(); });
        return;
    }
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
    drag->exec(Qt::CopyAction);
}

void LineField::LongLine::dragMove(QDragMoveEvent *e)
{
    if (m_field.isReadOnly() || !e->mimeData()->hasFormat(QStringLiteral("text/plain")))
        return;
    e->acceptProposedAction();
    act([&] { move(positionAt(qRound(e->position().x())), false); });
    m_cursorVisible = true;
    m_field.update();
}

void LineField::LongLine::dragLeave()
{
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
        if (e->dropAction() == Qt::MoveAction && at > oldStart && at <= oldEnd)
            select(oldStart, length);
        else if (e->dropAction() == Qt::MoveAction && at > oldEnd)
            select(at - length, length);
        else
            select(at, length);
    });
    m_cursorVisible = false;
}

// ---------------------------------------------------------------------------
// Focus and the context menu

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

void LineField::LongLine::contextMenu(QContextMenuEvent *e)
{
    QMenu *menu = standardMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// The line edit's own menu, its entries doing what their keys do to the
// whole line.
QMenu *LineField::LongLine::standardMenu()
{
    auto *popup = new QMenu(&m_field);
    popup->setObjectName(QStringLiteral("qt_edit_menu"));
    LineField *field = &m_field;
    auto add = [&](const QString &text, const char *icon, bool enabled, auto run) {
        QAction *action = popup->addAction(text);
        action->setEnabled(enabled);
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(icon));
        if (!themed.isNull())
            action->setIcon(themed);
        // The field may have been given a short line by the time the entry
        // is chosen.
        QObject::connect(action, &QAction::triggered, field, [field, run] {
            if (field->m_long)
                field->m_long->act([&] { run(*field->m_long); });
        });
    };
    auto addKey = [&](const QString &text, QKeySequence::StandardKey key, const char *icon,
                      bool enabled) {
        add(text + menuShortcut(key), icon, enabled,
            [key](LongLine &l) { l.runStandardKey(key); });
    };
    const bool readOnly = m_field.isReadOnly();
    const bool selected = buffer.hasSelection();
    if (!readOnly) {
        addKey(QLineEdit::tr("&Undo"), QKeySequence::Undo, "edit-undo", buffer.isUndoAvailable());
        addKey(QLineEdit::tr("&Redo"), QKeySequence::Redo, "edit-redo", buffer.isRedoAvailable());
        popup->addSeparator();
        addKey(QLineEdit::tr("Cu&t"), QKeySequence::Cut, "edit-cut", selected);
    }
    addKey(QLineEdit::tr("&Copy"), QKeySequence::Copy, "edit-copy", selected);
    if (!readOnly) {
        addKey(QLineEdit::tr("&Paste"), QKeySequence::Paste, "edit-paste",
               !QGuiApplication::clipboard()->text().isEmpty());
        add(QLineEdit::tr("Delete"), "edit-delete", selected,
            [](LongLine &l) { l.buffer.removeSelection(); });
    }
    if (!popup->isEmpty())
        popup->addSeparator();
    addKey(QLineEdit::tr("Select All"), QKeySequence::SelectAll, "edit-select-all",
           buffer.size() > 0 && !buffer.allSelected());
    return popup;
}

// ---------------------------------------------------------------------------
// Where the line shows in the field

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
