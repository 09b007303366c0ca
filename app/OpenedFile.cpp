/*
 * Turns the program's first argument into the name the start-up prompt offers.
 */
#include "app/OpenedFile.h"

#include <QDir>

namespace hitvane {

QString offeredNameForArgument(const QString &argument, const QString &launchFolder)
{
    if (argument.isEmpty())
        return QString();
    // A name such as "d:\x.ini" is kept as typed. "hits.ini" with launch folder "/home/u" becomes
    // "/home/u/hits.ini".
    const bool typedName = argument.startsWith(u'\\')
        || (argument.size() >= 2 && argument[1] == u':'
            && ((argument[0] >= u'A' && argument[0] <= u'Z')
                || (argument[0] >= u'a' && argument[0] <= u'z')));
    if (typedName || argument.startsWith(u'/'))
        return argument;
    return QDir(launchFolder).filePath(argument);
}

} // namespace hitvane
