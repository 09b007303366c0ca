#pragma once

// A scripted operator: answers input and message boxes from queues set up by
// the test, and records every box it was shown.

#include "config/Dialogs.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace hitvane::test {

struct ShownBox {
    enum Kind { Input, Message, Lines } kind;
    QString text;   // prompt or message text
    QString title;
    MessageStyle style{}; // message boxes only (the lines question has none)
    QString defaultText; // input boxes only
};

class ScriptedDialogs : public Dialogs {
public:
    // Queue the operator's next answers. An input answer of std::nullopt is
    // Cancel.
    void answerInput(std::optional<QString> answer) { inputs.push_back(std::move(answer)); }
    void answerMessage(MessageAnswer answer) { messages.push_back(answer); }
    void answerLines(LinesAnswer answer) { lines.push_back(answer); }

    std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                    const QString &defaultText) override
    {
        show({ShownBox::Input, prompt, title, {}, defaultText});
        if (inputs.empty())
            throw std::logic_error("unexpected input box: " + prompt.toStdString());
        auto a = inputs.front();
        inputs.pop_front();
        return a;
    }

    MessageAnswer messageBox(const QString &text, const QString &title,
                             MessageStyle style) override
    {
        show({ShownBox::Message, text, title, style, {}});
        if (messages.empty())
            throw std::logic_error("unexpected message box: " + text.toStdString());
        const MessageAnswer a = messages.front();
        messages.pop_front();
        return a;
    }

    LinesAnswer linesBox(const QString &text, const QString &title) override
    {
        show({ShownBox::Lines, text, title, {}, {}});
        if (lines.empty())
            throw std::logic_error("unexpected lines question: " + text.toStdString());
        const LinesAnswer a = lines.front();
        lines.pop_front();
        return a;
    }

    bool allAnswersUsed() const { return inputs.empty() && messages.empty() && lines.empty(); }

    // The titles of the boxes shown so far, in order.
    QStringList titles() const
    {
        QStringList out;
        for (const ShownBox &box : shown)
            out << box.title;
        return out;
    }

    std::deque<std::optional<QString>> inputs;
    std::deque<MessageAnswer> messages;
    std::deque<LinesAnswer> lines;
    std::vector<ShownBox> shown;
    // Called with each box as it comes up, before it is answered: a test can
    // look at the window as the operator sees it then.
    std::function<void(const ShownBox &)> onShow;

private:
    void show(ShownBox box)
    {
        shown.push_back(std::move(box));
        if (onShow)
            onShow(shown.back());
    }
};

} // namespace hitvane::test
