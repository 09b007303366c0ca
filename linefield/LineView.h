#pragma once

#include "linefield/LineBuffer.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

namespace hitvane {

// The input method's text being composed at the cursor.
struct Preedit {
    QString text;
    int cursor = 0;                          // the input method's cursor in text
    QList<QTextLayout::FormatRange> formats; // from the start of text
    quint64 revision = 0;                    // counts changes to the above
};

// Which part of a long line shows in a line area `width` pixels wide, and
// that part laid out as Qt's line edit lays out its text. It lays out only
// around what shows (or a point asked about), so that what the operator does
// costs about the same on a line of any length, and scrolls as the line edit
// scrolls its whole text.
//
// The view reads the line, the cursor and the text being composed from the
// buffer and the preedit it is given, which must outlive it. An x is in
// pixels from the left edge of the line area.
class LineView {
public:
    LineView(const LineBuffer &buffer, const Preedit &preedit)
        : m_buffer(buffer), m_preedit(preedit)
    {
    }

    // The font the line is laid out in.
    void setFont(const QFont &font);
    // The next use lays out anew (the style changed how text is drawn).
    void forgetLayout() { m_laidOut = {}; }
    // Shows the line from its start.
    void showStart()
    {
        m_start = 0;
        m_scroll = 0;
    }

    // Scrolls as the line edit scrolls each time it paints, so that the
    // cursor shows, and lays out what shows.
    void followCursor(int width);
    // Lays out what shows, scrolled as it was last followed; the text may
    // have changed since.
    void layOutShown(int width) const;

    // After either of the above: [start(), end()) covers what shows, laid out
    // in layout(), whose x = 0 lies scroll() pixels left of the line area.
    int start() const { return m_start; }
    int end() const { return m_end; }
    qreal scroll() const { return m_scroll; }
    const QTextLayout &layout() const { return m_layout; }
    // Where position pos in [start(), end()] shows; the cursor's position
    // counts the input method's cursor in its text.
    qreal xOf(int pos) const { return layoutX(pos) - m_scroll; }

    // After either of the above, the line edit's position for a point at x;
    // a point beyond what is laid out lays out more of the line.
    int positionAt(qreal x,
                   QTextLine::CursorPosition edge = QTextLine::CursorBetweenCharacters) const;

private:
    // What the layout holds.
    struct LaidOut {
        int from = -1;
        int to = -1;
        quint64 revision = 0;
        // The revision of the input method's text laid out at the cursor,
        // plus one; 0 when none is laid out.
        quint64 preeditRevision = 0;
        bool operator==(const LaidOut &) const = default;
        bool holdsPreedit() const { return preeditRevision != 0; }
    };

    bool composing() const { return !m_preedit.text.isEmpty(); }
    void layOut(int from, int to) const;
    qreal layoutX(int pos) const;
    int textPosition(int layoutPos) const;
    int charactersFilling(qreal width) const;
    int layOutWidth(int from, qreal width) const;
    void anchorRight(int pos, int width);
    void trimLeft(int width);

    const LineBuffer &m_buffer;
    const Preedit &m_preedit;
    QFont m_font;
    int m_averageWidth = 0; // of a character in m_font; 0 until a font is set

    // The line shows from m_scroll pixels right of where the character
    // m_start begins; [m_start, m_end) covers it.
    mutable int m_start = 0;
    qreal m_scroll = 0;
    mutable int m_end = 0;
    mutable QTextLayout m_layout;
    mutable LaidOut m_laidOut;
};

} // namespace hitvane
