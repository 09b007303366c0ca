// The Qt dialogs, driven headless: a timer finds the modal box, checks it,
// and answers it with a key or a button the way the operator would.

#include "app/QtDialogs.h"
#include "config/LoadReport.h"
#include "config/SaveQuestions.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include "display/FrameImages.h"
#include "support/Printers.h"
#include <gtest/gtest.h>

using namespace hitvane;

namespace {

// Calls act with the active modal widget as soon as there is one.
void whenModal(std::function<void(QWidget *)> act)
{
    // The timer has no parent and fires from whatever event loop is running, including the one the
    // modal box runs, so whenModal must be armed before the blocking call that opens the box.
    // Polling every 5 ms, it frees itself with deleteLater once a modal widget turns up.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            // Stopping before act runs means act is called once only, even when act spins the
            // event loop itself, as qWaitForWindowActive in focusEachThenEnter does.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

// Each value is one way the operator answers a box. Escape and Enter are key presses on the box,
// and CloseBox closes its window. Ok, Cancel and Retry click that button, and each EnterOn value
// moves the focus over every button and then presses Enter on the named one.
enum class Action {
    Escape, CloseBox, Enter, Ok, Cancel, Retry,
    EnterOnOk, EnterOnCancel, EnterOnRetry,
};

// Moves the focus to each button of an open box in turn and checks that the
// default button stays the box's default all the while, as Qt and a screen
// reader (through the accessible state) see it; then presses Enter on one.
void focusEachThenEnter(QDialog *box, QAbstractButton *expectedDefault, QWidget *enterOn)
{
    // Focus only takes effect in an active window, so the box is activated and waited for before
    // any setFocus. A failed ASSERT here returns from this function only, not from the test.
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
    ASSERT_GE(buttons.size(), 1);
    // The outer loop moves the focus and the inner loop checks every button each time. For
    // example, on an OK/Cancel box whose default is OK, with the focus on Cancel, OK must still
    // report isDefault and Cancel must not.
    for (QPushButton *focused : buttons) {
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focused->hasFocus());
        for (QPushButton *button : buttons) {
            const bool isDefault = button == expectedDefault;
            EXPECT_EQ(button->isDefault(), isDefault)
                << button->text().toStdString() << " with the focus on " << focused->text().toStdString();
            // The accessible state's defaultButton flag is what a screen reader reads, so it is
            // checked alongside Qt's own isDefault.
            EXPECT_EQ(bool(QAccessible::queryAccessibleInterface(button)->state().defaultButton), isDefault)
                << button->text().toStdString() << " with the focus on " << focused->text().toStdString();
        }
    }
    // Enter goes to the widget that has the focus, so enterOn decides which button the keypress
    // answers with.
    enterOn->setFocus(Qt::TabFocusReason);
    QTest::keyClick(enterOn, Qt::Key_Return);
}


// The box's text, title, icon, buttons and text format are recorded while it is open, to be
// compared after messageBox has returned.
struct Seen {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
};

// The box is answered inside whenModal's callback while messageBox blocks. seen is captured by
// reference and is filled before messageBox returns, so it is never used after answerBox ends.
MessageAnswer answerBox(QtDialogs &dialogs, const QString &text, MessageStyle style, Action action,
                        Seen &seen)
{
    whenModal([&seen, action, style](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        // This is copied before any button is pressed, while the box still exists.
        seen = {box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                box->textFormat()};
        // The buttons the operator clicks, and those Enter is pressed on
        // after the focus has visited every button.
        using B = QMessageBox;
        // At most one entry matches the action, so each box gets a single answer from these tables
        // or from the keys below.
        const std::pair<Action, B::StandardButton> clicks[] = {
            {Action::Ok, B::Ok}, {Action::Cancel, B::Cancel}, {Action::Retry, B::Retry},
        };
        const std::pair<Action, B::StandardButton> entersOn[] = {
            {Action::EnterOnOk, B::Ok}, {Action::EnterOnCancel, B::Cancel},
            {Action::EnterOnRetry, B::Retry},
        };
        // For Ok, Cancel and Retry, the matching button is clicked directly, with no focus moves.
        for (const auto &[a, button] : clicks) {
            if (a == action)
                box->button(button)->click();
        }
        for (const auto &[a, button] : entersOn) {
            if (a != action)
                continue;
            // Retry is the default where the box has it, Cancel where the
            // style says so, else OK.
            const B::StandardButton defaultButton =
                box->button(B::Retry)                                  ? B::Retry
                : style == MessageStyle::ExclamationOkCancelDefaultCancel ? B::Cancel
                                                                          : B::Ok;
            focusEachThenEnter(box, box->button(defaultButton), box->button(button));
        }
        // The Escape, Enter and CloseBox actions act on the box as a whole. The click and EnterOn
        // actions match none of these branches.
        if (action == Action::Escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == Action::Enter)
            QTest::keyClick(box, Qt::Key_Return);
        else if (action == Action::CloseBox)
            box->close();
    });
    // The title is always "Title", which the test checks through seen.title.
    return dialogs.messageBox(text, "Title", style);
}

TEST(QtDialogs, MessageBoxStylesAndAnswers)
{
    using B = QMessageBox;
    using S = MessageStyle;
    using A = MessageAnswer;
    struct Case {
        MessageStyle style;
        Action action;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        MessageAnswer answer;
    };
    // Each row gives the style, the operator's action, and the icon, buttons and answer expected.
    // Escape and the close box give Cancel wherever the box has Cancel, and Ok on the box with OK
    // alone.
    const Case cases[] = {
        {S::Exclamation, Action::Ok, B::Warning, B::Ok, A::Ok},
        {S::Exclamation, Action::Escape, B::Warning, B::Ok, A::Ok},
        {S::Exclamation, Action::CloseBox, B::Warning, B::Ok, A::Ok},
        {S::ExclamationOkCancel, Action::Ok, B::Warning, B::Ok | B::Cancel, A::Ok},
        {S::ExclamationOkCancel, Action::Cancel, B::Warning, B::Ok | B::Cancel, A::Cancel},
        {S::ExclamationOkCancel, Action::Escape, B::Warning, B::Ok | B::Cancel, A::Cancel},
        {S::ExclamationOkCancel, Action::CloseBox, B::Warning, B::Ok | B::Cancel, A::Cancel},
        {S::ExclamationRetryCancel, Action::Retry, B::Warning, B::Retry | B::Cancel, A::Retry},
        {S::ExclamationRetryCancel, Action::Cancel, B::Warning, B::Retry | B::Cancel, A::Cancel},
        {S::ExclamationRetryCancel, Action::Escape, B::Warning, B::Retry | B::Cancel, A::Cancel},
        {S::ExclamationRetryCancel, Action::CloseBox, B::Warning, B::Retry | B::Cancel, A::Cancel},
        {S::OkCancel, Action::Ok, B::NoIcon, B::Ok | B::Cancel, A::Ok},
        {S::OkCancel, Action::Escape, B::NoIcon, B::Ok | B::Cancel, A::Cancel},
        {S::OkCancel, Action::CloseBox, B::NoIcon, B::Ok | B::Cancel, A::Cancel},
        {S::OkCancel, Action::Enter, B::NoIcon, B::Ok | B::Cancel, A::Ok},
        // A question whose safe answer is Cancel: Enter, Escape and the
        // close box all give Cancel.
        {S::ExclamationOkCancelDefaultCancel, Action::Ok, B::Warning, B::Ok | B::Cancel, A::Ok},
        {S::ExclamationOkCancelDefaultCancel, Action::Cancel, B::Warning, B::Ok | B::Cancel, A::Cancel},
        {S::ExclamationOkCancelDefaultCancel, Action::Enter, B::Warning, B::Ok | B::Cancel, A::Cancel},
        {S::ExclamationOkCancelDefaultCancel, Action::Escape, B::Warning, B::Ok | B::Cancel, A::Cancel},
        {S::ExclamationOkCancelDefaultCancel, Action::CloseBox, B::Warning, B::Ok | B::Cancel, A::Cancel},
        // The default button stays the default while the focus moves (Qt
        // passes no change of the default state on to screen readers), and
        // Enter presses the focused button.
        {S::Exclamation, Action::EnterOnOk, B::Warning, B::Ok, A::Ok},
        {S::ExclamationOkCancel, Action::EnterOnOk, B::Warning, B::Ok | B::Cancel, A::Ok},
        {S::ExclamationOkCancel, Action::EnterOnCancel, B::Warning, B::Ok | B::Cancel, A::Cancel},
        {S::ExclamationRetryCancel, Action::EnterOnRetry, B::Warning, B::Retry | B::Cancel, A::Retry},
        {S::ExclamationRetryCancel, Action::EnterOnCancel, B::Warning, B::Retry | B::Cancel, A::Cancel},
        {S::OkCancel, Action::EnterOnCancel, B::NoIcon, B::Ok | B::Cancel, A::Cancel},
        {S::ExclamationOkCancelDefaultCancel, Action::EnterOnOk, B::Warning, B::Ok | B::Cancel, A::Ok},
        {S::ExclamationOkCancelDefaultCancel, Action::EnterOnCancel, B::Warning, B::Ok | B::Cancel, A::Cancel},
    };
    // One window and one QtDialogs serve every case, since each messageBox call returns before the
    // next case arms whenModal.
    QWidget window;
    QtDialogs dialogs(&window);
    for (const Case &c : cases) {
        Seen seen;
        // The text holds markup and a backslash. Because the format must be PlainText, the "<b>"
        // is shown as typed and the text comes back unchanged.
        const MessageAnswer answer = answerBox(dialogs, "<b>Replace</b> contents of C:\\A.INI?", c.style,
                                     c.action, seen);
        EXPECT_EQ(answer, c.answer) << int(c.style) << " action " << int(c.action);
        EXPECT_EQ(seen.icon, c.icon) << int(c.style);
        EXPECT_EQ(seen.buttons, c.buttons) << int(c.style);
        EXPECT_EQ(seen.text, "<b>Replace</b> contents of C:\\A.INI?");
        EXPECT_EQ(seen.title, "Title");
        EXPECT_EQ(seen.format, Qt::PlainText);
    }
}

// The program's own boxes as the operator sees them: title, text, icon,
// buttons left to right as Qt lays them out here, the default button (which
// Enter presses) and what each answer gives back.
TEST(QtDialogs, TheProgramsBoxesAsTheOperatorSeesThem)
{
    const QString name = "C:\\HITS.INI";
    LoadReport moved;
    moved.moved.add(3);
    LoadReport dropped;
    // Seven dropped lines, 24 to 30. The expected text names the first five and counts the
    // remaining 2 as "2 other lines".
    for (int line = 24; line <= 30; ++line)
        dropped.dropped.add(line);
    NamedLines added;
    added.add({23, QString(), false});
    const QList<ConflictingLine> both{{8, "six window", "six file"}};
    // An empty pressed field means Enter is pressed, which answers with the default button. An
    // empty text field leaves the text unchecked.
    struct Case {
        const char *name;
        bool linesBox;
        Question question;
        QString text;           // as the box shows it
        QStringList buttons;    // their captions, access keys taken out
        QString defaultButton;
        QString pressed;        // the button clicked ("" presses Enter)
        int answer;             // MessageAnswer or LinesAnswer
    };
    const QString ok = "OK", cancel = "Cancel";
    // Cancel is the default wherever OK or a Keep choice would overwrite or drop lines. The "…Ok"
    // and "Keep…" rows click a button instead of pressing Enter, to check each answer.
    const Case cases[] = {
        {"ReplaceChangedFile", false,
         changedFileQuestion(name, FileChange::Changed, KnownFrom::Load, added),
         "The file C:\\HITS.INI has changed since it was loaded, in a way that cannot be merged "
         "with the window line by line.\n\nOK replaces it with the contents of the window and "
         "drops what another program changed or added:\n\nline 24\n\nCancel writes nothing: the "
         "file stays as it is.",
         {ok, cancel}, cancel, "", int(MessageAnswer::Cancel)},
        {"ReplaceChangedFileOk", false,
         changedFileQuestion(name, FileChange::Changed, KnownFrom::Load, added), "", {ok, cancel},
         cancel, ok, int(MessageAnswer::Ok)},
        {"CreateFileAgain", false, changedFileQuestion(name, FileChange::Removed, KnownFrom::Load),
         "", {ok, cancel}, cancel, "", int(MessageAnswer::Cancel)},
        {"ReplaceFileNotLoaded", false,
         changedFileQuestion(name, FileChange::Changed, KnownFrom::Nothing, {}, false), "",
         {ok, cancel}, cancel, "", int(MessageAnswer::Cancel)},
        // Nothing is lost either way: OK is the default, as in "Replace File?".
        {"SaveIntoChangedFile", false, mergeQuestion(name, KnownFrom::Load, added), "",
         {ok, cancel}, ok, "", int(MessageAnswer::Ok)},
        {"KeepWhichLines", true, conflictingLinesQuestion(name, KnownFrom::Load, both), "",
         {"Keep Window's Lines", "Keep File's Lines", cancel}, cancel, "", int(LinesAnswer::Cancel)},
        {"KeepWhichLinesWindow", true, conflictingLinesQuestion(name, KnownFrom::Save, both), "",
         {"Keep Window's Lines", "Keep File's Lines", cancel}, cancel, "Keep Window's Lines",
         int(LinesAnswer::KeepWindow)},
        {"KeepWhichLinesFile", true, conflictingLinesQuestion(name, KnownFrom::Load, both), "",
         {"Keep Window's Lines", "Keep File's Lines", cancel}, cancel, "Keep File's Lines",
         int(LinesAnswer::KeepFile)},
        {"SaveAsUtf8", false, utf8Question(3, {}),
         "The window's line 4 (Server, third field) holds characters that the file's Windows "
         "code page (1252) cannot hold.\n\nOK saves the whole file as UTF-8: every line keeps its "
         "characters.\n\nCancel writes nothing: the file stays as it is.",
         {ok, cancel}, cancel, "", int(MessageAnswer::Cancel)},
        {"SaveAsUtf8Ok", false, utf8Question(12, {}), "", {ok, cancel}, cancel, ok,
         int(MessageAnswer::Ok)},
        {"TrySavingAgain", false, keepsChangingQuestion(name, 3), "", {ok, cancel}, cancel, "",
         int(MessageAnswer::Cancel)},
        {"NotSaved", false, nothingSavedMessage(name), "Nothing was written to C:\\HITS.INI.",
         {ok}, ok, "", int(MessageAnswer::Ok)},
        {"LinesMoved", false,
         {loadReportText(moved), loadReportTitle(moved), MessageStyle::Exclamation},
         "Line 3 of the file is in the window but will be written at another line number.", {ok},
         ok, "", int(MessageAnswer::Ok)},
        {"LinesNotLoaded", false,
         {loadReportText(dropped), loadReportTitle(dropped), MessageStyle::Exclamation},
         "Lines 24, 25, 26, 27, 28 and 2 other lines of the file are not in the window: saving "
         "will drop them.",
         {ok}, ok, "", int(MessageAnswer::Ok)},
    };
    QWidget window;
    QtDialogs dialogs(&window);
    // Removes the '&' access-key markers, so that "&OK" compares equal to "OK".
    const auto caption = [](const QAbstractButton *b) { return b->text().remove(u'&'); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString title, text, defaultButton;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QList<QAbstractButton *> shown = box->buttons();
            // Buttons are ordered by their x position within the window, giving left-to-right
            // order. That order only appears in the failure message, because the check below
            // compares sorted lists: the layout differs between platforms.
            std::sort(shown.begin(), shown.end(), [](QAbstractButton *a, QAbstractButton *b) {
                return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
            });
            for (QAbstractButton *b : shown)
                buttons << caption(b);
            // A box with no default button records an empty caption.
            defaultButton = box->defaultButton() ? caption(box->defaultButton()) : QString();
            // An empty pressed field presses Enter and returns, so that no button is clicked as
            // well.
            if (c.pressed.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            for (QAbstractButton *b : shown) {
                if (caption(b) == c.pressed)
                    b->click();
            }
        });
        // linesBox returns a LinesAnswer and messageBox returns a MessageAnswer. Both are compared
        // as int so that one Case field can hold either.
        const int answer =
            c.linesBox ? int(dialogs.linesBox(c.question.text, c.question.title))
                       : int(dialogs.messageBox(c.question.text, c.question.title, c.question.style));
        EXPECT_EQ(title, c.question.title);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(text, c.text);
        }
        // Every box in the table is expected to show the warning icon.
        EXPECT_EQ(icon, QMessageBox::Warning);
        // Sorted copies make the comparison independent of button order.
        QStringList sortedSeen = buttons, sortedExpected = c.buttons;
        sortedSeen.sort();
        sortedExpected.sort();
        EXPECT_EQ(sortedSeen, sortedExpected) << buttons.join(" | ").toStdString();
        EXPECT_EQ(defaultButton, c.defaultButton);
        EXPECT_EQ(answer, c.answer);
    }
    // The titles, as the operator reads them.
    EXPECT_EQ(changedFileQuestion(name, FileChange::Changed, KnownFrom::Load).title, "Replace Changed File?");
    EXPECT_EQ(changedFileQuestion(name, FileChange::Removed, KnownFrom::Save).title, "Create File Again?");
    // The title depends on what happened and what is known. FileChange::Removed gives "Create File
    // Again?", and KnownFrom::Nothing with a change gives "Replace File Not Loaded?".
    EXPECT_EQ(changedFileQuestion(name, FileChange::Changed, KnownFrom::Nothing).title, "Replace File Not Loaded?");
    EXPECT_EQ(mergeQuestion(name, KnownFrom::Load, added).title, "Save Into Changed File?");
    EXPECT_EQ(conflictingLinesQuestion(name, KnownFrom::Load, both).title, "Keep Which Lines?");
    EXPECT_EQ(utf8Question(1, {}).title, "Save As UTF-8?");
    EXPECT_EQ(keepsChangingQuestion(name, 3).title, "Try Saving Again?");
    EXPECT_EQ(nothingSavedMessage(name).title, "Not Saved");
    EXPECT_EQ(loadReportTitle(moved), "Lines Moved");
    EXPECT_EQ(loadReportTitle(dropped), "Lines Not Loaded");
}

// Records what the input dialog showed. The format is filled in separately from the dialog's
// labels.
struct SeenInput {
    QString label, title, text;
    Qt::TextFormat format = Qt::AutoText;
};

// A null typed value leaves the offered text untouched. A non-null one, even an empty one, first
// clears the field by selecting all and pressing Delete, then types the new text.
std::optional<QString> answerInput(QtDialogs &dialogs, Action action, const QString &typed,
                                   SeenInput &seen)
{
    whenModal([&seen, action, typed](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        // Only label, title and text are set here. The format is reset to AutoText and then taken
        // from the labels below.
        seen = {dialog->labelText(), dialog->windowTitle(), dialog->textValue()};
        // If there are several labels, the format of the last one found is the one kept.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            seen.format = label->textFormat();
        QLineEdit *edit = dialog->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        if (!typed.isNull()) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, typed);
        }
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        // Every action other than Ok, Cancel and Escape closes the dialog, which is how CloseBox
        // is given.
        switch (action) {
        case Action::Ok:
            buttons->button(QDialogButtonBox::Ok)->click();
            break;
        case Action::Cancel:
            buttons->button(QDialogButtonBox::Cancel)->click();
            break;
        case Action::Escape:
            QTest::keyClick(edit, Qt::Key_Escape);
            break;
        default:
            dialog->close();
            break;
        }
    });
    // The prompt holds markup, which must come out as plain text.
    return dialogs.inputBox("Enter the <i>name</i> of a file.", "Enter File Name",
                            "c:\\windows\\counter.ini");
}

TEST(QtDialogs, InputBoxShowsPromptTitleAndDefault)
{
    QWidget window;
    QtDialogs dialogs(&window);
    SeenInput seen;
    // Nothing is typed, so the offered default comes back as it is.
    EXPECT_EQ(answerInput(dialogs, Action::Ok, QString(), seen), "c:\\windows\\counter.ini");
    EXPECT_EQ(seen.label, "Enter the <i>name</i> of a file.");
    EXPECT_EQ(seen.title, "Enter File Name");
    EXPECT_EQ(seen.text, "c:\\windows\\counter.ini");
    EXPECT_EQ(seen.format, Qt::PlainText);

    // The leading and trailing spaces survive, so the answer is not trimmed.
    EXPECT_EQ(answerInput(dialogs, Action::Ok, " d:\\web\\Hits.ini ", seen), " d:\\web\\Hits.ini ");
    // A cleared field gives an empty string, not nullopt. Only cancelling gives nothing.
    EXPECT_EQ(answerInput(dialogs, Action::Ok, "", seen), "");
}

// A box offers the window manager the window's "8" in the title bar's sizes
// only, not the window's whole set.
TEST(QtDialogs, BoxesCarryTheBoxIconNotTheWindowsWholeSet)
{
    QWidget window;
    // The window gets its full icon set, so the check below shows that boxes do not inherit it.
    window.setWindowIcon(FrameImages::create().windowIcon);
    QtDialogs dialogs(&window);
    dialogs.setIcon(FrameImages::boxIcon());
    QList<QSize> expected;
    for (int size : kBoxIconSizes)
        expected.append(QSize(size, size));
    QList<QList<QSize>> seen;
    // Records the icon sizes of each box and closes it. The answer each closed box returns is not
    // used.
    auto look = [&seen](QWidget *box) {
        seen.append(box->windowIcon().availableSizes());
        box->close();
    };
    // whenModal is armed once before each blocking call, since each timer fires only once.
    whenModal(look);
    dialogs.inputBox("Enter a name.", "Enter File Name", "");
    whenModal(look);
    dialogs.messageBox("Replace it?", "Replace File?", MessageStyle::ExclamationOkCancel);
    whenModal(look);
    dialogs.linesBox("Whose lines?", "Lines Changed");
    // All three kinds of box must carry exactly the kBoxIconSizes sizes, of which 48 is the last.
    EXPECT_EQ(seen, QList<QList<QSize>>(3, expected));
    EXPECT_EQ(expected.back(), QSize(48, 48));
}

TEST(QtDialogs, InputBoxCancelledOrClosedGivesNothing)
{
    QWidget window;
    QtDialogs dialogs(&window);
    // Even with "typed.ini" in the field, cancelling, Escape and the close box each return
    // nullopt.
    for (Action a : {Action::Cancel, Action::Escape, Action::CloseBox}) {
        SeenInput seen;
        EXPECT_EQ(answerInput(dialogs, a, "typed.ini", seen), std::nullopt) << int(a);
    }
}


// An input box's OK stays its default whichever button has the focus, and
// Enter presses the focused button (see focusEachThenEnter).
TEST(QtDialogs, InputBoxKeepsOkTheDefaultAndEnterPressesTheFocusedButton)
{
    // Field is where Enter is pressed on the line edit rather than on a button.
    enum class On { Field, Ok, Cancel };
    const struct {
        On enterOn;
        std::optional<QString> answer;
    } cases[] = {{On::Field, "c:\\windows\\counter.ini"}, {On::Ok, "c:\\windows\\counter.ini"},
                 {On::Cancel, std::nullopt}};
    QWidget window;
    QtDialogs dialogs(&window);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.enterOn));
        whenModal([&c](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            ASSERT_NE(dialog, nullptr);
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            ASSERT_NE(buttons, nullptr);
            // The static_cast gives the conditional's branches one common type, QWidget *.
            QWidget *enterOn = c.enterOn == On::Field ? static_cast<QWidget *>(dialog->findChild<QLineEdit *>())
                               : c.enterOn == On::Ok  ? buttons->button(QDialogButtonBox::Ok)
                                                      : buttons->button(QDialogButtonBox::Cancel);
            // OK is expected to stay the default whichever widget has the focus.
            focusEachThenEnter(dialog, buttons->button(QDialogButtonBox::Ok), enterOn);
        });
        EXPECT_EQ(dialogs.inputBox("Enter a name.", "Enter File Name", "c:\\windows\\counter.ini"),
                  c.answer);
    }
}

} // namespace
