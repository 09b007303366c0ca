#include "display/QtTrayBackend.h"

#include "display/FrameImages.h"

#include <QGuiApplication>

namespace hitvane {

QtTrayBackend::QtTrayBackend(qreal frameRate, QObject *parent)
    : QObject(parent),
      m_pacer([this] { return applyNewest(); },
              frameRate > 0 ? frameRate : FramePacer::frameRateOf(nullptr), this)
{
}

void QtTrayBackend::makeIcons()
{
    // One icon per digit, made once; a request only picks one of them.
    const std::vector<int> sizes = trayIconSizes(qGuiApp->devicePixelRatio());
    for (int digit = 0; digit < 10; ++digit)
        m_digitIcons[digit] = trayDigitIcon(digit, sizes);
}

// Hands the newest request to the Qt tray icon; whether anything changed.
bool QtTrayBackend::applyNewest()
{
    bool changed = false;
    if (m_newest.frame) {
        const int frame = *m_newest.frame;
        const QIcon icon = frame >= 0 && frame < 20 ? m_digitIcons[frame / 2] : QIcon();
        if (icon.cacheKey() != m_shownIconKey) {
            m_tray->setIcon(icon);
            m_shownIconKey = icon.cacheKey();
            ++m_iconChanges;
            changed = true;
        }
    }
    if (m_newest.tip != m_shownTip) {
        m_tray->setToolTip(m_newest.tip);
        m_shownTip = m_newest.tip;
        ++m_toolTipChanges;
        changed = true;
    }
    return changed;
}

void QtTrayBackend::shellNotifyIcon(const TrayRequest &request)
{
    switch (request.message) {
    case NIM_ADD:
        if (iconShown())
            return; // the icon exists already
        if (!m_tray) {
            makeIcons();
            m_tray = std::make_unique<QSystemTrayIcon>(this);
        }
        m_newest = request;
        m_pacer.handOverNow();
        m_tray->show();
        return;
    case NIM_MODIFY:
        if (!iconShown())
            return; // there is no icon to modify
        m_newest = request;
        m_pacer.changed();
        return;
    case NIM_DELETE:
        m_pacer.cancel();
        if (iconShown())
            m_tray->hide();
        return;
    }
}

} // namespace hitvane
