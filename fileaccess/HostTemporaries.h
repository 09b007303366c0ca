#pragma once

#include "fileaccess/UniqueFd.h"

#include <QByteArray>
#include <sys/types.h>

namespace hitvane {

// ---------------------------------------------------------------------------
// The temporary file a replacement is written to lies next to the final file
// and is named ".<name>.hitvane-<pid>-XXXXXX": the final file's name (cut to
// 64 bytes), the writer's process id and six random characters. A writer
// that is killed before it can clean up leaves it behind; the pid tells such
// a leftover from the file of a writer that still runs (a second copy of the
// program saving the same file), so the next SAVE of that file removes the
// leftovers of writers that are gone and nothing else.
// ---------------------------------------------------------------------------

// Creates the temporary file for finalPath (mode 0600, close-on-exec);
// invalid with errno on failure. tempPath receives its path.
UniqueFd createTemporary(const QByteArray &finalPath, QByteArray &tempPath);

// The writer's pid when entryName (a name in finalPath's folder) is one of
// finalPath's temporary files; 0 when it is any other name.
pid_t temporaryWriter(const QByteArray &entryName, const QByteArray &finalPath);

// Whether a process of that id runs (also one of another user).
bool processRuns(pid_t pid);

// Removes the regular files among finalPath's temporary files whose writer
// no longer runs; this process's own and every other name stay.
void removeLeftovers(const QByteArray &finalPath, bool (*runs)(pid_t) = processRuns);

} // namespace hitvane
