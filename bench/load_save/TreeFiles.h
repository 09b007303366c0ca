#pragma once

// The host's file system, and the file threads where the tree has them, from
// wherever the tree keeps them: the benchmarks also build against earlier
// commits (reference.sh), from before the file layers had folders of their
// own and from before file calls moved to threads.

#if __has_include("fileaccess/host/HostFileSystem.h")
#include "fileaccess/host/HostFileSystem.h"
#else
#include "fileaccess/HostFileSystem.h"
#endif

#if __has_include("fileaccess/threaded/ThreadedFileSystem.h")
#include "fileaccess/threaded/ThreadedFileSystem.h"
#define HITVANE_FILES_ON_A_WORKER 1
#elif __has_include("fileaccess/ThreadedFileSystem.h")
#include "fileaccess/ThreadedFileSystem.h"
#define HITVANE_FILES_ON_A_WORKER 1
#endif
