#pragma once

#include <QLineEdit>
#include <memory>

namespace hitvane {

// An entry field for one line of the counter's file.
//
// A line of ordinary length lives in the plain line edit, which shows it as
// Qt shows every line edit. A long line (the file allows 1 Mi characters)
// would cost what Qt's line edit does with its whole text: it lays out and
// shapes every character when the text is set, on every keystroke and on
// every paint, tens of megabytes and a good part of a second for each field.
// So a line longer than kLongLine characters is kept by the field itself (a
// LineBuffer) and only the part of it around what shows is laid out, while
// the field looks and answers as the line edit does: focus, the cursor keys,
// typing, the mouse, selection, the clipboard and the X selection, undo and
// redo, dragging and dropping, the context menu, input methods and what
// screen readers read all act on the whole line. A short line that grows past
// the length by a paste, a drop or an input method is taken over then (undo
// takes back that change, not the line edit's earlier history); a long line
// stays with the field until setWholeText() gives it another text.
//
// One thing differs: a long line shows as a left-to-right paragraph, from
// its first character at the left, even when it begins with right-to-left
// text (Hebrew, Arabic), which the line edit shows from the right. What the
// window's fields never use is left to the line edit and holds for short
// lines only: echo modes other than Normal, input masks, validators,
// completers, alignments other than the left, and the clear button.
//
// The window sets and reads the line with setWholeText() and wholeText(). The
// line edit's own text() and its signals speak only of a short line: for a
// long one the line edit holds an empty text.
class LineField : public QLineEdit {
    Q_OBJECT
public:
    // A line of more characters than this is long.
    static constexpr int kLongLine = 4096;

    explicit LineField(QWidget *parent = nullptr);
    ~LineField() override;

    // The whole line (cut to maxLength()), shown from its start, with the undo
    // history forgotten.
    void setWholeText(const QString &text);
    QString wholeText() const;
    // True while the field keeps a long line itself.
    bool keepsLongLine() const { return m_long != nullptr; }
    // Moves the length from which a line is long: tests run the field's own
    // keeping of a line on short texts.
    void setLongLine(int length) { m_longLine = length; }

    // What screen readers read and edit (LineFieldAccessible), in positions of
    // the whole line. A selection start and end are equal when nothing is
    // selected; a rectangle or position is in the field's coordinates.
    int lineCursor() const;
    int lineSelectionStart() const;
    int lineSelectionEnd() const;
    // Selects [start, end) with the cursor at end; start == end only moves it.
    void setLineSelection(int start, int end);
    void replaceLineText(int start, int end, const QString &text);
    QRect lineCharacterRect(int pos) const; // empty when the character does not show
    int linePositionAt(const QPoint &point) const;

    QVariant inputMethodQuery(Qt::InputMethodQuery property) const override;
    // The form input methods call with an argument.
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery property, QVariant argument) const;

protected:
    bool event(QEvent *e) override;

private:
    class LongLine;

    void noteShortText(const QString &text);
    void noteShortSelection();
    // Takes over a short line that grew past kLongLine; `typed`: by a drop
    // or an input method, whose text undo takes back with what is typed
    // right after it.
    void takeOverGrownLine(bool typed = false);
    void setBaseText(const QString &text);

    std::unique_ptr<LongLine> m_long;
    int m_longLine = kLongLine;
    // The line edit's text as of its last two changes, while the line is
    // short: a line taken over can still undo the change that made it long.
    struct Selection {
        int cursor = 0;
        int start = 0;
        int end = 0;
    };
    QString m_shortText;
    QString m_shortBefore;
    Selection m_shortSelection;
    Selection m_selectionBefore;
    bool m_growing = false;
    bool m_settingBase = false;
};

} // namespace hitvane
