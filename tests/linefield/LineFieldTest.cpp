// The entry field keeps a long line itself; whatever the operator does to it
// must come out as Qt's line edit does it to the same text. So the tests run
// each case on a LineField and on a plain QLineEdit side by side and compare
// them after every step: the whole text, the cursor and the selection, what
// the clipboard got, and the pixels on the screen.

#include "linefield/LineField.h"

#include "support/CaseNames.h"
#include "support/Printers.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace hitvane::test {
namespace {

// What the operator sees of a field's text.
struct Seen {
    QString text;
    int cursor;
    int selStart; // equal to selEnd when nothing is selected
    int selEnd;
    bool operator==(const Seen &) const = default;
};

void PrintTo(const Seen &s, std::ostream *os)
{
    *os << "{" << s.text.size() << " characters, ending \""
        << s.text.right(12).toStdString() << "\", cursor " << s.cursor << ", selection "
        << s.selStart << ".." << s.selEnd << "}";
}

Seen seen(const QLineEdit &plain)
{
    const int start = plain.hasSelectedText() ? plain.selectionStart() : plain.cursorPosition();
    const int end = plain.hasSelectedText() ? plain.selectionEnd() : plain.cursorPosition();
    return {plain.text(), plain.cursorPosition(), start, end};
}

Seen seen(const LineField &field)
{
    return {field.wholeText(), field.lineCursor(), field.lineSelectionStart(),
            field.lineSelectionEnd()};
}

// A plain line edit and a LineField of the same size, font and text in one
// window.
//
// The field measures a scrolled line from a later start than the line edit
// does, so where a font's advances have fractions of a pixel the two place
// glyphs and the cursor's positions a fraction apart: the glyphs then draw a
// shade different and a click near a character's middle may land on either
// side. Fully hinted, the advances are whole pixels and everything must
// agree; the line at rest is compared in the default font as well.
struct SideBySide {
    explicit SideBySide(const QString &text, int maxLength = 1 << 20, bool hinted = true)
    {
        auto *layout = new QVBoxLayout(&window);
        for (QLineEdit *e : std::initializer_list<QLineEdit *>{&plain, &field}) {
            e->setParent(&window);
            e->setFixedSize(241, 25);
            e->setMaxLength(maxLength);
            // A click in one must not take the focus, and with it the
            // selection, from the other: a case gives the focus itself.
            e->setFocusPolicy(Qt::NoFocus);
            if (hinted) {
                QFont font = e->font();
                font.setHintingPreference(QFont::PreferFullHinting);
                e->setFont(font);
            }
            layout->addWidget(e);
        }
        plain.setText(text);
        plain.setCursorPosition(0);
        field.setWholeText(text);
        // Shown, so that both paint: the line edit scrolls when it paints.
        window.setFocusPolicy(Qt::StrongFocus);
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            ADD_FAILURE() << "the window did not show";
        window.setFocus();
    }
    ~SideBySide()
    {
        plain.setParent(nullptr);
        field.setParent(nullptr);
    }

    QWidget window;
    QLineEdit plain;
    LineField field;
};

// A line of words, spaces and separators, with a letter and its combining
// accent and a character beyond the 16-bit range near both ends: `length`
// characters or a few more.
QString wordyLine(int length)
{
    const QString ends = QString::fromUtf16(u"e\u0301t\u00e9 \U0001F600x ");
    QString line = ends;
    const QString words[] = {"alpha", "beta-gamma", "  delta.", "epsilon,", "zeta=eta", "(theta)"};
    for (int i = 0; line.size() < length - ends.size(); ++i)
        line += words[i % 6] + u' ';
    return line + ends;
}

using Step = std::function<void(QWidget *)>;

Step key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, int times = 1)
{
    return [=](QWidget *w) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(w, k, mods);
    };
}

Step type(const QString &text)
{
    return [=](QWidget *w) { QTest::keyClicks(w, text); };
}

// The mouse at x on the text's line.
QPoint at(int x)
{
    return QPoint(x, 12);
}

Step click(int x, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return [=](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, mods, at(x)); };
}

Step doubleClick(int x)
{
    return [=](QWidget *w) {
        QTest::mousePress(w, Qt::LeftButton, {}, at(x));
        QTest::mouseRelease(w, Qt::LeftButton, {}, at(x));
        QTest::mouseDClick(w, Qt::LeftButton, {}, at(x));
    };
}

// Pressed at `from`, moved through `through` (repainting there, as the
// screen follows the mouse) and let go.
Step drag(int from, std::vector<QPoint> through)
{
    return [=](QWidget *w) {
        QTest::mousePress(w, Qt::LeftButton, {}, at(from));
        for (const QPoint &p : through) {
            QTest::mouseMove(w, p);
            w->repaint();
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, through.back());
    };
}

// Text dropped from another program at x.
Step drop(int x, const QString &text)
{
    return [=](QWidget *w) {
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(at(x), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(w, &enter);
        QDropEvent dropped(QPointF(at(x)), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(w, &dropped);
    };
}

// What an input method sends: text composed so far, or text committed.
Step compose(const QString &preedit)
{
    return [=](QWidget *w) {
        QInputMethodEvent e(preedit, {});
        QApplication::sendEvent(w, &e);
    };
}

Step commit(const QString &text, int replaceFrom = 0, int replaceLength = 0)
{
    return [=](QWidget *w) {
        QInputMethodEvent e;
        e.setCommitString(text, replaceFrom, replaceLength);
        QApplication::sendEvent(w, &e);
    };
}

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

struct KeyCase {
    std::string name;
    int length;      // of the line
    int maxLength;   // of both fields
    std::vector<Step> steps;
    QString start = {}; // what the line starts with, before wordyLine()
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class Keys : public ::testing::TestWithParam<KeyCase> {};

// Every key the line edit knows, on a line long enough that the field keeps
// it itself, and far enough from the ends that the field lays out only part
// of it.
TEST_P(Keys, ActAsOnTheLineEdit)
{
    const KeyCase &c = GetParam();
    SideBySide pair(c.start + wordyLine(c.length), c.maxLength);
    ASSERT_TRUE(pair.field.keepsLongLine());
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const QString before = clipboard->text();
        c.steps[i](&pair.plain);
        pair.plain.repaint();
        const QString copied = clipboard->text();
        clipboard->setText(before);
        c.steps[i](&pair.field);
        pair.field.repaint();
        ASSERT_EQ(seen(pair.field), seen(pair.plain)) << "after step " << i;
        ASSERT_TRUE(clipboard->text() == copied) << "after step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineField, Keys,
    ::testing::Values(
        KeyCase{"TypingAtTheEndAndInside", 6000, 1 << 20,
                {key(Qt::Key_End), type("xyz"), key(Qt::Key_Left, {}, 2), type("Q"),
                 key(Qt::Key_Backspace), key(Qt::Key_Delete), key(Qt::Key_Delete),
                 key(Qt::Key_Home), type("first "), key(Qt::Key_Right, {}, 3),
                 key(Qt::Key_Backspace, {}, 2)}},
        KeyCase{"CharactersAndWords", 6000, 1 << 20,
                {key(Qt::Key_Right, {}, 2), key(Qt::Key_Right, kShift, 3),
                 key(Qt::Key_Right), key(Qt::Key_Right, kCtrl, 5),
                 key(Qt::Key_Right, kCtrlShift, 2), key(Qt::Key_Left),
                 key(Qt::Key_Left, kCtrl, 3), key(Qt::Key_Left, kCtrlShift), key(Qt::Key_Right),
                 key(Qt::Key_End), key(Qt::Key_Left, {}, 3), key(Qt::Key_Left, kCtrl, 4),
                 key(Qt::Key_Right, kCtrl, 6), key(Qt::Key_Home, kShift),
                 key(Qt::Key_End, kShift), key(Qt::Key_Left)}},
        KeyCase{"SelectAllThenTypeOverIt", 6000, 1 << 20,
                {key(Qt::Key_A, kCtrl), type("new"), key(Qt::Key_Z, kCtrl),
                 key(Qt::Key_Z, kCtrlShift), key(Qt::Key_Z, kCtrl), key(Qt::Key_Right),
                 type("!")}},
        KeyCase{"UndoTakesBackRunsOfTyping", 6000, 1 << 20,
                {key(Qt::Key_End), type("abc"), key(Qt::Key_Backspace, {}, 2),
                 key(Qt::Key_Home), type("q"), key(Qt::Key_Delete, {}, 3),
                 key(Qt::Key_Z, kCtrl), key(Qt::Key_Z, kCtrl), key(Qt::Key_Z, kCtrl),
                 key(Qt::Key_Z, kCtrlShift), key(Qt::Key_Z, kCtrl, 4),
                 key(Qt::Key_Z, kCtrlShift, 5),
                 type("z"), key(Qt::Key_Z, kCtrlShift), key(Qt::Key_Z, kCtrl)}},
        KeyCase{"CopyCutAndPaste", 6000, 1 << 20,
                {key(Qt::Key_Right, kCtrlShift, 2), key(Qt::Key_C, kCtrl), key(Qt::Key_End),
                 key(Qt::Key_V, kCtrl), key(Qt::Key_V, kCtrl), key(Qt::Key_Z, kCtrl),
                 key(Qt::Key_Left, kShift, 3), key(Qt::Key_X, kCtrl), key(Qt::Key_Z, kCtrl),
                 key(Qt::Key_Home), key(Qt::Key_End, kShift), key(Qt::Key_C, kCtrl),
                 key(Qt::Key_X, kCtrl), key(Qt::Key_V, kCtrl), key(Qt::Key_Insert, kShift),
                 key(Qt::Key_Z, kCtrl)}},
        KeyCase{"DeletingWordsAndLines", 6000, 1 << 20,
                {key(Qt::Key_End), key(Qt::Key_Backspace, kCtrl, 2), key(Qt::Key_Home),
                 key(Qt::Key_Delete, kCtrl, 2), key(Qt::Key_Right, kCtrl, 3),
                 key(Qt::Key_K, kCtrl), key(Qt::Key_Z, kCtrl), key(Qt::Key_U, kCtrl),
                 key(Qt::Key_Z, kCtrl, 3)}},
        KeyCase{"SurrogatesAndCombiningMarks", 6000, 1 << 20,
                {key(Qt::Key_Right), key(Qt::Key_Delete), key(Qt::Key_Right, {}, 3),
                 key(Qt::Key_Backspace), key(Qt::Key_Right, kShift, 2), key(Qt::Key_Delete),
                 key(Qt::Key_End), key(Qt::Key_Left, {}, 2), key(Qt::Key_Backspace),
                 key(Qt::Key_Backspace), key(Qt::Key_Z, kCtrl)}},
        // Backspace takes the whole pair before the cursor, also the first
        // character of the line.
        KeyCase{"BackspaceAfterASurrogatePairAtTheStart", 6000, 1 << 20,
                {key(Qt::Key_Home), key(Qt::Key_Right), key(Qt::Key_Backspace),
                 key(Qt::Key_Right), key(Qt::Key_Backspace), key(Qt::Key_Z, kCtrl),
                 key(Qt::Key_Right, {}, 2), key(Qt::Key_Backspace, {}, 2)},
                QString::fromUtf16(u"\U0001F600\U0001F601\u00e9 ")},
        KeyCase{"TheLengthLimitCutsTypingAndPastes", 6000, 6010,
                {key(Qt::Key_End), type("abcdefghijklmnopq"), key(Qt::Key_Home),
                 key(Qt::Key_Right, kCtrlShift, 3), key(Qt::Key_C, kCtrl),
                 key(Qt::Key_Backspace), key(Qt::Key_V, kCtrl), key(Qt::Key_V, kCtrl),
                 key(Qt::Key_Z, kCtrl)}},
        KeyCase{"ADisabledFieldTakesNoKeysNorClicks", 6000, 1 << 20,
                {key(Qt::Key_End), [](QWidget *w) { w->setEnabled(false); }, type("typed"),
                 key(Qt::Key_Backspace), click(40), doubleClick(120), drop(60, "dropped"),
                 [](QWidget *w) { w->setEnabled(true); }, type("typed")}},
        KeyCase{"KeysThatDoNothingHere", 6000, 1 << 20,
                {key(Qt::Key_Up), key(Qt::Key_Down, kCtrl), key(Qt::Key_Return),
                 key(Qt::Key_Escape), key(Qt::Key_F2), key(Qt::Key_Q, kCtrl)}},
        KeyCase{"MouseClicksAndDoubleClicks", 6000, 1 << 20,
                {click(40), click(150, kShift), click(90), doubleClick(120), doubleClick(3),
                 key(Qt::Key_End), click(200), click(10, kShift), doubleClick(230),
                 type("x"), click(1)}},
        KeyCase{"MouseDragsSelect", 6000, 1 << 20,
                {drag(30, {QPoint(80, 12), QPoint(160, 12)}),
                 drag(200, {QPoint(260, 12), QPoint(300, 12), QPoint(330, 12)}),
                 key(Qt::Key_End), drag(150, {QPoint(100, 12), QPoint(-20, 12), QPoint(-60, 12)}),
                 drag(100, {QPoint(120, 40)}), drag(100, {QPoint(90, -20)})}},
        KeyCase{"DropsFromOutside", 6000, 1 << 20,
                {drop(60, "dropped"), drop(2, "at the start "), key(Qt::Key_End),
                 drop(235, " at the end"), key(Qt::Key_Z, kCtrl), key(Qt::Key_Z, kCtrl),
                 key(Qt::Key_Home, kShift), drop(100, "over the selection")}},
        KeyCase{"ARightToLeftLine", 6000, 1 << 20,
                {key(Qt::Key_Right, {}, 3), key(Qt::Key_Left), key(Qt::Key_Right, kCtrl, 2),
                 key(Qt::Key_Left, kCtrlShift), type("x"), key(Qt::Key_End),
                 key(Qt::Key_Right, kCtrl, 3), key(Qt::Key_Left, kShift, 4)},
                QString::fromUtf16(u"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd, ")},
        KeyCase{"InputMethods", 6000, 1 << 20,
                {key(Qt::Key_End), compose("ka"), commit(QString::fromUtf16(u"か")),
                 key(Qt::Key_Left, {}, 4), commit("x"), commit("YZ", -2, 1),
                 key(Qt::Key_Home, kShift), commit("all"), key(Qt::Key_Z, kCtrl)}}),
    ByCaseName{});

// A line long enough to show that the part the field lays out follows the
// cursor: the keys go across the whole line and back.
TEST(LineField, KeysCrossTheWholeOfALongLine)
{
    SideBySide pair(wordyLine(40000));
    const std::vector<Step> steps = {key(Qt::Key_End), key(Qt::Key_Left, kCtrl, 7),
                                     key(Qt::Key_Home, kShift), key(Qt::Key_Right),
                                     key(Qt::Key_Right, kCtrlShift, 9), key(Qt::Key_End, kShift),
                                     key(Qt::Key_Left)};
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i](&pair.plain);
        steps[i](&pair.field);
        ASSERT_EQ(seen(pair.field), seen(pair.plain)) << "after step " << i;
    }
}

} // namespace
} // namespace hitvane::test

namespace hitvane::test {
namespace {

struct LookCase {
    std::string name;
    bool focused;
    std::vector<Step> steps;
    bool hinted = true; // see SideBySide
};

void PrintTo(const LookCase &c, std::ostream *os)
{
    *os << c.name;
}

class Looks : public ::testing::TestWithParam<LookCase> {
protected:
    static void SetUpTestSuite()
    {
        // The cursor shows steadily, so that both fields show it at once.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }
    static void TearDownTestSuite() { QGuiApplication::styleHints()->setCursorFlashTime(1000); }
};

// The field keeping a long line shows it as the line edit shows the same
// line: at rest from its start, scrolled to its end, with a selection, with
// the cursor, after typing.
TEST_P(Looks, AsTheLineEdit)
{
    const LookCase &c = GetParam();
    SideBySide pair(wordyLine(6000), 1 << 20, c.hinted);
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{&pair.plain, &pair.field}) {
        if (c.focused) {
            e->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
        }
        // Painted after each step, as the operator sees it.
        for (const Step &step : c.steps) {
            step(e);
            e->repaint();
        }
    }
    // Each shows the cursor while it has the focus.
    auto look = [&](QLineEdit *e) {
        if (c.focused) {
            e->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
        }
        return e->grab().toImage();
    };
    const QImage plain = look(&pair.plain);
    const QImage field = look(&pair.field);
    EXPECT_EQ(seen(pair.field), seen(pair.plain));
    EXPECT_TRUE(field == plain);
    if (field != plain) {
        plain.save(QString::fromStdString("/tmp/look-" + c.name + "-plain.png"));
        field.save(QString::fromStdString("/tmp/look-" + c.name + "-field.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineField, Looks,
    ::testing::Values(
        LookCase{"AtRestInTheDefaultFont", false, {}, false},
        LookCase{"SelectedInTheDefaultFont", false,
                 {key(Qt::Key_Right, kCtrl, 2), key(Qt::Key_Right, kCtrlShift, 3)}, false},
        LookCase{"WithTheCursorInTheDefaultFont", true, {key(Qt::Key_Right, kCtrl, 4)}, false},
        LookCase{"AtRest", false, {}},
        LookCase{"BackFromTheEnd", false, {key(Qt::Key_End), key(Qt::Key_Home)}},
        LookCase{"Composing", true, {key(Qt::Key_Right, kCtrl, 2), compose("composed")}},
        LookCase{"AtTheEnd", false, {key(Qt::Key_End)}},
        LookCase{"TypingAtTheEnd", true, {key(Qt::Key_End), type("typed at the end")}},
        LookCase{"TypingALongWayAtTheEnd", true,
                 {key(Qt::Key_End),
                  type(QString(60, u'w') + QString("typed on, well past the view: ").repeated(6))}},
        LookCase{"ScrolledLeftFromTheEnd", true,
                 {key(Qt::Key_End), key(Qt::Key_Left, kCtrl, 12), key(Qt::Key_Right, {}, 3)}},
        LookCase{"SelectedAcrossTheView", true,
                 {key(Qt::Key_End), key(Qt::Key_Left, kCtrlShift, 20)}},
        LookCase{"DeletedBackFromTheEnd", true,
                 {key(Qt::Key_End), key(Qt::Key_Left, kCtrl, 12), key(Qt::Key_End, kShift),
                  key(Qt::Key_Delete)}}),
    ByCaseName{});

} // namespace
} // namespace hitvane::test

namespace hitvane::test {
namespace {

// A short line that a paste, a drop or an input method makes long is taken
// over by the field, and undo still takes the change back.
TEST(LineField, ALineGrownLongIsTakenOverWithItsUndo)
{
    const QString pasted = wordyLine(LineField::kLongLine);
    struct Way {
        const char *name;
        std::vector<Step> steps;
    };
    const Way ways[] = {
        {"paste", {key(Qt::Key_Right, kCtrlShift), key(Qt::Key_V, kCtrl)}},
        {"drop", {drop(40, pasted)}},
        {"input method", {key(Qt::Key_End), commit(pasted)}},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        SideBySide pair("a short line");
        QGuiApplication::clipboard()->setText(pasted);
        std::vector<Step> steps = way.steps;
        steps.insert(steps.end(), {type("typed"), key(Qt::Key_Z, kCtrl), key(Qt::Key_Z, kCtrl),
                                   key(Qt::Key_Z, kCtrlShift), key(Qt::Key_Left, kCtrl, 2),
                                   type("more")});
        for (size_t i = 0; i < steps.size(); ++i) {
            steps[i](&pair.plain);
            steps[i](&pair.field);
            ASSERT_EQ(seen(pair.field), seen(pair.plain)) << "after step " << i;
            if (i == way.steps.size() - 1) {
                EXPECT_TRUE(pair.field.keepsLongLine());
            }
        }
        EXPECT_TRUE(pair.plain.text().contains(pasted.left(200)));
    }
}

// A text the line edit grows past the length itself (here its context menu's
// paste) is taken over once it has finished.
TEST(LineField, ALineGrownByTheLineEditsOwnMenuIsTakenOverAfterwards)
{
    LineField field;
    field.setWholeText("short");
    field.end(false);
    QGuiApplication::clipboard()->setText(wordyLine(LineField::kLongLine));
    field.paste();
    QApplication::processEvents();
    EXPECT_TRUE(field.keepsLongLine());
    EXPECT_EQ(field.wholeText(), "short" + QGuiApplication::clipboard()->text());
    EXPECT_EQ(field.text(), QString());
    QTest::keyClick(&field, Qt::Key_Z, kCtrl);
    EXPECT_EQ(field.wholeText(), "short");
}

// The context menu offers what the line edit's offers, enabled alike, and
// its entries act on the whole line.
TEST(LineField, TheContextMenuIsTheLineEdits)
{
    SideBySide pair(wordyLine(6000));
    QGuiApplication::clipboard()->setText("from the clipboard");
    auto menuOf = [](QLineEdit *e) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at(20), e->mapToGlobal(at(20)));
        QApplication::sendEvent(e, &event);
        return e->findChild<QMenu *>(QStringLiteral("qt_edit_menu"));
    };
    auto entries = [](QMenu *menu) {
        QStringList list;
        for (QAction *a : menu->actions())
            list << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (off)"));
        return list;
    };
    // Each state, then the entry chosen in it.
    const std::pair<std::vector<Step>, const char *> rounds[] = {
        {{}, "Select All"},
        {{}, "&Copy"},
        {{key(Qt::Key_End)}, "&Paste"},
        {{key(Qt::Key_Left, kCtrlShift, 2)}, "Cu&t"},
        {{}, "&Undo"},
        {{}, "&Redo"},
        {{key(Qt::Key_Home, kShift)}, "Delete"},
        {{}, "&Undo"},
    };
    for (const auto &[steps, choice] : rounds) {
        SCOPED_TRACE(choice);
        for (QLineEdit *e : std::initializer_list<QLineEdit *>{&pair.plain, &pair.field})
            for (const Step &step : steps)
                step(e);
        QMenu *plainMenu = menuOf(&pair.plain);
        QMenu *fieldMenu = menuOf(&pair.field);
        ASSERT_TRUE(plainMenu && fieldMenu);
        ASSERT_EQ(entries(fieldMenu), entries(plainMenu));
        auto chosen = [&](QMenu *menu) {
            for (QAction *a : menu->actions())
                if (a->text().section(u'\t', 0, 0) == QLatin1String(choice))
                    return a;
            return static_cast<QAction *>(nullptr);
        };
        chosen(plainMenu)->trigger();
        const QString plainCopied = QGuiApplication::clipboard()->text();
        chosen(fieldMenu)->trigger();
        EXPECT_EQ(seen(pair.field), seen(pair.plain));
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == plainCopied);
        delete plainMenu;
        delete fieldMenu;
    }
}

// The field's context menu policy holds for a long line as for the line edit.
TEST(LineField, AContextMenuPolicyHoldsForALongLine)
{
    SideBySide pair(wordyLine(6000));
    for (const Qt::ContextMenuPolicy policy :
         {Qt::NoContextMenu, Qt::PreventContextMenu, Qt::CustomContextMenu}) {
        SCOPED_TRACE(policy);
        auto outcome = [&](QLineEdit *e) {
            e->setContextMenuPolicy(policy);
            QSignalSpy asked(e, &QWidget::customContextMenuRequested);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at(20), e->mapToGlobal(at(20)));
            QApplication::sendEvent(e, &event);
            QMenu *menu = e->findChild<QMenu *>(QStringLiteral("qt_edit_menu"));
            delete menu;
            return std::pair(menu != nullptr, asked.count());
        };
        EXPECT_EQ(outcome(&pair.field), outcome(&pair.plain));
    }
}

// Screen readers read the whole line through the text interfaces, as they
// read a line edit's, and can edit it.
TEST(LineField, ScreenReadersReadAndEditTheWholeLine)
{
    SideBySide pair(wordyLine(6000));
    QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(&pair.plain);
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(&pair.field);
    ASSERT_TRUE(plain && field && field->textInterface() && field->editableTextInterface());
    auto compare = [&](const char *when) {
        SCOPED_TRACE(when);
        QAccessibleTextInterface *p = plain->textInterface();
        QAccessibleTextInterface *f = field->textInterface();
        EXPECT_EQ(field->role(), plain->role());
        EXPECT_TRUE(field->text(QAccessible::Value) == plain->text(QAccessible::Value));
        EXPECT_EQ(f->characterCount(), p->characterCount());
        EXPECT_TRUE(f->text(0, f->characterCount()) == p->text(0, p->characterCount()));
        EXPECT_EQ(f->cursorPosition(), p->cursorPosition());
        EXPECT_EQ(f->selectionCount(), p->selectionCount());
        int ps, pe, fs, fe;
        p->selection(0, &ps, &pe);
        f->selection(0, &fs, &fe);
        EXPECT_EQ(std::pair(fs, fe), std::pair(ps, pe));
        for (int offset : {-2, 0, 7, 3000, p->characterCount() - 3}) {
            for (auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                  QAccessible::LineBoundary}) {
                int s1, e1, s2, e2;
                EXPECT_TRUE(f->textAtOffset(offset, boundary, &s1, &e1)
                            == p->textAtOffset(offset, boundary, &s2, &e2))
                    << offset << " " << boundary;
                EXPECT_EQ(std::pair(s1, e1), std::pair(s2, e2)) << offset << " " << boundary;
            }
        }
    };
    compare("at rest");
    for (QAccessibleInterface *i : {plain, field}) {
        i->textInterface()->setSelection(0, 5990, 5995);
    }
    compare("after a selection");
    for (QAccessibleInterface *i : {plain, field}) {
        i->editableTextInterface()->insertText(3, "inserted");
        i->editableTextInterface()->deleteText(100, 140);
        i->editableTextInterface()->replaceText(5000, 5010, "replaced");
        i->textInterface()->setCursorPosition(4000);
    }
    compare("after editing");
    EXPECT_TRUE(pair.field.wholeText() == pair.plain.text());
    field->setText(QAccessible::Value, "all new");
    EXPECT_EQ(pair.field.wholeText(), "all new");
}

} // namespace
} // namespace hitvane::test

namespace hitvane::test {
namespace {

// Input methods ask the field what they ask the line edit, and get the same
// answers; of a long line they get the text around the cursor.
TEST(LineField, InputMethodsGetTheLineEditsAnswers)
{
    const QString text = wordyLine(300);
    SideBySide pair(text);
    pair.field.setLongLine(0);
    pair.field.setWholeText(text);
    ASSERT_TRUE(pair.field.keepsLongLine());
    const Qt::InputMethodQuery queries[] = {
        Qt::ImEnabled, Qt::ImCursorRectangle, Qt::ImAnchorRectangle, Qt::ImFont,
        Qt::ImCursorPosition, Qt::ImSurroundingText, Qt::ImCurrentSelection,
        Qt::ImMaximumTextLength, Qt::ImAnchorPosition, Qt::ImHints, Qt::ImReadOnly,
        Qt::ImAbsolutePosition, Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor};
    const std::vector<Step> states[] = {
        {}, {key(Qt::Key_Right, kCtrl, 3)}, {key(Qt::Key_Right, kCtrlShift, 2)},
        {key(Qt::Key_Left, kShift, 4)}};
    for (const auto &steps : states) {
        for (QLineEdit *e : std::initializer_list<QLineEdit *>{&pair.plain, &pair.field})
            for (const Step &step : steps) {
                step(e);
                e->repaint();
            }
        for (Qt::InputMethodQuery q : queries)
            EXPECT_EQ(pair.field.inputMethodQuery(q), pair.plain.inputMethodQuery(q)) << q;
        EXPECT_EQ(pair.field.inputMethodQuery(Qt::ImCursorPosition, QPointF(90, 10)),
                  pair.plain.inputMethodQuery(Qt::ImCursorPosition, QPointF(90, 10)));
    }

    LineField field;
    field.setMaxLength(1 << 20);
    const QString line = wordyLine(200000);
    field.setWholeText(line);
    field.setLineSelection(150000, 150010);
    const QString around = field.inputMethodQuery(Qt::ImSurroundingText).toString();
    const int cursor = field.inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int anchor = field.inputMethodQuery(Qt::ImAnchorPosition).toInt();
    EXPECT_LT(around.size(), 2000);
    EXPECT_EQ(field.inputMethodQuery(Qt::ImAbsolutePosition).toInt(), 150010);
    EXPECT_EQ(around.mid(anchor, cursor - anchor), line.mid(150000, 10));
    EXPECT_TRUE(line.mid(150010 - cursor, around.size()) == around);
}

} // namespace
} // namespace hitvane::test
