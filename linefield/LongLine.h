#pragma once

// The part of LineField that keeps a long line: private to the field.

#include "linefield/LineBuffer.h"
#include "linefield/LineField.h"
#include "linefield/LineView.h"

#include <QAccessible>
#include <QBasicTimer>
#include <QClipboard>
#include <QKeySequence>
#include <QTextLayout>

class QMenu;

namespace hitvane {

// Hands an accessibility event to Qt, which passes it on to screen readers
// when one listens.
inline void tellScreenReaders(QAccessibleEvent &&event)
{
    QAccessible::updateAccessibility(&event);
}

// A long line as the field keeps it: the buffer, the part of the line that
// shows (a LineView), the cursor's blinking, the input method's text being
// composed and the mouse's clicks and drags. It draws and answers as Qt's
// line edit does for its own text.
//
// Its parts are defined by concern: the events, the telling of changes, the
// blinking and the focus in LongLine.cpp; the keys and the clipboard in
// LongLineKeys.cpp; the input method in LongLineInputMethod.cpp; the mouse
// and drag and drop in LongLinePointer.cpp; the context menu in
// LongLineMenu.cpp; the line's place in the field and its painting in
// LongLineDrawing.cpp.
class LineField::LongLine {
public:
    explicit LongLine(LineField &field);

    LineBuffer buffer;

    // Runs `what` on the buffer, then repaints and tells screen readers and
    // input methods what changed.
    template <class F>
    void act(F &&what)
    {
        const Marks before = marks();
        what();
        announceChanges(before);
    }

    // Shows `text` from its start, with nothing being composed.
    void reset(const QString &text);

    // The field's events while it keeps a long line: those the line edit
    // would act on act on the buffer instead, the rest go on to the line
    // edit (which then holds an empty text).
    bool event(QEvent *e);
    QVariant query(Qt::InputMethodQuery property, const QVariant &argument) const;
    void shownWithFocus();

    QRect characterRect(int pos) const;
    int positionAt(int x,
                   QTextLine::CursorPosition edge = QTextLine::CursorBetweenCharacters) const;

private:
    // The cursor and the selection (-1 for none) before a change.
    struct Marks {
        int cursor;
        int selStart;
        int selEnd;
    };
    // What a standard key does, and whether it edits (read-only fields take
    // such a key but leave the text alone).
    using KeyEvent = const QKeyEvent *; // none when a menu entry runs the key
    struct KeyAction {
        QKeySequence::StandardKey key;
        bool edits;
        void (*run)(LongLine &line, KeyEvent e);
    };
    static const KeyAction kStandardKeys[];

    bool composing() const { return !m_preedit.text.isEmpty(); }
    Marks marks() const;
    void announceChanges(const Marks &before);
    void move(int pos, bool mark)
    {
        commitPreedit();
        buffer.moveCursor(pos, mark);
    }
    void select(int start, int length)
    {
        commitPreedit();
        buffer.setSelection(start, length);
    }
    void moveToEnd(bool mark) { move(buffer.size(), mark); }
    // Steps the cursor by one character or word ahead in the text, or back.
    void stepCharacter(bool ahead, bool mark);
    void stepWord(bool ahead, bool mark);
    // The key to the next (or previous) character, without Shift.
    void arrow(bool next);
    // Removes the selection, or else the word ahead of the cursor (or behind).
    void deleteWord(bool ahead);
    // Whether the key to the next character or word (with `next` false, to
    // the previous one) steps ahead in the text: keys follow its direction.
    bool ahead(bool next) const { return next != rightToLeft(); }
    void copy(QClipboard::Mode mode) const;
    void paste(QClipboard::Mode mode);
    void cut();
    void selectAll();
    void commitPreedit();
    // What `key` does, as its context menu entry does it.
    void runStandardKey(QKeySequence::StandardKey key);

    void key(QKeyEvent *e);
    void inputMethod(QInputMethodEvent *e);
    void mousePress(QMouseEvent *e);
    void mouseMove(QMouseEvent *e);
    void mouseRelease(QMouseEvent *e);
    void mouseDoubleClick(QMouseEvent *e);
    void focusIn(QFocusEvent *e);
    void focusOut(QFocusEvent *e);
    void paint();
    void dragMove(QDragMoveEvent *e);
    void dragLeave();
    void drop(QDropEvent *e);
    void contextMenu(QContextMenuEvent *e);
    bool timer(QTimerEvent *e);
    void restartBlinking();
    void windowActivated();
    void layoutChanged();

    void setCursorVisible(bool visible);
    void showCursorForSelection();
    bool sendToInputMethod(QMouseEvent *e);
    bool inSelection(int x) const;
    void startDrag();
    QMenu *standardMenu();

    bool rightToLeft() const;
    QRect contentsRect() const;
    int lineWidth() const;
    int lineLeft() const;
    int lineTop() const;
    QRect cursorRect(int pos) const;
    // The view with what shows laid out.
    const LineView &shown() const;

    LineField &m_field;

    Preedit m_preedit;
    bool m_hideCursor = false; // the input method hides the cursor

    mutable LineView m_view;
    mutable quint64 m_directionRevision = ~quint64(0);
    mutable bool m_rightToLeft = false;

    bool m_cursorVisible = false;
    bool m_blinkEnabled = false;
    bool m_blinkOn = true;
    QBasicTimer m_blinkTimer;

    QPoint m_pressPos;
    QPoint m_tripleClickPos;
    QBasicTimer m_tripleClickTimer;
    QBasicTimer m_dragTimer;
};

} // namespace hitvane
