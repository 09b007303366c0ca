#pragma once

#include <QString>

namespace hitvane {

// Gives the desktop's D-Bus tray item (the StatusNotifierItem that Qt puts
// the tray icon up as, on desktops that have a StatusNotifierWatcher) a title
// of the program's own.
//
// Qt's item answers the application name as both its Id and its Title. The
// application name is the desktop file ID, which the Id must stay (desktops
// match the item to the launcher by it), while desktops show the Title to
// people: in lists of hidden items, in settings of which icons to show. So
// the item Qt registered is put behind one that answers the given title as
// Title and hands everything else to Qt's own unchanged: every other
// property read live, the calls (Activate and the others), the signals and
// the introspection.
//
// Call right after the Qt tray icon was shown, on the thread it lives on.
// Where the icon is no D-Bus item (an XEmbed tray, no session bus), or the
// item was given its title already, nothing happens.
void titleTheTrayItem(const QString &title);

} // namespace hitvane
