#pragma once

#include "fileaccess/CallControl.h"
#include "fileaccess/host/UniqueFd.h"

#include <QByteArray>
#include <sys/stat.h>

namespace hitvane {

// ---------------------------------------------------------------------------
// Where a host path leads: the folder the file lies in, held open, and the
// file's name in it. Every later call on the file (open, create, rename,
// remove) goes through the folder's descriptor, so the folder cannot be
// swapped for another under the call, and the length of the folder's path no
// longer limits the names made in it (a temporary file's name is longer than
// the file's own).
//
// Links are followed here, by the program, in every part of the path, and
// as the kernel follows them with fs.protected_symlinks=1 whatever the
// system's own setting: a link in a folder that has the sticky bit and that
// everyone may write (like /tmp) is followed only when it belongs to the
// process's effective user or to the folder's owner. Anyone may plant a link
// in such a folder; followed blindly, it would make the program, run by root
// or by anyone else, read or write a file of the planter's choosing. The rule
// holds alike for LOAD, SAVE and the existence test.
//
// The links of /proc (/proc/self/fd/0, and /dev/stdin that leads there) name
// no path but an object the kernel holds; the kernel follows those itself
// (no /proc folder lets anyone plant a link).
// ---------------------------------------------------------------------------
struct ResolvedPath {
    UniqueFd folder;            // the folder, opened O_PATH
    QByteArray name;            // no link (but see kernelFollows); may not exist
    bool kernelFollows = false; // name is a link of /proc, to be opened following it
    bool found = false;         // name was there (and no /proc link): st says what it was
    struct stat st {};

    // The open flag that keeps the kernel from following name: O_NOFOLLOW,
    // unless the kernel is to follow it.
    int noFollow() const;
};

// Opens path with flags when no part of it is a link, in one call (the
// kernel refuses the links); an invalid descriptor on any failure, links
// included, which resolvePath then explains.
UniqueFd openWithoutLinks(const QByteArray &path, int flags, CallControl &control);

// Finds the place of path; 0, or the errno of the failure: ENOENT or ENOTDIR
// when a folder on the way is missing or no folder (a missing last part is
// no failure), EACCES for a link the rule above refuses or a folder that may
// not be entered, ELOOP after 40 links. Each step of the walk is progress
// of the call (CallControl.h).
int resolvePath(const QByteArray &path, ResolvedPath &place, CallControl &control);

} // namespace hitvane
