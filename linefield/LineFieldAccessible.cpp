/*
 * Gives screen readers a LineField as a line edit is given to them, but with the value, text,
 * selection and positions read from the field's whole line (wholeText(), lineCursor(),
 * lineSelectionStart/End(), lineCharacterRect(), linePositionAt()) rather than from the line
 * edit's own text. Every edit a reader asks for goes through replaceLineText() and every selection
 * or cursor move through setLineSelection(), so the field alone decides how a change is applied.
 * Word, line and other boundary queries are left to QAccessibleTextInterface's defaults, which
 * read the line through the text(start, end) and characterCount() given here. A factory builds the
 * interface for a field found by its class name, and installLineFieldAccessibility() registers
 * that factory once.
 */
#include "linefield/LineFieldAccessible.h"

#include "linefield/LineField.h"

#include <QAccessibleWidget>

namespace hitvane {

namespace {

// What Qt tells screen readers of a line edit, taken from the field's whole
// line rather than from the line edit's own text, which holds a long line
// only in part.
class LineFieldAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit LineFieldAccessible(LineField *field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {
        // The textChanged signal here is the line edit's own, which the header says speaks only of
        // a short line.
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    // The cast holds because lineFieldFactory makes this interface only for objects whose class is
    // hitvane::LineField.
    LineField *field() const { return static_cast<LineField *>(object()); }

    QString text(QAccessible::Text t) const override
    {
        QString str;
        // Only the Value comes from the whole line; an empty line, and every other kind of text,
        // falls back to the widget's own answer, and an empty Description falls back to the
        // placeholder.
        if (t == QAccessible::Value)
            str = field()->wholeText();
        if (str.isEmpty())
            str = QAccessibleWidget::text(t);
        if (str.isEmpty() && t == QAccessible::Description)
            str = field()->placeholderText();
        return str;
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        // Setting the value replaces the line from 0 to its current length, so it takes the same
        // path as any other edit by a reader.
        field()->replaceLineText(0, characterCount(), text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        if (field()->isReadOnly())
            state.readOnly = true;
        state.selectableText = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTextInterface

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // The field has at most one selection, so any other index answers 0 and 0.
        if (selectionIndex != 0)
            return;
        const int start = field()->lineSelectionStart();
        const int end = field()->lineSelectionEnd();
        // As the line edit: -1 for both when nothing is selected.
        *startOffset = start < end ? start : -1;
        *endOffset = start < end ? end : -1;
    }
    int selectionCount() const override
    {
        return field()->lineSelectionStart() < field()->lineSelectionEnd() ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        // Removing the selection collapses it onto the cursor, which stays where it was.
        if (selectionIndex == 0)
            field()->setLineSelection(field()->lineCursor(), field()->lineCursor());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            field()->setLineSelection(startOffset, endOffset);
    }

    int cursorPosition() const override { return field()->lineCursor(); }
    void setCursorPosition(int position) override { field()->setLineSelection(position, position); }

    QString text(int startOffset, int endOffset) const override
    {
        // A reversed range gives an empty text; mid() clips a range that runs past the end, so (5,
        // 100) on a 10-character line gives its last five characters.
        if (startOffset > endOffset)
            return QString();
        return field()->wholeText().mid(startOffset, endOffset - startOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override
    {
        // Qt's default implementation splits the text at the boundary after -2 has been turned
        // into the cursor's position.
        return QAccessibleTextInterface::textBeforeOffset(atCursor(offset), boundaryType,
                                                          startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override
    {
        return QAccessibleTextInterface::textAfterOffset(atCursor(offset), boundaryType,
                                                         startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                         int *startOffset, int *endOffset) const override
    {
        return QAccessibleTextInterface::textAtOffset(atCursor(offset), boundaryType, startOffset,
                                                      endOffset);
    }
    int characterCount() const override { return int(field()->wholeText().size()); }

    QRect characterRect(int offset) const override
    {
        QRect r = field()->lineCharacterRect(offset);
        // An empty rectangle means the character is not in the part that shows; a null one is
        // returned for it.
        if (r.isEmpty())
            return QRect();
        r.moveTo(field()->mapToGlobal(r.topLeft()));
        return r;
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        // The reader's point is global; the field works in its own coordinates.
        return field()->linePositionAt(field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The cursor passes the end first and is left at the start; the field scrolls after its
        // cursor.
        setCursorPosition(endIndex);
        setCursorPosition(startIndex);
    }
    // The line has no attributes: one run, the whole line, holds every
    // offset. A screen reader walks the runs to split a line by language and
    // joins them from the first start to the last end, so an empty run at an
    // offset (what Qt's line edit gives) would leave the last character out.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const int count = characterCount();
        // Offset count itself is accepted, so the position after the last character lies in the
        // run too: with 10 characters, offset 10 gives 0 to 10.
        if (offset < 0 || offset > count) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        *startOffset = 0;
        *endOffset = count;
        return QString();
    }

    // QAccessibleEditableTextInterface

    void deleteText(int startOffset, int endOffset) override
    {
        // Deleting is replacing with nothing; inserting (below) is replacing an empty range at the
        // offset.
        field()->replaceLineText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override
    {
        field()->replaceLineText(offset, offset, text);
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        field()->replaceLineText(startOffset, endOffset, text);
    }

private:
    // -2 stands for the cursor.
    int atCursor(int offset) const { return offset == -2 ? cursorPosition() : offset; }
};

QAccessibleInterface *lineFieldFactory(const QString &className, QObject *object)
{
    // The name carries the namespace, as a meta-object's class name does; the widget check
    // precedes the static_cast.
    if (className == QLatin1String("hitvane::LineField") && object && object->isWidgetType())
        return new LineFieldAccessible(static_cast<LineField *>(object));
    return nullptr;
}

} // namespace

void installLineFieldAccessibility()
{
    static const bool installed = [] {
        // The lambda runs on the first call only, so the factory is registered once however often
        // this is called.
        QAccessible::installFactory(lineFieldFactory);
        return true;
    }();
    (void)installed;
}

} // namespace hitvane
