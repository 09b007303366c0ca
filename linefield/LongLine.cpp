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

#include <algorithm>
#include <climits>

namespace hitvane {

namespace {

// The line edit's own margins around its text inside the contents rectangle.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
// Up to this length a line may be narrow enough to show whole, which is
// checked by laying all of it out.
constexpr int kFitCheck = 1024;
// Characters an input method gets on either side of the cursor.
constexpr int kSurrounding = 512;

// Keys that move by words and characters follow the text's direction.
int forwardSign(bool rightToLeft)
{
    return rightToLeft ? -1 : 1;
}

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

// ---------------------------------------------------------------------------
// Telling what changed

void LineField::LongLine::settle(int cursor, int selStart, int selEnd)
{
    const std::vector<LineBuffer::Change> changes = buffer.takeChanges();
    for (const LineBuffer::Change &c : changes) {
        if (!c.removed.isEmpty())
            tellScreenReaders(QAccessibleTextRemoveEvent(&m_field, c.pos, c.removed));
        if (!c.inserted.isEmpty())
            tellScreenReaders(QAccessibleTextInsertEvent(&m_field, c.pos, c.inserted));
    }
    const bool selected = buffer.hasSelection();
    const int newStart = selected ? buffer.selectionStart() : -1;
    const int newEnd = selected ? buffer.selectionEnd() : -1;
    const bool selectionMoved = newStart != selStart || newEnd != selEnd;
    const bool cursorMoved = buffer.cursor() != cursor;
    if (selectionMoved) {
        showCursorForSelection();
        QAccessibleTextSelectionEvent event(&m_field, newStart, newEnd);
        event.setCursorPosition(buffer.cursor());
        tellScreenReaders(std::move(event));
    }
    if (cursorMoved && !selected)
        tellScreenReaders(QAccessibleTextCursorEvent(&m_field, buffer.cursor()));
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
    m_preedit.clear();
    m_preeditCursor = 0;
    m_preeditFormats.clear();
    ++m_preeditRevision;
}

void LineField::LongLine::inputMethod(QInputMethodEvent *e)
{
    if (m_field.isReadOnly()) {
        e->ignore();
        return;
    }
    act([&] {
        const bool input = !e->commitString().isEmpty() || e->preeditString() != m_preedit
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
        m_preedit = e->preeditString();
        m_preeditCursor = int(m_preedit.size());
        m_hideCursor = false;
        m_preeditFormats.clear();
        for (const QInputMethodEvent::Attribute &a : e->attributes()) {
            if (a.type == QInputMethodEvent::Cursor) {
                m_preeditCursor = a.start;
                m_hideCursor = !a.length;
            } else if (a.type == QInputMethodEvent::TextFormat) {
                const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
                if (f.isValid())
                    m_preeditFormats.append({a.start, a.length, f});
            }
        }
        ++m_preeditRevision;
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

void LineField::LongLine::key(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Enter || e->key() == Qt::Key_Return) {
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
    // Asked only by the keys that step: finding the direction may read the
    // whole line, which typing changes at every key.
    auto forward = [this] { return forwardSign(rightToLeft()); };
    const bool windows = windowsKeys();
    auto stepChar = [&](int direction, bool mark) {
        move(direction > 0 ? buffer.nextCharacter(buffer.cursor())
                           : buffer.previousCharacter(buffer.cursor()),
             mark);
    };
    auto stepWord = [&](int direction, bool mark) {
        const int at = buffer.cursor();
        move(direction > 0 ? buffer.nextWord(at) : buffer.previousWord(at), mark);
    };
    bool unknown = false;
    act([&] {
        if (e == QKeySequence::Undo) {
            if (!readOnly)
                buffer.undo();
        } else if (e == QKeySequence::Redo) {
            if (!readOnly)
                buffer.redo();
        } else if (e == QKeySequence::SelectAll) {
            commitPreedit();
            buffer.selectAll();
        } else if (e == QKeySequence::Copy) {
            copy(QClipboard::Clipboard);
        } else if (e == QKeySequence::Paste) {
            if (!readOnly) {
                const bool selection = !windows && e->modifiers() == (Qt::CTRL | Qt::SHIFT)
                                       && e->key() == Qt::Key_Insert;
                paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
            }
        } else if (e == QKeySequence::Cut) {
            if (!readOnly && buffer.hasSelection()) {
                copy(QClipboard::Clipboard);
                buffer.del();
            }
        } else if (e == QKeySequence::DeleteEndOfLine) {
            if (!readOnly) {
                select(buffer.cursor(), buffer.size() - buffer.cursor());
                copy(QClipboard::Clipboard);
                buffer.del();
            }
        } else if (e == QKeySequence::MoveToStartOfLine || e == QKeySequence::MoveToStartOfBlock) {
            move(0, false);
        } else if (e == QKeySequence::MoveToEndOfLine || e == QKeySequence::MoveToEndOfBlock) {
            move(buffer.size(), false);
        } else if (e == QKeySequence::SelectStartOfLine || e == QKeySequence::SelectStartOfBlock) {
            move(0, true);
        } else if (e == QKeySequence::SelectEndOfLine || e == QKeySequence::SelectEndOfBlock) {
            move(buffer.size(), true);
        } else if (e == QKeySequence::MoveToNextChar) {
            if (buffer.hasSelection() && !windows)
                move(buffer.selectionEnd(), false);
            else
                stepChar(forward(), false);
        } else if (e == QKeySequence::SelectNextChar) {
            stepChar(forward(), true);
        } else if (e == QKeySequence::MoveToPreviousChar) {
            if (buffer.hasSelection() && !windows)
                move(buffer.selectionStart(), false);
            else
                stepChar(-forward(), false);
        } else if (e == QKeySequence::SelectPreviousChar) {
            stepChar(-forward(), true);
        } else if (e == QKeySequence::MoveToNextWord) {
            stepWord(forward(), false);
        } else if (e == QKeySequence::MoveToPreviousWord) {
            stepWord(-forward(), false);
        } else if (e == QKeySequence::SelectNextWord) {
            stepWord(forward(), true);
        } else if (e == QKeySequence::SelectPreviousWord) {
            stepWord(-forward(), true);
        } else if (e == QKeySequence::Delete) {
            if (!readOnly)
                buffer.del();
        } else if (e == QKeySequence::DeleteEndOfWord) {
            if (!readOnly) {
                if (!buffer.hasSelection())
                    stepWord(1, true);
                if (buffer.hasSelection())
                    buffer.del();
            }
        } else if (e == QKeySequence::DeleteStartOfWord) {
            if (!readOnly) {
                if (!buffer.hasSelection())
                    stepWord(-1, true);
                if (buffer.hasSelection())
                    buffer.del();
            }
        } else if (e == QKeySequence::DeleteCompleteLine) {
            if (!readOnly) {
                select(0, buffer.size());
                copy(QClipboard::Clipboard);
                buffer.del();
            }
        } else if (e->modifiers() & Qt::ControlModifier) {
            switch (e->key()) {
            case Qt::Key_Backspace:
                if (!readOnly) {
                    stepWord(-1, true);
                    buffer.del();
                }
                break;
            case Qt::Key_Up:
            case Qt::Key_Down: // completion, which this field has none of
                break;
            default:
                unknown = true;
            }
        } else if (e->key() == Qt::Key_Backspace) {
            if (!readOnly)
                buffer.backspace();
        } else {
            unknown = true;
        }
        if (e->key() == Qt::Key_Direction_L || e->key() == Qt::Key_Direction_R)
            unknown = false;
        if (unknown && !readOnly && typesText(e)) {
            buffer.insert(e->text());
            unknown = false;
            return;
        }
        if (!unknown && QGuiApplication::clipboard()->supportsSelection())
            copy(QClipboard::Selection);
    });
    e->setAccepted(!unknown);
}

// ---------------------------------------------------------------------------
// The mouse, dragging and dropping

bool LineField::LongLine::sendToInputMethod(QMouseEvent *e)
{
    if (!composing())
        return false;
    const int offset = positionAt(qRound(e->position().x())) - buffer.cursor();
    if (offset < 0 || offset > m_preedit.size())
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
        act([&] {
            commitPreedit();
            buffer.selectAll();
        });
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
            const int preeditLength = int(m_preedit.size());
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
        act([&] {
            commitPreedit();
            buffer.selectAll();
        });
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

// The line edit's own menu, its entries acting on the whole line.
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
    const bool readOnly = m_field.isReadOnly();
    const bool selected = buffer.hasSelection();
    if (!readOnly) {
        add(QLineEdit::tr("&Undo") + menuShortcut(QKeySequence::Undo), "edit-undo",
            buffer.isUndoAvailable(), [](LongLine &l) { l.buffer.undo(); });
        add(QLineEdit::tr("&Redo") + menuShortcut(QKeySequence::Redo), "edit-redo",
            buffer.isRedoAvailable(), [](LongLine &l) { l.buffer.redo(); });
        popup->addSeparator();
        add(QLineEdit::tr("Cu&t") + menuShortcut(QKeySequence::Cut), "edit-cut", selected,
            [](LongLine &l) {
                if (l.buffer.hasSelection()) {
                    l.copy(QClipboard::Clipboard);
                    l.buffer.del();
                }
            });
    }
    add(QLineEdit::tr("&Copy") + menuShortcut(QKeySequence::Copy), "edit-copy", selected,
        [](LongLine &l) { l.copy(QClipboard::Clipboard); });
    if (!readOnly) {
        add(QLineEdit::tr("&Paste") + menuShortcut(QKeySequence::Paste), "edit-paste",
            !QGuiApplication::clipboard()->text().isEmpty(),
            [](LongLine &l) { l.paste(QClipboard::Clipboard); });
        add(QLineEdit::tr("Delete"), "edit-delete", selected,
            [](LongLine &l) { l.buffer.removeSelection(); });
    }
    if (!popup->isEmpty())
        popup->addSeparator();
    add(QLineEdit::tr("Select All") + menuShortcut(QKeySequence::SelectAll), "edit-select-all",
        buffer.size() > 0 && !buffer.allSelected(), [](LongLine &l) {
            l.commitPreedit();
            l.buffer.selectAll();
        });
    return popup;
}

// ---------------------------------------------------------------------------
// The view: which part of the line shows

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

// Lays out [from, to) of the line as the line edit lays out its text, with
// the input method's text at the cursor when the cursor is in that part.
void LineField::LongLine::layOut(int from, int to) const
{
    const bool withPreedit = composing() && from <= buffer.cursor() && buffer.cursor() <= to;
    const LaidOut wanted{from, to, buffer.revision(), withPreedit ? m_preeditRevision + 1 : 0};
    if (m_laidOut == wanted && m_layout.font() == m_field.font())
        return;
    m_laidOut = wanted;
    m_layout.setText(shownText(QStringView(buffer.text()).mid(from, to - from)));
    m_layout.setFont(m_field.font());
    QTextOption option = m_layout.textOption();
    // Always left to right: a part of a right-to-left paragraph would be
    // placed by the paragraph's whole, which is never laid out here.
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    if (withPreedit) {
        const int at = buffer.cursor() - from;
        m_layout.setPreeditArea(at, m_preedit);
        QList<QTextLayout::FormatRange> formats = m_preeditFormats;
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

// Where position pos of the line lies in the layout, whose x starts at 0 at
// the start of its part; the cursor's position counts the input method's
// cursor in its composing text.
qreal LineField::LongLine::xAt(int pos) const
{
    int at = pos - m_laidOut.from;
    if (m_laidOut.preedit && pos >= buffer.cursor())
        at += pos == buffer.cursor() ? m_preeditCursor : int(m_preedit.size());
    return m_layout.lineAt(0).cursorToX(at);
}

int LineField::LongLine::textPosition(int layoutPos) const
{
    const int cursorAt = buffer.cursor() - m_laidOut.from;
    if (m_laidOut.preedit && layoutPos > cursorAt)
        layoutPos = std::max(cursorAt, layoutPos - int(m_preedit.size()));
    return m_laidOut.from + layoutPos;
}

// About how many characters fill `width` pixels, with room to spare.
int LineField::LongLine::estimate(qreal width) const
{
    const int average = std::max(1, m_field.fontMetrics().averageCharWidth());
    return int(width / average) * 2 + 32;
}

// Lays out the line from `from` on until it is `need` pixels wide or ends;
// returns where the layout ends.
int LineField::LongLine::reach(int from, qreal need) const
{
    const int len = buffer.size();
    int to = std::min(len, from + estimate(need));
    for (;;) {
        if (to < len && buffer.text().at(to).isLowSurrogate())
            ++to;
        layOut(from, to);
        if (to == len || m_layout.lineAt(0).naturalTextWidth() >= need)
            return to;
        to = std::min(len, from + 2 * (to - from));
    }
}

// The line edit keeps its cursor in view with as little scrolling as it can,
// each time it paints:
// a cursor that leaves the view on the right brings it to the right edge, one
// that leaves it on the left to the left edge, and when the end of the line
// comes inside the right edge the line moves right up to it. The same rules
// work here on the part of the line around the view.
void LineField::LongLine::fitView()
{
    const int width = lineWidth();
    const int len = buffer.size();
    const int cursor = buffer.cursor();
    m_viewStart = std::min(m_viewStart, len);
    if (len <= kFitCheck) {
        layOut(0, len);
        if (qRound(m_layout.lineAt(0).naturalTextWidth()) + 1 <= width) {
            m_viewStart = 0;
            m_hscroll = 0;
            m_visibleEnd = len;
            return;
        }
    }
    if (cursor < m_viewStart) {
        m_viewStart = cursor;
        m_hscroll = 0;
    } else {
        const int to = reach(m_viewStart, m_hscroll + width);
        if (cursor > to) {
            anchorRight(cursor, width);
        } else {
            const int cix = qRound(xAt(cursor));
            const int widthUsed =
                to == len ? qRound(m_layout.lineAt(0).naturalTextWidth()) + 1 : INT_MAX;
            if (cix - m_hscroll >= width) {
                m_hscroll = cix - width + 1;
            } else if (cix - m_hscroll < 0) {
                m_hscroll = cix;
            } else if (widthUsed - m_hscroll < width) {
                if (widthUsed - width + 1 >= 0 || m_viewStart == 0)
                    m_hscroll = std::max(0, widthUsed - width + 1);
                else
                    anchorRight(len, width);
            } else {
                m_hscroll = std::max<qreal>(0, m_hscroll);
            }
        }
        trimLeft(width);
    }
    m_visibleEnd = reach(m_viewStart, m_hscroll + width + 1);
}

// Lays out the part of the line the view shows, as it was last painted.
void LineField::LongLine::layOutView() const
{
    m_viewStart = std::min(m_viewStart, buffer.size());
    m_visibleEnd = reach(m_viewStart, m_hscroll + lineWidth() + 1);
}

// Puts position pos at the right edge of the view.
void LineField::LongLine::anchorRight(int pos, int width) const
{
    for (int span = estimate(width);; span *= 2) {
        int from = std::max(0, pos - span);
        if (from > 0 && buffer.text().at(from).isLowSurrogate())
            --from;
        layOut(from, pos);
        const int x = qRound(xAt(pos));
        if (x >= width - 1 || from == 0) {
            m_viewStart = from;
            m_hscroll = std::max(0, x - width + 1);
            return;
        }
    }
}

// Keeps the part laid out small while the view moves right, typing at the
// end: the view then starts about a view's width before what shows.
void LineField::LongLine::trimLeft(int width) const
{
    if (m_hscroll <= 4 * width || composing())
        return;
    layOut(m_viewStart, reach(m_viewStart, m_hscroll));
    const QTextLine line = m_layout.lineAt(0);
    const qreal keep = m_hscroll - width;
    int at = line.xToCursor(keep, QTextLine::CursorBetweenCharacters);
    while (at > 0 && line.cursorToX(at) > keep)
        at = m_layout.previousCursorPosition(at);
    if (at <= 0)
        return;
    m_hscroll -= line.cursorToX(at);
    m_viewStart += at;
}

int LineField::LongLine::lineTop() const
{
    const QRect r = contentsRect();
    const QFontMetrics fm = m_field.fontMetrics();
    // As the line edit: the line's height is that of the font, or of the
    // text where it is taller (here the text that shows).
    const QString shown = buffer.text().mid(m_viewStart, m_visibleEnd - m_viewStart) + m_preedit;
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

QRect LineField::LongLine::cursorRect(int pos) const
{
    layOutView();
    if (pos < m_viewStart || pos > m_visibleEnd)
        return {};
    QStyleOptionFrame panel;
    m_field.initStyleOption(&panel);
    const int cix = qRound(xAt(pos) - m_hscroll) + lineLeft();
    const int width = m_field.style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel);
    const int height = qRound(m_layout.lineAt(0).height()) + 1;
    return QRect(cix - 5, lineTop(), width + 9, height);
}

QRect LineField::LongLine::characterRect(int pos) const
{
    layOutView();
    if (pos < m_viewStart || pos >= m_visibleEnd)
        return {};
    const QFontMetrics fm = m_field.fontMetrics();
    const int length = buffer.text().at(pos).isHighSurrogate() ? 2 : 1;
    const int x = qRound(xAt(pos) - m_hscroll) + lineLeft();
    return QRect(x, lineTop(), fm.horizontalAdvance(buffer.text().mid(pos, length)), fm.height());
}

// The line edit's position for a point at x in the field; a point beyond
// the part laid out lays out more of the line.
int LineField::LongLine::positionAt(int x, QTextLine::CursorPosition edge) const
{
    layOutView();
    const int len = buffer.size();
    qreal at = x - lineLeft() + m_hscroll;
    int from = m_viewStart;
    int to = m_visibleEnd;
    while (at < 0 && from > 0) {
        int further = std::max(0, from - estimate(-at));
        if (further > 0 && buffer.text().at(further).isLowSurrogate())
            --further;
        layOut(further, to);
        at += xAt(from);
        from = further;
    }
    layOut(from, to);
    while (at > m_layout.lineAt(0).naturalTextWidth() && to < len) {
        to = std::min(len, to + estimate(at - m_layout.lineAt(0).naturalTextWidth()));
        if (to < len && buffer.text().at(to).isLowSurrogate())
            ++to;
        layOut(from, to);
    }
    return std::clamp(textPosition(m_layout.lineAt(0).xToCursor(at, edge)), 0, len);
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

    fitView();
    const int top = lineTop();
    layOut(m_viewStart, m_visibleEnd);
    const QFontMetrics fm = m_field.fontMetrics();
    const QTextLine line = m_layout.lineAt(0);
    const QPointF topLeft(lineLeft() - m_hscroll, top - (qRound(line.ascent()) - fm.ascent()));

    p.setPen(pal.text().color());
    QList<QTextLayout::FormatRange> selections;
    if (buffer.hasSelection()) {
        const int start = std::clamp(buffer.selectionStart(), m_viewStart, m_visibleEnd);
        const int end = std::clamp(buffer.selectionEnd(), m_viewStart, m_visibleEnd);
        QTextLayout::FormatRange range;
        range.start = start - m_viewStart;
        range.length = end - start;
        range.format.setBackground(pal.brush(QPalette::Highlight));
        range.format.setForeground(pal.brush(QPalette::HighlightedText));
        selections.append(range);
    }
    m_layout.draw(&p, topLeft, selections, r);
    if (m_cursorVisible && !m_field.isReadOnly() && m_blinkOn && !m_hideCursor) {
        const int cursor = buffer.cursor() - m_viewStart + m_preeditCursor;
        m_layout.drawCursor(&p, topLeft, cursor,
                            style->pixelMetric(QStyle::PM_TextCursorWidth, &panel));
    }
}

} // namespace hitvane
