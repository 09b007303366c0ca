/*
 * Shows the operator's input and message boxes as application-modal Qt dialogs over parent_. For
 * message boxes, the numeric style is turned into an icon and a button set, and the clicked button
 * is turned back into a numeric answer. The low four bits of the style choose the buttons through
 * buttonsFor, and the bits under 0x70 choose the icon through iconFor. Each box is held by a
 * QPointer, so a box that is deleted along with its parent during exec() gives a fallback answer
 * and is not touched again.
 */
#include "fileaccess/QtDialogs.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <vector>

namespace hitvane {

namespace {

inline constexpr int AnswerYes = 6;
inline constexpr int AnswerNo = 7;

struct BoxButton {
    QMessageBox::StandardButton button;
    int answer;
};

// Any other set, 0 included, falls back to OK alone. The first entry of each list becomes the
// default button.
std::vector<BoxButton> buttonsFor(int buttonSet)
{
    switch (buttonSet) {
    case 1:
        return {{QMessageBox::Ok, AnswerOk}, {QMessageBox::Cancel, AnswerCancel}};
    case 2:
        return {{QMessageBox::Abort, AnswerAbort},
                {QMessageBox::Retry, AnswerRetry},
                {QMessageBox::Ignore, AnswerIgnore}};
    case 3:
        return {{QMessageBox::Yes, AnswerYes},
                {QMessageBox::No, AnswerNo},
                {QMessageBox::Cancel, AnswerCancel}};
    case 4:
        return {{QMessageBox::Yes, AnswerYes}, {QMessageBox::No, AnswerNo}};
    case 5:
        return {{QMessageBox::Retry, AnswerRetry}, {QMessageBox::Cancel, AnswerCancel}};
    default:
        return {{QMessageBox::Ok, AnswerOk}};
    }
}

// Only the exact values 16, 32, 48 and 64 give an icon; for example, style 36 gives 36 & 0x70 = 32
// (Question) and button set 36 & 0x0F = 4.
QMessageBox::Icon iconFor(int iconBits)
{
    switch (iconBits) {
    case 16:
        return QMessageBox::Critical;
    case 32:
        return QMessageBox::Question;
    case 48:
        return QMessageBox::Warning;
    case 64:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

QtDialogs::QtDialogs(QWidget *parent) : parent_(parent) {}

std::optional<QString> QtDialogs::inputBox(const QString &prompt, const QString &title,
                                           const QString &defaultText)
{
    QPointer<QInputDialog> dialog = new QInputDialog(parent_);
    // Keeps the dialog alive after exec() so textValue can still be read; it is deleted explicitly
    // below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setTextValue(defaultText);
    // Makes the prompt show as plain text, like the message box, so markup in it is never
    // rendered.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    const int result = dialog->exec();
    if (!dialog) // the parent went away while the box was open
        return std::nullopt;
    std::optional<QString> answer;
    if (result == QDialog::Accepted)
        answer = dialog->textValue();
    delete dialog;
    return answer;
}

int QtDialogs::messageBox(const QString &text, const QString &title, int style)
{
    const std::vector<BoxButton> buttons = buttonsFor(style & 0x0F);

    QPointer<QMessageBox> box = new QMessageBox(parent_);
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setWindowTitle(title);
    box->setIcon(iconFor(style & 0x70));

    QAbstractButton *escape = nullptr;
    for (const BoxButton &b : buttons) {
        QAbstractButton *added = box->addButton(b.button);
        if (b.answer == AnswerCancel)
            escape = added;
    }
    // Without Cancel, escape goes to the last button: OK for set 0, Ignore for set 2, No for set
    // 4.
    if (!escape)
        escape = box->button(buttons.back().button);
    box->setEscapeButton(escape);
    box->setDefaultButton(buttons.front().button);

    box->exec();
    if (!box)
        return AnswerCancel;
    QAbstractButton *clicked = box->clickedButton();
    int answer = 0;
    for (const BoxButton &b : buttons) {
        if (clicked && clicked == box->button(b.button))
            answer = b.answer;
    }
    // Escape or the close box leaves no clicked button, so the answer is whatever the escape
    // button maps to.
    if (answer == 0) // closed some way that pressed no button
        for (const BoxButton &b : buttons)
            if (box->button(b.button) == escape)
                answer = b.answer;
    delete box;
    return answer;
}

} // namespace hitvane
