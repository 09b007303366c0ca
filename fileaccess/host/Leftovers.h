// ---------------------------------------------------------------------------
// The names of what a SAVE keeps beside a file while it writes it, and how a
// leftover of a writer that was killed is told from the file of a writer that
// still runs.
//
// Beside the file NAME, in its folder, a writer keeps
//   .NAME.hitvane-<stamp>-XXXXXX   a temporary file (a replacement being made)
//   .NAME.hitvane-<stamp>-journal  the old bytes of a rewrite in place
// where NAME is cut to 64 bytes and <stamp> is "<pid>.<start>": the writer's
// process id and its start time (in clock ticks since the boot, as
// /proc/<pid>/stat tells it). The pid alone proves nothing once the process is
// gone: the number is given to the next process that comes, of any user.
//
// A name of that form is a dead writer's leftover only when all of these
// hold: it is a regular file (no link, no folder) that belongs to this user;
// and no process of its pid runs now with that start time (none of that pid
// runs, or the one that does began at another time). The program's own files
// carry its own stamp, so they are never taken for leftovers, and a second
// copy of the program that still runs keeps its files too. Anything else that
// looks alike (another user's file, a name without a start time, a link) is
// left alone. Where /proc cannot be read, nothing is proven dead.
// ---------------------------------------------------------------------------
#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace hitvane {

// "<pid>.<start>" of this process.
QByteArray writerStamp();

// What every name kept beside finalName begins with: ".<finalName cut to 64
// bytes>.hitvane-".
QByteArray keptNamePrefix(const QByteArray &finalName);

// The kind of a name kept beside a file.
enum class KeptKind { None, Temporary, Journal };

// What entryName (found in a folder, or in the data folder for key) is:
// which kind, and its writer's stamp. prefix is keptNamePrefix() of the final
// name, or the data folder's key followed by ".hitvane-".
KeptKind keptKind(const QByteArray &entryName, const QByteArray &prefix, QByteArray *stamp = nullptr);

// Whether the writer of that stamp is proven gone (see above); false for this
// process's own stamp.
bool writerIsDead(const QByteArray &stamp);

// Whether the entry name in folder (a descriptor) is a regular file of this
// user whose writer is proven gone: a leftover that may be removed or used.
bool isDeadWritersFile(int folder, const QByteArray &name, const QByteArray &stamp);

} // namespace hitvane
