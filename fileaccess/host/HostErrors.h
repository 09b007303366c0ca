#pragma once

#include "fileaccess/FileError.h"

namespace hitvane {

// The file error for an errno value (None for 0), through the table of host
// failures in HostErrors.cpp. A value that is not listed becomes
// BadFileMode, so that no unforeseen failure passes without a word.
FileError fileErrorForErrno(int err);

// The same for a failure to find a file's place (ResolvedPath.h), where ENOENT
// means that a folder on the way is missing: PathNotFound.
FileError placeFailure(int err);

} // namespace hitvane
