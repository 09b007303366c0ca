#pragma once

namespace hitvane {

// Why a file operation failed, in the numbers the file error dialog knows.
// These are never errno values: the host's failures are translated once, in
// HostErrors.cpp. Numbers with a message are put into words by
// ReportFileError; FileNotFound and TooManyFiles have none, so the opener
// gives up on a missing file without a word. TooManyFiles from the file
// system (out of descriptors) is told as BadFileMode; all 255 numbers in use
// is not told. Abandoned is no failure of the file: the
// program is ending and gave the operation up, so nothing is told. Changed
// is none either: a write found the file at its name other than the operator
// saw it, and took no effect (OpenFile::expect); the caller decides.
enum class FileError : int {
    Changed = -2,
    Abandoned = -1,
    None = 0,
    TooLargeToRewrite = 7,    // a file that must be rewritten in place is over the size kept in memory
    BadFileNameOrNumber = 52, // also: no file open under that number
    FileNotFound = 53,
    BadFileMode = 54,         // the file cannot be opened for that kind of access
    FileAlreadyOpen = 55,
    DeviceIo = 57,            // told to the operator as a full disk
    PastEnd = 62,             // read past the end of the file
    BadFileName = 64,         // also what the opener's own name test raises
    TooManyFiles = 67,        // all 255 file numbers are in use, or no descriptor is left
    DeviceUnavailable = 68,   // the operator may retry
    DiskNotReady = 71,
    PathNotFound = 76,
};

} // namespace hitvane
