#pragma once

namespace hitvane {

// ---------------------------------------------------------------------------
// A file call may run on a worker thread while its caller waits beside it
// (FileWorker.h). The caller gives the call up when it makes no progress for
// a while or when the program ends, and from then on the call must take no
// effect. These are the host file layer's side of that: it tells the caller
// that the call moves, and asks it before each step that changes a file.
//
// On a thread that runs no such call (a test that uses the host file system
// directly) nothing is told, and every call is wanted.
// ---------------------------------------------------------------------------

// Bytes moved, or a system call that may wait on a file system returned: the
// caller's clock for giving up starts again.
void reportProgress();

// False once the caller has given the call up: the call then stops where it
// can and leaves things as they were.
bool stillWanted();

// Claims the step that changes a file and cannot wait for the caller's word
// once begun (the rename of a replacement, a rewrite kept): true when the
// caller still wanted the call, and from then on it is no longer given up
// without the step; false when it was given up first, and then the step
// must not be taken.
bool claimEffect();

} // namespace hitvane
