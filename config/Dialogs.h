#pragma once

#include <QString>
#include <optional>

namespace hitvane {

// The message boxes the program shows: icon and buttons, by their style
// numbers.
enum class MessageStyle : int {
    OkCancel = 1,                // OK and Cancel, no icon
    Exclamation = 48,            // exclamation, OK
    ExclamationOkCancel = 49,    // exclamation, OK and Cancel
    // exclamation, OK and Cancel, Cancel the default (48 + 1 + 256): a
    // question whose safe answer writes nothing
    ExclamationOkCancelDefaultCancel = 305,
    ExclamationRetryCancel = 53, // exclamation, Retry and Cancel
};

// The answers a message box gives back: the buttons the styles above offer.
// Escape and the close box answer Cancel on a box with Cancel, and OK on a
// box with OK alone.
enum class MessageAnswer : int { Ok = 1, Cancel = 2, Retry = 4 };

// The answers to the question about lines that the window and another
// program changed differently: write the window's version of them, write the
// file's, or write nothing.
enum class LinesAnswer : int { KeepWindow, KeepFile, Cancel };

// The one door through which the logic talks to the operator. The window
// hands in the Qt implementation; tests hand in a scripted operator that
// records every box it was shown.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal input box with OK and Cancel. Returns the field's text on OK,
    // std::nullopt on Cancel or when the box is closed.
    virtual std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                            const QString &defaultText) = 0;

    // A modal message box of the given style; returns the answer.
    virtual MessageAnswer messageBox(const QString &text, const QString &title,
                                     MessageStyle style) = 0;

    // A modal question with the exclamation icon and three buttons: "Keep
    // Window's Lines", "Keep File's Lines" and "Cancel", Cancel the default.
    // Escape and the close box answer Cancel.
    virtual LinesAnswer linesBox(const QString &text, const QString &title) = 0;
};

} // namespace hitvane
