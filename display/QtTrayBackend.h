#pragma once

#include "display/FramePacer.h"
#include "display/Tray.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <array>
#include <memory>

namespace hitvane {

// Tray requests carried out with a QSystemTrayIcon.
//
// Add shows the icon of the request's frame with its tip, modify replaces
// icon and tip of a shown icon, delete hides it. A modify while no icon is
// shown (before the add, after the delete) has no effect, as on a shell that
// does not know the icon. Clicks on the icon are not connected to anything.
//
// The tray shows the frame's digit at every size: the small picture of every
// frame is the same face, which would not follow the units wheel. Each
// digit's icon offers the digit at each size a notification area asks for,
// drawn for that size when asked, so nothing is scaled and Qt cannot pick the
// face instead.
//
// Every change of the icon costs the desktop a redraw (on a D-Bus desktop a
// signal, a property read and the pictures on the bus), so modify requests
// are paced by the screen's frames: the newest request reaches the Qt tray
// icon at most once per frame and at the latest one frame after it was made,
// and one that asks for the icon and tip already shown touches nothing. The
// Qt tray icon itself is made at the first add, so a program that starts
// with a prompt does not pay for it before its window is up.
class QtTrayBackend : public QObject, public TrayBackend {
    Q_OBJECT
public:
    // frameRate: of the screen the tray is on; 0 asks the primary screen.
    explicit QtTrayBackend(qreal frameRate = 0, QObject *parent = nullptr);

    void shellNotifyIcon(const TrayRequest &request) override;

    // For inspection: whether an icon is shown, the Qt tray icon (only after
    // the first add), how often its picture and tip were actually replaced,
    // and the pacer of the modify requests.
    bool iconShown() const { return m_tray && m_tray->isVisible(); }
    const QSystemTrayIcon &trayIcon() const { return *m_tray; }
    int iconChanges() const { return m_iconChanges; }
    int toolTipChanges() const { return m_toolTipChanges; }
    FramePacer &pacer() { return m_pacer; }

private:
    bool applyNewest();
    void makeIcons();

    std::array<QIcon, 10> m_digitIcons; // made at the first add
    std::unique_ptr<QSystemTrayIcon> m_tray; // made at the first add
    TrayRequest m_newest;                    // the newest add or modify
    FramePacer m_pacer;
    qint64 m_shownIconKey = 0;
    QString m_shownTip;
    int m_iconChanges = 0;
    int m_toolTipChanges = 0;
};

} // namespace hitvane
