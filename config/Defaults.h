#pragma once

#include "config/Sections.h"

#include <QDateTime>

namespace hitvane {

// "mm/dd/yy hh:mm:ss" on the 24-hour clock.
QString timeStamp(const QDateTime &when);

// The default configuration stamped with the given time.
Sections defaultSections(const QDateTime &now);

} // namespace hitvane
