#pragma once

#include <QString>

namespace hitvane {

// The name the start-up prompt offers for the file the program was opened
// with (its first argument, as a desktop's "Open with" passes it). A host
// path that is relative is taken from the folder the program was started in,
// since start-up then moves to the program's own folder; a name with a drive
// ("D:\WEB\HITS.INI") or a leading "\" is offered as it is. An empty
// argument offers nothing (the default name stays).
QString offeredNameForArgument(const QString &argument, const QString &launchFolder);

} // namespace hitvane
