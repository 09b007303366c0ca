/*
 * Builds the tray icon: at start-up without a tip, on each tick with one.
 */
#include "display/Tray.h"

namespace hitvane {

TrayIcon TrayIcon::atStartUp(int unitsFrame)
{
    return {unitsFrame, {}};
}

TrayIcon TrayIcon::onTick(int unitsFrame)
{
    return {unitsFrame, QStringLiteral("Ziv Uzivovo")};
}

} // namespace hitvane
