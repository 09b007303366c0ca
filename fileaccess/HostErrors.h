#pragma once

#include "fileaccess/FileError.h"

#include <QByteArray>
#include <span>

namespace hitvane {

// One host failure (an errno value) and the file error it becomes.
struct HostErrorMapping {
    int hostError;
    FileError error;
};

// The translation of host failures, written once as data in HostErrors.cpp.
// A value that is not listed becomes BadFileMode, so that no unforeseen
// failure passes without a word.
std::span<const HostErrorMapping> hostErrorTable();
inline constexpr FileError kUnlistedHostError = FileError::BadFileMode;

// The file error for an errno value (None for 0), through the table.
FileError fileErrorForErrno(int err);

// The same, except that ENOENT for a path whose folder is missing (or is no
// folder) becomes PathNotFound.
FileError hostFailure(int err, const QByteArray &path);

} // namespace hitvane
