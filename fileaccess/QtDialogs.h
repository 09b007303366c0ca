#pragma once

#include "fileaccess/Dialogs.h"

class QWidget;

namespace hitvane {

// The operator's dialogs as Qt boxes, modal over the given window.
//
// messageBox: the style is an icon (16 critical, 32 question, 48 exclamation,
// 64 information, 0 none) plus a button set (0 OK, 1 OK and Cancel, 2 Abort,
// Retry and Ignore, 3 Yes, No and Cancel, 4 Yes and No, 5 Retry and Cancel).
// The answer is OK 1, Cancel 2, Abort 3, Retry 4, Ignore 5, Yes 6, No 7.
// Escape and the close box answer Cancel where the box has Cancel, OK on a
// box with OK alone, and otherwise the last button (Ignore, No). Texts are
// always shown as plain text.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent);

    std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                    const QString &defaultText) override;
    int messageBox(const QString &text, const QString &title, int style) override;

private:
    QWidget *parent_;
};

} // namespace hitvane
