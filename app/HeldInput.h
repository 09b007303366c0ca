#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

class QEvent;

namespace hitvane {

// Clicks and keys that come for the window while a command waits long for a
// file. While it lives they are held, in order, and handed to their controls
// later by replay(), as a busy program takes them late; one control (EXIT)
// and the windows themselves take theirs at once, so a close still ends the
// wait. A box that comes up takes the input as usual, and what was held for
// the window before it is dropped, as a box drops what was typed for the
// window behind it. A drag cannot wait and is refused.
class HeldInput : public QObject {
public:
    explicit HeldInput(QObject *passes);
    ~HeldInput() override;

    // Gives every event held to its control, in order, while the control is
    // there and stillWanted() says so. Once a box has come up (a replayed
    // click started a command that asks), what was held after that click is
    // dropped: it was meant for the window as it was before the box.
    template <typename StillWanted>
    void replay(StillWanted stillWanted)
    {
        m_replaying = true;
        m_boxCameUp = false; // what a box dropped is gone; the rest came after it
        std::vector<Held> held = std::exchange(m_held, {});
        for (auto &[control, event] : held) {
            if (m_boxCameUp || !stillWanted())
                return;
            if (control)
                QCoreApplication::sendEvent(control, event.get());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Held = std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>;
    QObject *m_passes;
    std::vector<Held> m_held;
    bool m_replaying = false;
    bool m_boxCameUp = false;
};

} // namespace hitvane
