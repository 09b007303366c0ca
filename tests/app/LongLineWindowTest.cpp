// What the operator does to a line of about 1 Mi characters in the window,
// from LOAD to the bytes SAVE writes: the field keeps the whole line through
// every edit, and SAVE writes exactly the line as edited.

#include "WindowFixture.h"
#include "linefield/LineField.h"
#include "config/Defaults.h"
#include "support/CaseNames.h"
#include "support/CommandFixture.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <functional>

namespace hitvane::test {
namespace {

// The first long line: words at both ends (the cursor keys step over them),
// a filler between, and room for 64 more characters before the limit.
const QString &longLine()
{
    // The line is built once. The sentence being repeated is 28 characters, so kMaxLineLength / 28
    // copies cover at least kMaxLineLength - 27 characters, and the cut leaves the whole line at
    // kMaxLineLength - 64. The head is 19 characters and the tail 17.
    static const QString line = [] {
        const QString head = "one two three four ";
        const QString tail = " alpha beta gamma";
        QString filler = QString("lorem ipsum dolor sit amet, ")
                             .repeated(kMaxLineLength / 28)
                             .left(kMaxLineLength - 64 - head.size() - tail.size());
        return head + filler + tail;
    }();
    return line;
}

// The file: the default lines, with the long line as the first value and
// another one of the limit's full length as the last.
Sections loadedSections(const QString &first = longLine())
{
    // The last ClientPage value sits at exactly the limit, so each save also shows that a second
    // full-length line survives LOAD and SAVE untouched.
    Sections s = defaultSections(WindowFixture::fixedNow());
    s[Server].values[0] = first;
    s[ClientPage].values[3] = QString(kMaxLineLength, u'z');
    return s;
}

// SetUp stores the file under this name but answers the open dialog with it in lower case, and
// still expects the long line to load.
const QString kFile = QStringLiteral("C:\\LONG.INI");

struct LongLineInTheWindow : WindowFixture {
    void SetUp() override
    {
        // The file's bytes are the sections' lines joined with CR LF, the same form saved() is
        // compared against.
        files.files[kFile] = crlfLines(linesOf(loadedSections()));
        window->show();
        // The window must be active before the clicks and keys, or they may not reach the field.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        dialogs.answerInput(QStringLiteral("c:\\long.ini"));
        QTest::mouseClick(control<QAbstractButton>("OpenFile"), Qt::LeftButton);
        field = control<LineField>("Text1_0");
        ASSERT_TRUE(field->keepsLongLine());
        ASSERT_TRUE(field->wholeText() == longLine());
        // The clipboard starts empty, so cases that copy nothing can expect the empty default of
        // copied.
        QGuiApplication::clipboard()->clear();
    }

    // Clicks the field at x, as the operator gives it the focus.
    void clickField(int x = 20)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(x, field->height() / 2));
    }
    void keys(Qt::Key key, Qt::KeyboardModifiers mods = {}, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(field, key, mods);
            field->repaint(); // the view follows, as it does on the screen
        }
    }
    void dropAt(int x, const QString &text)
    {
        QMimeData data;
        data.setText(text);
        const QPoint at(x, field->height() / 2);
        // A drag enter goes first and the drop follows at the same point, as a real drag would
        // deliver them. This lets the field place the text where x falls.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(field, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(field, &dropped);
    }
    QByteArray saved()
    {
        // The file already exists, so SAVE asks before replacing it. allAnswersUsed then confirms
        // that the question was really asked.
        dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
        QTest::mouseClick(control<QAbstractButton>("Save"), Qt::LeftButton);
        EXPECT_TRUE(dialogs.allAnswersUsed());
        return files.files[kFile];
    }

    LineField *field = nullptr;
};

struct OperatorCase {
    std::string name;
    std::function<void(LongLineInTheWindow &)> act;
    // The expected line is derived from the loaded long line, so each case states its edit rather
    // than a million characters.
    std::function<QString(const QString &)> expected; // the line, from the loaded one
    QString copied = {};                              // what the clipboard holds after
};

// Lets gtest print a case by its name instead of dumping the functions and the long strings.
void PrintTo(const OperatorCase &c, std::ostream *os)
{
    *os << c.name;
}

class Operator : public LongLineInTheWindow, public ::testing::WithParamInterface<OperatorCase> {};

TEST_P(Operator, KeepsTheWholeLineAndSaveWritesIt)
{
    const OperatorCase &c = GetParam();
    c.act(*this);
    const QString expected = c.expected(longLine());
    // The size is compared first so that a mismatch reports two numbers. The content check uses
    // ASSERT_TRUE so that neither string is printed.
    ASSERT_EQ(field->wholeText().size(), expected.size());
    ASSERT_TRUE(field->wholeText() == expected);
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == c.copied);
    // SAVE must write the loaded file with only the first Server value changed to the edited line.
    EXPECT_TRUE(saved() == crlfLines(linesOf(loadedSections(expected))));
}

QString same(const QString &line)
{
    return line;
}

INSTANTIATE_TEST_SUITE_P(
    LongLine, Operator,
    ::testing::Values(
        OperatorCase{"TabIntoItAndTypeOverIt",
                     [](LongLineInTheWindow &t) {
                         // Tab from Quit moves the focus into the field. The expected "x" means
                         // the whole old line was selected on entry and typed over.
                         t.control<QWidget>("Quit")->setFocus();
                         QTest::keyClick(t.control<QWidget>("Quit"), Qt::Key_Tab);
                         EXPECT_TRUE(t.field->hasFocus());
                         QTest::keyClicks(t.field, "x");
                     },
                     [](const QString &) { return QString("x"); }},
        OperatorCase{"EndAndTypeAtTheEnd",
                     [](LongLineInTheWindow &t) {
                         t.clickField();
                         t.keys(Qt::Key_End);
                         QTest::keyClicks(t.field, "XYZ");
                     },
                     [](const QString &l) { return l + "XYZ"; }},
        OperatorCase{"HomeAndTypeAtTheStart",
                     [](LongLineInTheWindow &t) {
                         t.clickField();
                         t.keys(Qt::Key_End);
                         t.keys(Qt::Key_Home);
                         QTest::keyClicks(t.field, "A");
                     },
                     [](const QString &l) { return "A" + l; }},
        OperatorCase{"SelectAllAndCopy",
                     [](LongLineInTheWindow &t) {
                         t.clickField();
                         t.keys(Qt::Key_A, Qt::ControlModifier);
                         t.keys(Qt::Key_C, Qt::ControlModifier);
                     },
                     same, longLine()},
        OperatorCase{"PasteBetweenWordsAtTheStart",
                     [](LongLineInTheWindow &t) {
                         QGuiApplication::clipboard()->setText("PASTED");
                         t.clickField(1);
                         // Three word steps from the start stop after "one two three ", which is
                         // offset 14, where the paste lands.
                         t.keys(Qt::Key_Right, Qt::ControlModifier, 3);
                         t.keys(Qt::Key_V, Qt::ControlModifier);
                     },
                     [](const QString &l) { return QString(l).insert(14, "PASTED"); }, "PASTED"},
        OperatorCase{"PasteBetweenWordsAtTheEnd",
                     [](LongLineInTheWindow &t) {
                         QGuiApplication::clipboard()->setText("PASTED");
                         t.clickField();
                         t.keys(Qt::Key_End);
                         // Two word steps back from the end stop before "beta gamma", 10
                         // characters from the end.
                         t.keys(Qt::Key_Left, Qt::ControlModifier, 2);
                         t.keys(Qt::Key_V, Qt::ControlModifier);
                     },
                     [](const QString &l) { return QString(l).insert(l.size() - 10, "PASTED"); },
                     "PASTED"},
        OperatorCase{"CutTheFirstWords",
                     [](LongLineInTheWindow &t) {
                         t.clickField(1);
                         // Selecting two words from the start takes "one two ", 8 characters,
                         // which the cut removes and leaves on the clipboard.
                         t.keys(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 2);
                         t.keys(Qt::Key_X, Qt::ControlModifier);
                     },
                     [](const QString &l) { return l.mid(8); }, "one two "},
        OperatorCase{"SelectAllAndCutEverything",
                     [](LongLineInTheWindow &t) {
                         t.clickField();
                         t.keys(Qt::Key_A, Qt::ControlModifier);
                         t.keys(Qt::Key_X, Qt::ControlModifier);
                     },
                     [](const QString &) { return QString(); }, longLine()},
        OperatorCase{"UndoAndRedo",
                     [](LongLineInTheWindow &t) {
                         t.clickField();
                         t.keys(Qt::Key_End);
                         QTest::keyClicks(t.field, "abc");
                         t.keys(Qt::Key_Backspace);
                         // After two undos the line is back to the loaded one, so the typed "abc"
                         // is one undo step and the backspace another. Two redos then give the
                         // line plus "ab".
                         t.keys(Qt::Key_Z, Qt::ControlModifier, 2);
                         EXPECT_TRUE(t.field->wholeText() == longLine());
                         t.keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 2);
                     },
                     [](const QString &l) { return l + "ab"; }},
        OperatorCase{"DeleteEverythingThenUndo",
                     [](LongLineInTheWindow &t) {
                         t.clickField();
                         t.keys(Qt::Key_A, Qt::ControlModifier);
                         // With the whole line selected, Delete empties the field, and one undo
                         // must bring back all of it.
                         t.keys(Qt::Key_Delete);
                         EXPECT_TRUE(t.field->wholeText().isEmpty());
                         t.keys(Qt::Key_Z, Qt::ControlModifier);
                     },
                     same},
        OperatorCase{"DropAtTheStart", [](LongLineInTheWindow &t) { t.dropAt(3, "DROP"); },
                     [](const QString &l) { return "DROP" + l; }},
        OperatorCase{"DropAtTheEnd",
                     [](LongLineInTheWindow &t) {
                         t.clickField();
                         t.keys(Qt::Key_End);
                         // After End the view shows the end of the line, so a drop near the right
                         // edge lands after the last character.
                         t.dropAt(t.field->width() - 4, "DROP");
                     },
                     [](const QString &l) { return l + "DROP"; }},
        OperatorCase{"ScreenReaderReadsAndEditsTheWholeLine",
                     [](LongLineInTheWindow &t) {
                         // The accessible value and text cover the whole line, not just the part
                         // on screen. Inserting at offset n appends.
                         QAccessibleInterface *a = QAccessible::queryAccessibleInterface(t.field);
                         EXPECT_TRUE(a->text(QAccessible::Value) == longLine());
                         QAccessibleTextInterface *text = a->textInterface();
                         const int n = int(longLine().size());
                         EXPECT_EQ(text->characterCount(), n);
                         EXPECT_TRUE(text->text(0, n) == longLine());
                         EXPECT_EQ(text->text(n - 5, n), "gamma");
                         a->editableTextInterface()->insertText(n, "!");
                     },
                     [](const QString &l) { return l + "!"; }},
        OperatorCase{"ThePasteStopsAtTheLimit",
                     [](LongLineInTheWindow &t) {
                         // The line has room for 64 more characters. Only 64 of the 100 pasted
                         // fit, the typed "typed" is refused, and the clipboard still holds all
                         // 100.
                         QGuiApplication::clipboard()->setText(QString(100, u'p'));
                         t.clickField();
                         t.keys(Qt::Key_End);
                         t.keys(Qt::Key_V, Qt::ControlModifier);
                         QTest::keyClicks(t.field, "typed");
                     },
                     [](const QString &l) { return l + QString(64, u'p'); }, QString(100, u'p')},
        OperatorCase{"ContextMenuSelectsAllAndCopies",
                     [](LongLineInTheWindow &t) {
                         // Each call opens the field's context menu and triggers the entries whose
                         // text starts with the given words. "&Copy" includes its mnemonic sign.
                         auto choose = [&](const QString &entry) {
                             QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 10),
                                                 t.field->mapToGlobal(QPoint(20, 10)));
                             QApplication::sendEvent(t.field, &e);
                             auto *menu = t.field->findChild<QMenu *>("qt_edit_menu");
                             ASSERT_NE(menu, nullptr);
                             for (QAction *a : menu->actions())
                                 if (a->text().startsWith(entry))
                                     a->trigger();
                             // The menu is deleted so that the next call's findChild gets the
                             // newly opened menu, not this one.
                             delete menu;
                         };
                         choose("Select All");
                         choose("&Copy");
                     },
                     same, longLine()}),
    ByCaseName{});

} // namespace
} // namespace hitvane::test
