/*
 * Filters every event of the application while it lives, cloning input meant for controls into
 * m_held and swallowing it until replay() sends it on. While a modal box is active, everything
 * passes and the held events are dropped.
 */
#include "app/HeldInput.h"

#include <QApplication>
#include <QEvent>

namespace hitvane {

HeldInput::HeldInput(QObject *passes) : m_passes(passes)
{
    qApp->installEventFilter(this);
}

HeldInput::~HeldInput()
{
    qApp->removeEventFilter(this);
}

bool HeldInput::eventFilter(QObject *watched, QEvent *event)
{
    if (QApplication::activeModalWidget()) {
        m_boxCameUp = true;
        m_held.clear();
        return false;
    }
    if (m_replaying || watched == m_passes || watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::ShortcutOverride:
        return false; // only asks whether a key is the control's own
    case QEvent::Shortcut:
    case QEvent::InputMethod:
        break;
    default:
        if (!event->isInputEvent())
            return false;
    }
    // The clone outlives Qt's event, and the QPointer turns null if the control is destroyed.
    m_held.emplace_back(watched, event->clone());
    return true;
}

} // namespace hitvane
