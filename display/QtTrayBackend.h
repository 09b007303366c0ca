#pragma once

#include "display/Tray.h"

#include <QIcon>
#include <QObject>
#include <array>

class QSystemTrayIcon;

namespace hitvane {

// The tray icon as a QSystemTrayIcon: show puts up the icon of the frame's
// digit with its tip, update replaces whichever of the two differs, remove
// hides the icon. A click, double click or middle click on the icon (the
// desktop's "activate") is told by activated(); the context-menu click is
// not, as the icon has no menu.
//
// Each digit's icon offers the digit at each size a notification area asks
// for, drawn for that size when asked, so nothing is scaled. The Qt tray icon
// (a child of this object) and the digits' icons are made at the first show,
// so a program that starts with a prompt does not pay for them before its
// window is up.
class QtTrayBackend : public QObject, public TrayBackend {
    Q_OBJECT
public:
    explicit QtTrayBackend(QObject *parent = nullptr);

    // The title a D-Bus tray shows for the icon (TrayItemTitle.h); empty:
    // Qt's, the application name. Takes effect at the next show.
    void setItemTitle(const QString &title) { m_itemTitle = title; }

    void show(const TrayIcon &icon) override;
    void update(const TrayIcon &icon) override;
    void remove() override;

signals:
    void activated();

private:
    bool iconShown() const;
    void makeIcons();
    void apply(const TrayIcon &icon);

    std::array<QIcon, 10> m_digitIcons;
    QSystemTrayIcon *m_tray = nullptr;
    QString m_itemTitle;
};

} // namespace hitvane
