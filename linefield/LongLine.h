#pragma once

// The part of LineField that keeps a long line: private to the field.

#include "linefield/LineBuffer.h"
#include "linefield/LineField.h"

#include <QAccessible>
#include <QBasicTimer>
#include <QClipboard>
#include <QTextLayout>

class QMenu;

namespace hitvane {

// Hands an accessibility event to Qt, which passes it on to screen readers
// when one listens.
inline void tellScreenReaders(QAccessibleEvent &&event)
{
    QAccessible::updateAccessibility(&event);
}

// A long line as the field keeps it: the buffer, the part of the line that is
// laid out to show, the cursor's blinking, the input method's text being
// composed and the mouse's clicks and drags. It draws and answers as Qt's
// line edit does for its own text.
class LineField::LongLine {
public:
    explicit LongLine(LineField &field) : buffer(field.maxLength()), m_field(field) {}

    LineBuffer buffer;

    // Runs `what` on the buffer, then repaints and tells screen readers and
    // input methods what changed.
    template <class F>
    void act(F &&what)
    {
        const int cursor = buffer.cursor();
        const int selStart = buffer.hasSelection() ? buffer.selectionStart() : -1;
        const int selEnd = buffer.hasSelection() ? buffer.selectionEnd() : -1;
        what();
        settle(cursor, selStart, selEnd);
    }

    void reset(const QString &text)
    {
        m_preedit.clear();
        m_preeditFormats.clear();
        m_preeditCursor = 0;
        buffer.setMaxLength(m_field.maxLength());
        buffer.setText(text, 0);
        m_viewStart = 0;
        m_hscroll = 0;
        m_field.update();
    }

    bool composing() const { return !m_preedit.isEmpty(); }

    void key(QKeyEvent *e);
    void inputMethod(QInputMethodEvent *e);
    QVariant query(Qt::InputMethodQuery property, const QVariant &argument) const;
    void mousePress(QMouseEvent *e);
    void mouseMove(QMouseEvent *e);
    void mouseRelease(QMouseEvent *e);
    void mouseDoubleClick(QMouseEvent *e);
    void focusIn(QFocusEvent *e);
    void focusOut(QFocusEvent *e);
    void shownWithFocus();
    void paint();
    void dragMove(QDragMoveEvent *e);
    void dragLeave();
    void drop(QDropEvent *e);
    void contextMenu(QContextMenuEvent *e);
    bool timer(QTimerEvent *e);
    void restartBlinking();
    void windowActivated();
    void layoutChanged()
    {
        m_laidOut = {};
        m_field.update();
    }

    QRect characterRect(int pos) const;
    int positionAt(int x,
                   QTextLine::CursorPosition edge = QTextLine::CursorBetweenCharacters) const;

private:
    // What the layout holds.
    struct LaidOut {
        int from = -1;
        int to = -1;
        quint64 revision = 0;
        quint64 preedit = 0;
        bool operator==(const LaidOut &) const = default;
    };

    void settle(int cursor, int selStart, int selEnd);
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
    void copy(QClipboard::Mode mode) const;
    void paste(QClipboard::Mode mode);
    void commitPreedit();
    void setCursorVisible(bool visible);
    void showCursorForSelection();
    bool sendToInputMethod(QMouseEvent *e);
    void startDrag();
    QMenu *standardMenu();

    bool rightToLeft() const;
    QRect contentsRect() const;
    int lineWidth() const;
    int lineLeft() const;
    int lineTop() const;
    QRect cursorRect(int pos) const;

    void layOut(int from, int to) const;
    qreal xAt(int pos) const;
    int textPosition(int layoutPos) const;
    int reach(int from, qreal need) const;
    int estimate(qreal width) const;
    void fitView();
    void layOutView() const;
    void anchorRight(int pos, int width) const;
    void trimLeft(int width) const;
    bool inSelection(int x) const;

    LineField &m_field;

    // The input method's text being composed at the cursor.
    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_hideCursor = false;
    QList<QTextLayout::FormatRange> m_preeditFormats;
    quint64 m_preeditRevision = 0;

    // The view: the line shows from m_hscroll pixels right of where the
    // character m_viewStart begins; [m_viewStart, m_visibleEnd) covers it.
    mutable int m_viewStart = 0;
    mutable qreal m_hscroll = 0;
    mutable int m_visibleEnd = 0;
    mutable QTextLayout m_layout;
    mutable LaidOut m_laidOut;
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
