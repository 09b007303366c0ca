#pragma once

// Readable test failures for sections.

#include "config/Sections.h"

#include <ostream>

namespace hitvane {

inline void PrintTo(const ConfigSection &s, std::ostream *os)
{
    *os << '"' << s.header.toStdString() << "\" {";
    for (const QString &v : s.values)
        *os << " \"" << v.toStdString() << '"';
    *os << " }";
}

} // namespace hitvane
