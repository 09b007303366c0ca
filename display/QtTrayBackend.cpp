#include "display/QtTrayBackend.h"

namespace hitvane {

QtTrayBackend::QtTrayBackend(const FrameImages &images, QObject *parent)
    : QObject(parent)
{
    // One single-picture icon per digit, made here once; a request only picks
    // one of them.
    for (int frame = 0; frame < 20; frame += 2) {
        const QIcon icon(images.framePixmaps[frame]);
        m_frameIcons[frame] = icon;
        m_frameIcons[frame + 1] = icon;
    }
}

void QtTrayBackend::apply(const TrayRequest &request)
{
    if (request.frame) {
        const int frame = *request.frame;
        const QIcon icon = frame >= 0 && frame < int(m_frameIcons.size()) ? m_frameIcons[frame]
                                                                         : QIcon();
        if (icon.cacheKey() != m_shownIconKey) {
            m_tray->setIcon(icon);
            m_shownIconKey = icon.cacheKey();
            ++m_iconChanges;
        }
    }
    if (request.tip != m_shownTip) {
        m_tray->setToolTip(request.tip);
        m_shownTip = request.tip;
        ++m_toolTipChanges;
    }
}

void QtTrayBackend::shellNotifyIcon(const TrayRequest &request)
{
    switch (request.message) {
    case NIM_ADD:
        if (iconShown())
            return; // the icon exists already
        if (!m_tray)
            m_tray = std::make_unique<QSystemTrayIcon>(this);
        apply(request);
        m_tray->show();
        return;
    case NIM_MODIFY:
        if (iconShown()) // else there is no icon to modify
            apply(request);
        return;
    case NIM_DELETE:
        if (iconShown())
            m_tray->hide();
        return;
    }
}

} // namespace hitvane
