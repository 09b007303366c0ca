#pragma once

// Readable test failures: Qt strings printed as text, not as code units;
// sections as their lines; the file layer's and the operator's enums as their numbers.

#include "config/Dialogs.h"
#include "config/Sections.h"
#include "fileaccess/FileError.h"

#include <QByteArray>
#include <QString>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}

namespace hitvane {

inline void PrintTo(const ConfigSection &s, std::ostream *os)
{
    *os << '"' << s.header.toStdString() << "\" {";
    for (const QString &v : s.values)
        *os << " \"" << v.toStdString() << '"';
    *os << " }";
}

inline void PrintTo(FileError e, std::ostream *os) { *os << "FileError " << int(e); }
inline void PrintTo(MessageStyle s, std::ostream *os) { *os << "style " << int(s); }
inline void PrintTo(MessageAnswer a, std::ostream *os) { *os << "answer " << int(a); }

} // namespace hitvane
