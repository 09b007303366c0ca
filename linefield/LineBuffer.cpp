/*
 * Holds a single-line text with cursor, selection and undo history, and edits it the way a line
 * edit would. Every edit goes through change(), which either joins the open undo step found by
 * openStep() or truncates the redo tail and pushes a new Step, then calls apply(). apply() edits
 * m_text, bumps m_revision and queues a Change for takeChanges(). m_separator is the shared flag
 * that ends a run: moving the cursor, pastes, selection removal and replace() set it, and the next
 * change() clears it. undo() and redo() replay a Step through apply() in the other direction.
 */
#include "linefield/LineBuffer.h"

#include <algorithm>

namespace hitvane {

// Each replaced character becomes exactly one space, so the shown text has the same length as the
// original and positions in it are positions in the buffer; step() relies on this when it lays out
// a slice.
QString shownText(QStringView text)
{
    QString shown = text.toString();
    for (QChar &c : shown) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == QChar::LineSeparator || u == QChar::ParagraphSeparator
            || u == QChar::ObjectReplacementCharacter)
            c = u' ';
    }
    return shown;
}

LineBuffer::LineBuffer(int maxLength) : m_maxLength(maxLength) {}

void LineBuffer::setText(const QString &text, int cursor)
{
    // The cut happens here only; a later setMaxLength() leaves the text alone.
    m_text = text.size() > m_maxLength ? text.left(m_maxLength) : text;
    m_history.clear();
    m_undoState = 0;
    m_separator = false;
    m_changes.clear();
    ++m_revision;
    deselect();
    // Clamped after the text is cut, so a cursor past the end lands on the new end, e.g. cursor 50
    // with a 40-unit text gives 40.
    m_cursor = std::clamp(cursor, 0, size());
}

int LineBuffer::anchor() const
{
    if (!hasSelection())
        return m_cursor;
    // The cursor is kept at one end of the selection, so the other end is whichever of the two it
    // is not.
    return m_cursor == m_selStart ? m_selEnd : m_selStart;
}

QString LineBuffer::selectedText() const
{
    return hasSelection() ? m_text.mid(m_selStart, m_selEnd - m_selStart) : QString();
}

// The line edit asks a layout of its whole text where the cursor goes. The
// answer depends only on the characters near pos and, for words, on the run
// of them up to the next space or separator, so a layout of a stretch around
// pos gives it too; the stretch widens while the answer lies at its far end
// and the line goes on beyond it.
int LineBuffer::step(int pos, QTextLayout::CursorMode mode, bool forward) const
{
    const int len = size();
    // Forward from the end, backward from the start, or from a position outside the text gives pos
    // back unchanged.
    if (forward ? pos >= len || pos < 0 : pos <= 0 || pos > len)
        return pos;
    // Characters before (or after) pos that settle where a character begins.
    constexpr int kContext = 32;
    // Example, forward by words from pos 1000 in a 5000-unit line: the window is [968, 1256). If
    // the answer is 288, the window's end, the span grows to 1024, giving [968, 2024), then 4096,
    // until the answer falls inside the window or the window reaches the line's end.
    for (int span = 256;; span *= 4) {
        const int from = forward ? std::max(0, pos - kContext) : std::max(0, pos - span);
        const int to = forward ? std::min(len, pos + span) : std::min(len, pos + kContext);
        QTextLayout layout(shownText(QStringView(m_text).mid(from, to - from)));
        const int at = pos - from;
        const int found =
            forward ? layout.nextCursorPosition(at, mode) : layout.previousCursorPosition(at, mode);
        // An answer at the window's far edge may only be that edge, not the real boundary; it is
        // trusted once the edge is the line's own end.
        const bool mayGoOn = forward ? found == to - from && to < len : found == 0 && from > 0;
        if (!mayGoOn)
            return from + found;
    }
}

void LineBuffer::moveCursor(int pos, bool mark)
{
    pos = std::clamp(pos, 0, size());
    // Only a real move ends the typing run; a move to the same place keeps typed text in one undo
    // step.
    if (pos != m_cursor)
        separate();
    if (mark) {
        // anchor() is read before m_cursor changes, so a selection grows from its fixed end. A pos
        // equal to the anchor leaves start == end, which counts as no selection.
        const int from = anchor();
        m_selStart = std::min(from, pos);
        m_selEnd = std::max(from, pos);
    } else {
        deselect();
    }
    m_cursor = pos;
}

void LineBuffer::setSelection(int start, int length)
{
    // Unlike moveCursor() this never separates, and a start outside the text changes nothing.
    // Example: (10, -4) selects [6, 10) with the cursor at 6; (10, 99) in a 20-unit text selects
    // [10, 20).
    if (start < 0 || start > size())
        return;
    if (length > 0) {
        m_selStart = start;
        m_selEnd = std::min(start + length, size());
        m_cursor = m_selEnd;
    } else if (length < 0) {
        m_selStart = std::max(start + length, 0);
        m_selEnd = start;
        m_cursor = m_selStart;
    } else {
        deselect();
        m_cursor = start;
    }
}

void LineBuffer::selectAll()
{
    // Zeroing the selection and the cursor makes anchor() return 0, so the marked move selects
    // from 0 to the end.
    m_selStart = m_selEnd = m_cursor = 0;
    moveCursor(size(), true);
}

void LineBuffer::selectWordAt(int pos)
{
    // Stepping back from pos + 1 finds the start of the word that holds pos, even when pos is that
    // word's first character. The trim below removes trailing spaces that nextWord() passed, but
    // never goes back to pos or before it.
    const int next = std::min(pos + 1, size());
    const int start = previousWord(next);
    moveCursor(start, false);
    int end = nextWord(start);
    while (end > pos && m_text.at(end - 1).isSpace())
        --end;
    moveCursor(end, true);
}

void LineBuffer::insert(const QString &text)
{
    // removeSelectedText() records a SelectionOnly step; openStep() lets the typing that follows
    // join it, so undo takes back both at once.
    removeSelectedText();
    insertAtCursor(text);
}

void LineBuffer::paste(const QString &text)
{
    if (text.isEmpty() && !hasSelection())
        return;
    // Separating on both sides keeps the paste out of the typing run before it and out of the one
    // after it.
    separate();
    insert(text);
    separate();
}

void LineBuffer::backspace()
{
    if (hasSelection()) {
        removeSelectedText();
        return;
    }
    if (m_cursor == 0)
        return;
    // Only a well-formed pair, low surrogate after high, goes at once; a lone surrogate is removed
    // as one code unit.
    const bool pair = m_cursor >= 2 && m_text.at(m_cursor - 1).isLowSurrogate()
                      && m_text.at(m_cursor - 2).isHighSurrogate();
    const int n = pair ? 2 : 1;
    change(Run::Backspaces, m_cursor - n, n, {});
    m_cursor -= n;
}

void LineBuffer::del()
{
    if (hasSelection()) {
        removeSelectedText();
        return;
    }
    // nextCharacter() steps over a whole character with its combining marks, so n may be more than
    // 2. At the end of the text n is 0 and nothing is recorded.
    const int n = nextCharacter(m_cursor) - m_cursor;
    if (n > 0)
        change(Run::Deletes, m_cursor, n, {});
}

void LineBuffer::removeSelection()
{
    removeSelectedText();
    // Separating afterwards keeps later typing out of this step, unlike insert(), whose typing
    // joins the removal.
    separate();
}

void LineBuffer::replace(int start, int end, const QString &text)
{
    start = std::clamp(start, 0, size());
    end = std::clamp(end, start, size());
    // The room counts the text that is being replaced as freed. Example: limit 10, size 8,
    // replacing [2, 5) gives 10 - (8 - 3) = 5 units of the new text kept.
    const int room = m_maxLength - (size() - (end - start));
    const QString kept = room > 0 ? text.left(room) : QString();
    if (start == end && kept.isEmpty())
        return;
    separate();
    // Run::Closed never joins an open step (openStep() refuses it), and the separate() calls on
    // both sides keep neighbouring steps apart too.
    change(Run::Closed, start, end - start, kept);
    deselect();
    m_cursor = start + int(kept.size());
    separate();
}

void LineBuffer::undo()
{
    if (!isUndoAvailable())
        return;
    // Applying the step backwards puts `removed` in place of `inserted`, and the Change recorded
    // reports it that way. The saved positions are clamped because they came from a text that may
    // have been longer.
    const Step &s = m_history[--m_undoState];
    apply(s.pos, int(s.inserted.size()), s.removed, s.inserted);
    m_cursor = std::min(s.cursorBefore, size());
    m_selStart = std::min(s.selStartBefore, size());
    m_selEnd = std::min(s.selEndBefore, size());
}

void LineBuffer::redo()
{
    if (!isRedoAvailable())
        return;
    const Step &s = m_history[m_undoState++];
    apply(s.pos, int(s.removed.size()), s.inserted, s.removed);
    // redoCursor is set only when the next step began after a separation. Otherwise the cursor
    // goes after the inserted text, e.g. pos 4 with 3 units inserted gives 7.
    if (s.redoCursor >= 0) {
        m_cursor = std::min(s.redoCursor, size());
        m_selStart = std::min(s.redoSelStart, size());
        m_selEnd = std::min(s.redoSelEnd, size());
    } else {
        deselect();
        m_cursor = s.pos + int(s.inserted.size());
    }
}

void LineBuffer::rememberEarlierText(const QString &earlier, int cursor, int selStart,
                                     int selEnd, bool typed)
{
    const QStringView now(m_text);
    int pos = selStart < selEnd ? selStart : cursor;
    int end = selStart < selEnd ? selEnd : cursor;
    const qsizetype kept = earlier.size() - (end - pos);
    // Tests whether the current text is `earlier` with [pos, end) swapped out. Example: earlier
    // "abcd", now "abXcd", cursor 2, no selection: the first 2 and the last 2 units match, so one
    // unit "X" was inserted at 2.
    const bool replaced = pos >= 0 && end <= earlier.size() && cursor <= earlier.size()
                          && now.size() >= kept
                          && now.left(pos) == QStringView(earlier).left(pos)
                          && now.right(earlier.size() - end) == QStringView(earlier).mid(end);
    if (!replaced) {
        // Not a replacement of the selection: what differs between the two,
        // with the cursor after it.
        const qsizetype shorter = std::min(now.size(), earlier.size());
        qsizetype prefix = 0;
        while (prefix < shorter && now[prefix] == earlier[prefix])
            ++prefix;
        qsizetype suffix = 0;
        // The bound keeps the suffix from overlapping the prefix within the shorter text. Example:
        // "aa" to "aaa" gives prefix 2 and suffix 0, so the insertion is at 2.
        while (suffix < shorter - prefix
               && now[now.size() - 1 - suffix] == earlier[earlier.size() - 1 - suffix])
            ++suffix;
        pos = int(prefix);
        end = int(earlier.size() - suffix);
        cursor = end;
        selStart = selEnd = 0;
    }
    const QString removed = earlier.mid(pos, end - pos);
    // The inserted length is the current size minus what stayed of `earlier`; with the example
    // above, 5 - (4 - 0) = 1.
    const QString inserted = m_text.mid(pos, now.size() - (earlier.size() - (end - pos)));
    if (removed.isEmpty() && inserted.isEmpty())
        return;
    // Like a fresh step in change(), this drops anything that could be redone.
    m_history.resize(m_undoState);
    m_history.push_back({pos, removed, inserted, cursor, std::max(selStart, 0),
                         std::max(selEnd, 0), typed ? Run::Typing : Run::Closed});
    m_undoState = m_history.size();
    // A typed step stays open, so typing at its end joins it; a paste is closed at once.
    m_separator = !typed;
}

void LineBuffer::removeSelectedText()
{
    if (!hasSelection())
        return;
    separate();
    const int start = m_selStart;
    const int end = m_selEnd;
    change(Run::SelectionOnly, start, end - start, {});
    // The cursor sits at one end of the selection, so either way it ends at start. Example:
    // selection [3, 8) with the cursor at 8 gives 8 - (8 - 3) = 3.
    if (m_cursor > start)
        m_cursor -= std::min(m_cursor, end) - start;
    deselect();
}

void LineBuffer::insertAtCursor(const QString &text)
{
    const int room = m_maxLength - size();
    if (room <= 0 || text.isEmpty())
        return;
    const QString kept = text.size() > room ? text.left(room) : text;
    change(Run::Typing, m_cursor, 0, kept);
    m_cursor += int(kept.size());
}

void LineBuffer::change(Run run, int pos, int length, const QString &inserted)
{
    // Taken before apply() changes the text, so the step and the Change hold what was really
    // there.
    const QString removed = m_text.mid(pos, length);
    Step *open = openStep(run, pos, length);
    if (open) {
        switch (run) {
        case Run::Typing:
            open->inserted += inserted;
            break;
        case Run::Backspaces:
            // Each backspace removes just before the run, so the step's start moves back and the
            // removed unit goes in front. A delete removes at the same pos, so its units go after.
            open->pos = pos;
            open->removed.prepend(removed);
            break;
        case Run::Deletes:
            open->removed += removed;
            break;
        case Run::SelectionOnly:
        case Run::Closed:
            break;
        }
        // A SelectionOnly step that typing or deleting joined takes that kind from here on.
        open->run = run;
    } else {
        m_history.resize(m_undoState);
        if (!m_history.empty()) {
            // The line edit marks a separation with the cursor as its first
            // change of the new step left it: after the first character
            // typed, on the first one removed.
            Step &previous = m_history.back();
            previous.redoCursor = -1;
            if (m_separator) {
                // Example: after a separation, typing at cursor 5 gives redoCursor 6. A backspace
                // removing [4, 5) gives 4. Any other kind keeps the cursor where it was.
                previous.redoCursor = run == Run::Typing       ? m_cursor + 1
                                      : run == Run::Backspaces ? pos + length - 1
                                                               : m_cursor;
                previous.redoSelStart = m_selStart;
                previous.redoSelEnd = m_selEnd;
            }
        }
        m_history.push_back({pos, removed, inserted, m_cursor, m_selStart, m_selEnd, run});
        m_undoState = m_history.size();
        m_separator = false;
    }
    apply(pos, length, inserted, removed);
}

// The step a change of kind `run` at pos joins: the last one, when no
// separation came since, it is a run of the same kind (or only the removal of
// a selection so far) and the change continues it where it ends.
LineBuffer::Step *LineBuffer::openStep(Run run, int pos, int length)
{
    // A separation, an empty history, or a kind that always stands alone starts a new step.
    if (m_separator || m_undoState == 0 || run == Run::SelectionOnly || run == Run::Closed)
        return nullptr;
    Step &last = m_history[m_undoState - 1];
    if (last.run != run && last.run != Run::SelectionOnly)
        return nullptr;
    const int end = last.pos + int(last.inserted.size());
    bool continues = false;
    switch (run) {
    case Run::Typing:
        continues = pos == end;
        break;
    case Run::Backspaces:
        // A backspace continues the run only if what it removes ends where the run's removal
        // began, e.g. the run at 7 and a removal of [6, 7). A step that inserted text cannot take
        // removals.
        continues = last.inserted.isEmpty() && pos + length == last.pos;
        break;
    case Run::Deletes:
        continues = last.inserted.isEmpty() && pos == last.pos;
        break;
    case Run::SelectionOnly:
    case Run::Closed:
        break;
    }
    if (!continues)
        return nullptr;
    // After undo, the open step may be the one before redoable steps; joining it throws those
    // away.
    m_history.resize(m_undoState); // what could be redone is gone
    return &last;
}

void LineBuffer::apply(int pos, int length, const QString &inserted, const QString &removed)
{
    // QString's replace() copies the whole text even where nothing is
    // taken out; insert() and remove() only move what comes after pos.
    if (length == 0)
        m_text.insert(pos, inserted);
    else if (inserted.isEmpty())
        m_text.remove(pos, length);
    else
        m_text.replace(pos, length, inserted);
    // Every edit, undo and redo included, goes through here, so revision() and takeChanges() never
    // miss one.
    ++m_revision;
    m_changes.push_back({pos, removed, inserted});
}

} // namespace hitvane
