#pragma once

#include "config/Dialogs.h"

#include <QIcon>

class QWidget;

namespace hitvane {

// The operator's dialogs as Qt boxes, modal over the given window.
//
// messageBox: Escape and the close box answer Cancel where the box has
// Cancel, No where it has No, and OK on a box with OK alone. Enter presses
// the style's default button. Texts are always shown as plain text.
// linesBox: a message box of its own three buttons, Cancel the default and
// the answer of Escape and the close box.
//
// Each box's default button (OK, Retry; OK of the input box) stays the
// default while the focus moves between the buttons, so that screen readers
// are never left with a stale default; Enter presses the focused button.
//
// Each box is made for its question and deleted after the answer; then the X
// library is told to let go of what it kept of the box's requests (see
// XlibRequests.h), so that the program is no bigger after a thousand LOADs
// and SAVEs than after one.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent = nullptr);

    // The window the boxes open over, for a window made after the dialogs.
    void setParent(QWidget *parent) { m_parent = parent; }
    // The icon of every box; without one a box takes its parent's.
    void setIcon(const QIcon &icon) { m_icon = icon; }

    std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                    const QString &defaultText) override;
    MessageAnswer messageBox(const QString &text, const QString &title,
                             MessageStyle style) override;
    LinesAnswer linesBox(const QString &text, const QString &title) override;

private:
    // A box over the window, with the boxes' icon.
    template <class Box>
    Box *makeBox();

    QWidget *m_parent;
    QIcon m_icon;
};

} // namespace hitvane
