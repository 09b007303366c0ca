#pragma once

#include <QString>
#include <QTextLayout>
#include <utility>
#include <vector>

namespace hitvane {

// The text as a line edit shows it: control characters (but the tab), line
// and paragraph separators and the object replacement character as spaces,
// so that no font draws a box for them.
QString shownText(QStringView text);

// The text of a one-line entry field held apart from any drawing: the whole
// line, the cursor, the selection and the undo history, edited the way Qt's
// line edit edits its own text. The entry field (LineField) keeps a long line
// here and draws only the part that shows; everything the operator does goes
// through these operations, so it acts on the whole line.
//
// Positions are UTF-16 code units from the start of the line, as in QString.
// What the line edit does is kept to its details: the cursor steps over a
// letter with its combining marks and over a surrogate pair at once, words
// end where the line edit's words end, Backspace removes one code unit (a
// surrogate pair at once), Delete a whole character, and text beyond the
// length limit is cut off. Undo takes back what the line edit takes back in
// one step: a run of typed text, a run of Backspaces or of Deletes, each with
// a selection that it replaced, and every paste on its own; moving the cursor
// ends a run. Undo puts the cursor and the selection back where they were
// before the step, redo leaves the cursor after it.
class LineBuffer {
public:
    // One change to the text: at pos, `removed` gave way to `inserted`.
    struct Change {
        int pos = 0;
        QString removed;
        QString inserted;
    };

    explicit LineBuffer(int maxLength);

    // The longest text the buffer takes; what goes beyond is cut off. A
    // smaller limit cuts nothing already there.
    void setMaxLength(int maxLength) { m_maxLength = maxLength; }
    int maxLength() const { return m_maxLength; }

    // Replaces the whole text (cut to the limit), forgetting the history; the
    // cursor goes to `cursor`, nothing is selected. Not a Change.
    void setText(const QString &text, int cursor = 0);
    const QString &text() const { return m_text; }
    int size() const { return int(m_text.size()); }
    // Counts every change to the text, setText included.
    quint64 revision() const { return m_revision; }

    int cursor() const { return m_cursor; }
    bool hasSelection() const { return m_selStart < m_selEnd; }
    // Both equal to the cursor when nothing is selected.
    int selectionStart() const { return hasSelection() ? m_selStart : m_cursor; }
    int selectionEnd() const { return hasSelection() ? m_selEnd : m_cursor; }
    // The end of the selection the cursor is not at.
    int anchor() const;
    QString selectedText() const;
    bool allSelected() const { return !m_text.isEmpty() && m_selStart == 0 && m_selEnd == size(); }

    // Where the cursor goes from pos by one character or one word. The line
    // edit steps over what it shows, where control characters are spaces.
    int nextCharacter(int pos) const { return step(pos, QTextLayout::SkipCharacters, true); }
    int previousCharacter(int pos) const { return step(pos, QTextLayout::SkipCharacters, false); }
    int nextWord(int pos) const { return step(pos, QTextLayout::SkipWords, true); }
    int previousWord(int pos) const { return step(pos, QTextLayout::SkipWords, false); }

    // Moves the cursor; with mark the selection stretches from its anchor to
    // pos. Moving ends the undo step that was being typed.
    void moveCursor(int pos, bool mark);
    // As QLineEdit::setSelection: length characters from start, the cursor at
    // the far end (start + length); a negative length selects backwards.
    void setSelection(int start, int length);
    void selectAll();
    void deselect() { m_selStart = m_selEnd = 0; }
    // The word at pos without the spaces after it, as a double click selects.
    void selectWordAt(int pos);

    // Typed text and text from an input method: replaces the selection and
    // goes in at the cursor, cut at the limit.
    void insert(const QString &text);
    // A paste or a drop: the same, as an undo step of its own.
    void paste(const QString &text);
    void backspace();
    void del();
    // Removes the selected text as an undo step of its own.
    void removeSelection();
    // Replaces [start, end) by text (cut at the limit) as an undo step of its
    // own, the cursor after it: what a screen reader edits.
    void replace(int start, int end, const QString &text);

    bool isUndoAvailable() const { return m_undoState > 0; }
    bool isRedoAvailable() const { return m_undoState < m_history.size(); }
    void undo();
    void redo();
    // The next change starts an undo step of its own.
    void separate() { m_separator = true; }
    // Records as one undo step that the text was `earlier`, with the cursor
    // at `cursor` and [selStart, selEnd) selected, before what was selected
    // (or nothing, at the cursor) was replaced to make the text what it is:
    // undo gives back the earlier text, cursor and selection. A typed text
    // (not a paste) goes on as typing does: what is typed next at its end
    // joins its undo step.
    void rememberEarlierText(const QString &earlier, int cursor, int selStart, int selEnd,
                             bool typed);

    // The changes to the text since the last call, in the order they were
    // made.
    std::vector<Change> takeChanges() { return std::exchange(m_changes, {}); }

private:
    // How an undo step ends: the line edit takes back a run of changes of one
    // kind, with the removal of the selection that began it.
    enum class Run { SelectionOnly, Typing, Backspaces, Deletes, Closed };
    // One undo step: together its changes replaced `removed` at pos by
    // `inserted`. The cursor and selection before it come back with undo.
    // Redo leaves the cursor after the step, unless the next step was
    // separated from it: then the line edit puts back where the operator had
    // gone by the time the next step began (redoCursor, -1 for none).
    struct Step {
        int pos = 0;
        QString removed;
        QString inserted;
        int cursorBefore = 0;
        int selStartBefore = 0;
        int selEndBefore = 0;
        Run run = Run::Closed;
        int redoCursor = -1;
        int redoSelStart = 0;
        int redoSelEnd = 0;
    };

    int step(int pos, QTextLayout::CursorMode mode, bool forward) const;
    void clampPositions();
    void removeSelectedText();
    void insertAtCursor(const QString &text);
    // Records a change of kind `run` in the history (into the open step when
    // the line edit would take both back together) and makes it.
    void change(Run run, int pos, int length, const QString &inserted);
    Step *openStep(Run run, int pos, int length);
    void apply(int pos, int length, const QString &inserted, const QString &removed);

    QString m_text;
    int m_maxLength;
    int m_cursor = 0;
    int m_selStart = 0;
    int m_selEnd = 0;
    quint64 m_revision = 0;
    std::vector<Step> m_history;
    size_t m_undoState = 0;
    bool m_separator = false;
    std::vector<Change> m_changes;
};

} // namespace hitvane
