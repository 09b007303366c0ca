#include "app/QtDialogs.h"

#include "app/XlibRequests.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <vector>

namespace hitvane {

namespace {

struct BoxButton {
    QMessageBox::StandardButton button;
    MessageAnswer answer;
};

std::vector<BoxButton> buttonsFor(MessageStyle style)
{
    switch (style) {
    case MessageStyle::OkCancel:
    case MessageStyle::ExclamationOkCancel:
    case MessageStyle::ExclamationOkCancelDefaultCancel:
        return {{QMessageBox::Ok, MessageAnswer::Ok}, {QMessageBox::Cancel, MessageAnswer::Cancel}};
    case MessageStyle::ExclamationRetryCancel:
        return {{QMessageBox::Retry, MessageAnswer::Retry},
                {QMessageBox::Cancel, MessageAnswer::Cancel}};
    case MessageStyle::Exclamation:
        break;
    }
    return {{QMessageBox::Ok, MessageAnswer::Ok}};
}

// The button Enter presses: the first, except where the style makes the
// second one the default (a question whose safe answer is Cancel).
QMessageBox::StandardButton defaultFor(MessageStyle style, const std::vector<BoxButton> &buttons)
{
    return style == MessageStyle::ExclamationOkCancelDefaultCancel ? buttons.back().button
               : buttons.front().button;
}

QMessageBox::Icon iconFor(MessageStyle style)
{
    return style == MessageStyle::OkCancel ? QMessageBox::NoIcon : QMessageBox::Warning;
}

// A box's default button stays its default whichever button has the focus,
// and Enter on a focused button presses that one. Qt would otherwise make
// each button the default while it has the focus, and tell screen readers
// nothing of it: its AT-SPI bridge passes no change of the default state on,
// so a reader that has seen the box goes on announcing the default where it
// first was.
//
// Set up when the box shows: an input box makes its buttons only then.
class DefaultButtonHolder : public QObject {
public:
    DefaultButtonHolder(QDialog &box, std::function<QPushButton *()> defaultButton)
        : QObject(&box), m_box(box), m_defaultButton(std::move(defaultButton))
    {
        box.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_box) {
            if (event->type() == QEvent::Show)
                hold();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        if (!key->isAutoRepeat())
            static_cast<QAbstractButton *>(watched)->click();
        return true;
    }

private:
    void hold()
    {
        for (QPushButton *button : m_box.findChildren<QPushButton *>()) {
            button->setAutoDefault(false);
            button->installEventFilter(this);
        }
        if (QPushButton *button = m_defaultButton())
            button->setDefault(true);
    }

    QDialog &m_box;
    std::function<QPushButton *()> m_defaultButton;
};

} // namespace

QtDialogs::QtDialogs(QWidget *parent) : m_parent(parent) {}

template <class Box>
Box *QtDialogs::makeBox()
{
    auto *box = new Box(m_parent);
    if (!m_icon.isNull())
        box->setWindowIcon(m_icon);
    return box;
}

std::optional<QString> QtDialogs::inputBox(const QString &prompt, const QString &title,
                                           const QString &defaultText)
{
    QPointer<QInputDialog> dialog = makeBox<QInputDialog>();
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setTextValue(defaultText);
    for (QLabel *label : dialog->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    new DefaultButtonHolder(*dialog, [box = dialog.data()] {
        auto *buttons = box->findChild<QDialogButtonBox *>();
        return buttons ? qobject_cast<QPushButton *>(buttons->button(QDialogButtonBox::Ok)) : nullptr;
    });
    const int result = dialog->exec();
    if (!dialog) // the parent went away while the box was open
        return std::nullopt;
    std::optional<QString> answer;
    if (result == QDialog::Accepted)
        answer = dialog->textValue();
    delete dialog;
    releaseXlibRequests();
    return answer;
}

MessageAnswer QtDialogs::messageBox(const QString &text, const QString &title, MessageStyle style)
{
    const std::vector<BoxButton> buttons = buttonsFor(style);

    QPointer<QMessageBox> box = makeBox<QMessageBox>();
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setWindowTitle(title);
    box->setIcon(iconFor(style));

    QAbstractButton *escape = nullptr;
    for (const BoxButton &b : buttons) {
        QAbstractButton *added = box->addButton(b.button);
        if (b.answer == MessageAnswer::Cancel)
            escape = added;
    }
    if (!escape)
        escape = box->button(buttons.back().button);
    box->setEscapeButton(escape);
    box->setDefaultButton(defaultFor(style, buttons));
    new DefaultButtonHolder(*box, [box = box.data()] { return box->defaultButton(); });

    box->exec();
    if (!box)
        return MessageAnswer::Cancel;
    // A box closed some way that pressed no button answers as its escape
    // button.
    QAbstractButton *clicked = box->clickedButton();
    if (!clicked)
        clicked = escape;
    MessageAnswer answer = buttons.back().answer;
    for (const BoxButton &b : buttons) {
        if (clicked == box->button(b.button))
            answer = b.answer;
    }
    delete box;
    releaseXlibRequests();
    return answer;
}

LinesAnswer QtDialogs::linesBox(const QString &text, const QString &title)
{
    QPointer<QMessageBox> box = makeBox<QMessageBox>();
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setWindowTitle(title);
    box->setIcon(QMessageBox::Warning);
    QPushButton *window = box->addButton(QStringLiteral("Keep &Window's Lines"),
                                         QMessageBox::AcceptRole);
    QPushButton *file = box->addButton(QStringLiteral("Keep &File's Lines"),
                                       QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    new DefaultButtonHolder(*box, [box = box.data()] { return box->defaultButton(); });

    box->exec();
    if (!box)
        return LinesAnswer::Cancel;
    const QAbstractButton *clicked = box->clickedButton();
    const LinesAnswer answer = clicked == window ? LinesAnswer::KeepWindow
                               : clicked == file ? LinesAnswer::KeepFile
                                                 : LinesAnswer::Cancel;
    delete box;
    releaseXlibRequests();
    return answer;
}

} // namespace hitvane
