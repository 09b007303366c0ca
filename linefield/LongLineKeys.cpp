// A long line's keys and the clipboard: the standard keys in the order the
// line edit tries them, typing, and copying, cutting and pasting.

#include "linefield/LongLine.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <iterator>

namespace hitvane {

namespace {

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

} // namespace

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

} // namespace hitvane
