#pragma once

#include "fileaccess/FileError.h"

#include <QByteArray>

namespace hitvane {

// The file error for an errno value (None for 0), through the table of host
// failures in HostErrors.cpp. A value that is not listed becomes
// BadFileMode, so that no unforeseen failure passes without a word.
FileError fileErrorForErrno(int err);

// The same, except that ENOENT for a path whose folder is missing (or is no
// folder) becomes PathNotFound.
FileError hostFailure(int err, const QByteArray &path);

} // namespace hitvane
