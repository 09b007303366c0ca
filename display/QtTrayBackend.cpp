/*
 * Puts the tray icon up through a QSystemTrayIcon and ten digit icons, all made at the first show.
 * Show and update both go through apply, which touches only what differs. Show then retitles the
 * D-Bus item when a title was set.
 */
#include "display/QtTrayBackend.h"

#include "display/FrameImages.h"
#include "display/TrayItemTitle.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace hitvane {

QtTrayBackend::QtTrayBackend(QObject *parent) : QObject(parent) {}

bool QtTrayBackend::iconShown() const
{
    return m_tray && m_tray->isVisible();
}

void QtTrayBackend::makeIcons()
{
    // One icon per digit, made once; an update only picks one of them.
    const std::vector<int> sizes = trayIconSizes(qGuiApp->devicePixelRatio());
    for (int digit = 0; digit < 10; ++digit)
        m_digitIcons[digit] = trayDigitIcon(digit, sizes);
}

void QtTrayBackend::show(const TrayIcon &icon)
{
    if (iconShown())
        return;
    if (!m_tray) {
        makeIcons();
        m_tray = new QSystemTrayIcon(this);
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Context clicks are left out, since the icon has no menu to open.
                    if (reason != QSystemTrayIcon::Context)
                        emit activated();
                });
    }
    apply(icon);
    m_tray->show();
    // Runs after every show, because a hidden icon gives its item path back and the next show
    // registers a fresh item.
    if (!m_itemTitle.isEmpty())
        titleTheTrayItem(m_itemTitle);
}

void QtTrayBackend::update(const TrayIcon &icon)
{
    if (iconShown())
        apply(icon);
}

// Sets what differs: every change costs the desktop a redraw.
void QtTrayBackend::apply(const TrayIcon &icon)
{
    const QIcon picture =
        icon.frame >= 0 && icon.frame < 20 ? m_digitIcons[icon.frame / 2] : QIcon();
    // Each digit's icon is made once, so the same digit keeps the same cache key and no setIcon
    // follows. A frame outside 0..19 gives a null icon.
    if (picture.cacheKey() != m_tray->icon().cacheKey())
        m_tray->setIcon(picture);
    if (icon.tip != m_tray->toolTip())
        m_tray->setToolTip(icon.tip);
}

void QtTrayBackend::remove()
{
    if (iconShown())
        m_tray->hide();
}

} // namespace hitvane
