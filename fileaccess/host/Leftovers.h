// ---------------------------------------------------------------------------
// The names of what a SAVE keeps beside a file while it writes it, and how a
// leftover of a writer that was killed is told from the file of a writer that
// still runs.
//
// Beside the file NAME, in its folder, a writer keeps
//   .NAME.hitvane-<stamp>-XXXXXX   a temporary file (a replacement being made)
//   .NAME.hitvane-<stamp>-journal  the old bytes of a rewrite in place
// where NAME is cut to 64 bytes (a journal records the whole name) and
// <stamp> is "<pid>.<start>.<place>": the writer's process id, its start time
// (in clock ticks since the boot, as /proc/<pid>/stat tells it), and 16 hex
// digits of a hash of the host name, the boot id and the PID namespace it
// runs in. The pid alone proves nothing once the process is gone: the number
// is given to the next process that comes, of any user; and it means nothing
// at all to a copy of the program on another machine sharing the folder, or
// in another PID namespace (a sandboxed desktop app), which cannot see the
// writer's process.
//
// A writer is proven dead only when its stamp's place is this process's own
// (same host, same boot, same PID namespace) and no process of its pid runs
// now with that start time. A stamp of another place, an old stamp of two
// parts ("<pid>.<start>"), and any stamp while /proc cannot be read count as
// alive: their files are left alone, never removed.
//
// Nothing found by name is trusted: a kept file is opened relative to its
// folder's descriptor without following a link (and without waiting on a
// FIFO), and the descriptor must show a regular file of this user with one
// link (a journal also mode 0600) before it is read or removed. One that
// fails is left where it is. Between that check and the removal, the name is
// looked at once more and removed only while it still holds the file checked.
// ---------------------------------------------------------------------------
#pragma once

#include "fileaccess/CallControl.h"
#include "fileaccess/host/UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <sys/stat.h>
#include <sys/types.h>

namespace hitvane {

// How many random letters and digits end a temporary file's name (the
// XXXXXX above).
inline constexpr qsizetype kRandomChars = 6;

// "<pid>.<start>.<place>" of this process.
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

// The names of that kind in folder (a descriptor) that begin with prefix (as
// for keptKind) and whose writers are proven dead; none when the folder cannot
// be listed. Every entry read counts as progress of the call.
QList<QByteArray> deadWritersKept(int folder, const QByteArray &prefix, KeptKind kind, CallControl &control);

// Whether st (of a descriptor) is a regular file of this user with one
// link, and, when privateMode, mode 0600.
bool isOwnPrivateFile(const struct stat &st, bool privateMode);

// Opens the kept file name in folder as said above, its fstat in st; an
// invalid descriptor when it cannot be opened or fails the check. A private
// one (a journal) is opened for reading, any other only as a path.
UniqueFd openKept(int folder, const QByteArray &name, bool privateMode, struct stat &st);

// Removes name from folder while it still holds the file opened (its
// fstat); whether it did.
bool removeKept(int folder, const QByteArray &name, const struct stat &opened);

// For tests: where the processes are looked up ("/proc" when empty).
void setProcRootForTests(const QByteArray &root);

} // namespace hitvane
