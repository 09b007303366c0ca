#pragma once

#include <QString>
#include <optional>

namespace hitvane {

// Message-box styles: icon plus buttons, as numbers.
inline constexpr int StyleOkCancel = 1;            // OK and Cancel, no icon
inline constexpr int StyleExclamation = 48;        // exclamation, OK
inline constexpr int StyleExclamationOkCancel = 49;
inline constexpr int StyleExclamationRetryCancel = 53;

// Answers a message box gives back.
inline constexpr int AnswerOk = 1;
inline constexpr int AnswerCancel = 2;
inline constexpr int AnswerAbort = 3;
inline constexpr int AnswerRetry = 4;
inline constexpr int AnswerIgnore = 5;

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

    // A modal message box of the given style; returns the answer code.
    virtual int messageBox(const QString &text, const QString &title, int style) = 0;
};

} // namespace hitvane
