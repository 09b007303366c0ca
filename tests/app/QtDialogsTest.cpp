// The Qt dialogs, driven headless: a timer finds the modal box, checks it,
// and answers it with a key or a button the way the operator would.

#include "app/QtDialogs.h"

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
#include <functional>
#include "support/Printers.h"
#include <gtest/gtest.h>

using namespace hitvane;

namespace {

// Calls act with the active modal widget as soon as there is one.
void whenModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

enum class Action { Escape, CloseBox, Enter, Ok, Cancel, Retry, Yes, No };

struct Seen {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
};

MessageAnswer answerBox(QtDialogs &dialogs, const QString &text, MessageStyle style, Action action,
                        Seen &seen)
{
    whenModal([&seen, action](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        seen = {box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                box->textFormat()};
        // The buttons the operator clicks; the other actions are keys or
        // the close box.
        const std::pair<Action, QMessageBox::StandardButton> clicks[] = {
            {Action::Ok, QMessageBox::Ok},   {Action::Cancel, QMessageBox::Cancel},
            {Action::Retry, QMessageBox::Retry}, {Action::Yes, QMessageBox::Yes},
            {Action::No, QMessageBox::No},
        };
        for (const auto &[a, button] : clicks) {
            if (a == action)
                box->button(button)->click();
        }
        if (action == Action::Escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == Action::Enter)
            QTest::keyClick(box, Qt::Key_Return);
        else if (action == Action::CloseBox)
            box->close();
    });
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
        // A question whose safe answer is No: Enter, Escape and the close
        // box all give No.
        {S::ExclamationYesNo, Action::Yes, B::Warning, B::Yes | B::No, A::Yes},
        {S::ExclamationYesNo, Action::No, B::Warning, B::Yes | B::No, A::No},
        {S::ExclamationYesNo, Action::Enter, B::Warning, B::Yes | B::No, A::No},
        {S::ExclamationYesNo, Action::Escape, B::Warning, B::Yes | B::No, A::No},
        {S::ExclamationYesNo, Action::CloseBox, B::Warning, B::Yes | B::No, A::No},
    };
    QWidget window;
    QtDialogs dialogs(&window);
    for (const Case &c : cases) {
        Seen seen;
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

struct SeenInput {
    QString label, title, text;
    Qt::TextFormat format = Qt::AutoText;
};

std::optional<QString> answerInput(QtDialogs &dialogs, Action action, const QString &typed,
                                   SeenInput &seen)
{
    whenModal([&seen, action, typed](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        seen = {dialog->labelText(), dialog->windowTitle(), dialog->textValue()};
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
    return dialogs.inputBox("Enter the <i>name</i> of a file.", "Enter File Name",
                            "c:\\windows\\counter.ini");
}

TEST(QtDialogs, InputBoxShowsPromptTitleAndDefault)
{
    QWidget window;
    QtDialogs dialogs(&window);
    SeenInput seen;
    EXPECT_EQ(answerInput(dialogs, Action::Ok, QString(), seen), "c:\\windows\\counter.ini");
    EXPECT_EQ(seen.label, "Enter the <i>name</i> of a file.");
    EXPECT_EQ(seen.title, "Enter File Name");
    EXPECT_EQ(seen.text, "c:\\windows\\counter.ini");
    EXPECT_EQ(seen.format, Qt::PlainText);

    EXPECT_EQ(answerInput(dialogs, Action::Ok, " d:\\web\\Hits.ini ", seen), " d:\\web\\Hits.ini ");
    EXPECT_EQ(answerInput(dialogs, Action::Ok, "", seen), "");
}

TEST(QtDialogs, InputBoxCancelledOrClosedGivesNothing)
{
    QWidget window;
    QtDialogs dialogs(&window);
    for (Action a : {Action::Cancel, Action::Escape, Action::CloseBox}) {
        SeenInput seen;
        EXPECT_EQ(answerInput(dialogs, a, "typed.ini", seen), std::nullopt) << int(a);
    }
}

} // namespace
