#include "config/Defaults.h"

#include "BuildSettings.h"

namespace hitvane {

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// Built field by field rather than through QDateTime::toString so that the
// separators stay "/" and ":" and the hour stays on the 24-hour clock
// whatever the locale says.
QString timeStamp(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    const int yy = ((d.year() % 100) + 100) % 100; // also for years before 1 AD
    return twoDigits(d.month()) + u'/' + twoDigits(d.day()) + u'/' + twoDigits(yy) + u' '
        + twoDigits(t.hour()) + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
}

Sections defaultSections(const QDateTime &now)
{
    // One stamp for all eight counter lines, even if the clock moves on.
    const QString stamp = u' ' + timeStamp(now);
    Sections s;
    s[Server].header = QStringLiteral("[Server]");
    s[Server].values = {
        QStringLiteral("ServerName=") + QString::fromUtf8(build::kServerName),
        QStringLiteral(";Vandals=d:\\website\\wsdocs\\images\\hacker.gif"),
        QStringLiteral(";Vandals=Fail"),
        QStringLiteral(";IPClear=127.0.0.1,") + QString::fromUtf8(build::kIpClearAddress),
    };
    s[Secure].header = QStringLiteral("[Secure]");
    s[Client].header = QStringLiteral("[Client]");
    for (int i = 0; i < 4; ++i) {
        s[Secure].values[i] = QStringLiteral("Counter%1=0000").arg(i + 1) + stamp;
        s[Client].values[i] = QStringLiteral("Count%1=0000").arg((i + 1) * 100) + stamp;
    }
    s[ClientPage].header = QStringLiteral("[ClientPage]");
    for (int i = 0; i < 4; ++i)
        s[ClientPage].values[i] = QStringLiteral(";Count%1=webpage").arg((i + 1) * 100);
    return s;
}

} // namespace hitvane
