#pragma once

#include "fileaccess/Dialogs.h"

class QWidget;

namespace hitvane {

// The operator's dialogs as Qt boxes, modal over the given window.
//
// messageBox: Escape and the close box answer Cancel where the box has
// Cancel and OK on a box with OK alone. Texts are always shown as plain text.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent);

    std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                    const QString &defaultText) override;
    MessageAnswer messageBox(const QString &text, const QString &title,
                             MessageStyle style) override;

private:
    QWidget *m_parent;
};

} // namespace hitvane
