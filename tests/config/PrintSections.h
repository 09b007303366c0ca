#pragma once

// Readable test failures for sections, and the lines a file of them holds.

#include "config/Sections.h"

#include <QByteArray>
#include <QStringList>
#include <ostream>

namespace hitvane {

inline void PrintTo(const ConfigSection &s, std::ostream *os)
{
    *os << '"' << s.header.toStdString() << "\" {";
    for (const QString &v : s.values)
        *os << " \"" << v.toStdString() << '"';
    *os << " }";
}

namespace test {

// The 23 lines SAVE writes for these sections.
inline QStringList linesOf(const Sections &s)
{
    QStringList out;
    for (const QString &l : fileLines(s))
        out << l;
    return out;
}

// Lines as a file holds them: each ends in CR LF.
inline QByteArray crlfLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

} // namespace test

} // namespace hitvane
