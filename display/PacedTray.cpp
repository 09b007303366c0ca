/*
 * Implements the paced tray. Show and remove reach the wrapped backend at once. An update only
 * records the newest icon and pokes the pacer, whose hand-over passes the icon on when its digit
 * or tip differs from what was last handed.
 */
#include "display/PacedTray.h"

#include <algorithm>

namespace hitvane {

namespace {

qreal chosenPace(qreal changesPerSecond)
{
    if (changesPerSecond > 0)
        return changesPerSecond;
    const qreal screen = FramePacer::frameRateOf(nullptr);
    // With no pace given, a known screen frame rate caps kChangesPerSecond. When the rate is
    // unknown, kChangesPerSecond is used alone.
    return screen > 0 ? std::min(PacedTray::kChangesPerSecond, screen)
                      : PacedTray::kChangesPerSecond;
}

} // namespace

PacedTray::PacedTray(TrayBackend &desktop, qreal changesPerSecond, QObject *parent)
    : QObject(parent),
      m_desktop(desktop),
      m_pacer([this] { return handOverNewest(); }, chosenPace(changesPerSecond), this)
{
}

void PacedTray::show(const TrayIcon &icon)
{
    if (m_up)
        return;
    m_up = true;
    m_newest = icon;
    // Cleared so that the hand-over below calls the backend's show rather than its update.
    m_handed.reset();
    m_pacer.handOverNow();
}

void PacedTray::update(const TrayIcon &icon)
{
    if (!m_up)
        return;
    m_newest = icon;
    m_pacer.changed();
}

void PacedTray::remove()
{
    m_pacer.cancel();
    if (!m_up)
        return;
    m_up = false;
    m_desktop.remove();
}

// Whether the desktop was handed anything: frames of one digit look the same.
bool PacedTray::handOverNewest()
{
    if (!m_up)
        return false;
    if (!m_handed)
        m_desktop.show(m_newest);
    else if (m_handed->frame / 2 != m_newest.frame / 2 || m_handed->tip != m_newest.tip)
        m_desktop.update(m_newest);
    else
        return false;
    m_handed = m_newest;
    return true;
}

} // namespace hitvane
