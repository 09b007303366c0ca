#pragma once

#include "display/FrameImages.h"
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
// The tray draws the frame's 32x32 digit scaled to its own size: the small
// picture of every frame is the same face, which would not follow the units
// wheel. Each frame's icon holds only that one picture, so Qt cannot pick
// the face instead.
//
// A modify that asks for the icon and tip already shown touches nothing;
// with a 1 ms timer that spares the tray a redraw on most ticks. The Qt tray
// icon itself is made at the first add, so a program that starts with a
// prompt does not pay for it before its window is up.
class QtTrayBackend : public QObject, public TrayBackend {
    Q_OBJECT
public:
    explicit QtTrayBackend(const FrameImages &images, QObject *parent = nullptr);

    void shellNotifyIcon(const TrayRequest &request) override;

    // For inspection: whether an icon is shown, the Qt tray icon (only after
    // the first add) and how often its picture and tip were actually replaced.
    bool iconShown() const { return m_tray && m_tray->isVisible(); }
    const QSystemTrayIcon &trayIcon() const { return *m_tray; }
    int iconChanges() const { return m_iconChanges; }
    int toolTipChanges() const { return m_toolTipChanges; }

private:
    void apply(const TrayRequest &request);

    std::array<QIcon, 20> m_frameIcons; // by frame; frames 2k and 2k+1 share one
    std::unique_ptr<QSystemTrayIcon> m_tray; // made at the first add
    qint64 m_shownIconKey = 0;
    QString m_shownTip;
    int m_iconChanges = 0;
    int m_toolTipChanges = 0;
};

} // namespace hitvane
