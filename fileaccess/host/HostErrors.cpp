#include "fileaccess/host/HostErrors.h"

#include <cerrno>
#include <iterator>

namespace hitvane {

namespace {

using E = FileError;

// One host failure (an errno value) and the file error it becomes.
struct HostErrorMapping {
    int hostError;
    FileError error;
};

constexpr FileError kUnlistedHostError = FileError::BadFileMode;

constexpr HostErrorMapping kHostErrors[] = {
    {ENOENT, E::FileNotFound}, // see placeFailure for a missing folder
    {ENOTDIR, E::PathNotFound},
    {ELOOP, E::PathNotFound},
    {ENAMETOOLONG, E::BadFileName},
    // a name this file system does not take
    {EINVAL, E::BadFileNameOrNumber},
    {EILSEQ, E::BadFileNameOrNumber},
    // a device or remote file system that may come back: the operator may retry
    {ENXIO, E::DeviceUnavailable},
    {ENODEV, E::DeviceUnavailable},
    {ENOTCONN, E::DeviceUnavailable},
    {EHOSTDOWN, E::DeviceUnavailable},
    {EHOSTUNREACH, E::DeviceUnavailable},
    {ENETDOWN, E::DeviceUnavailable},
    {ENETUNREACH, E::DeviceUnavailable},
    {ECONNRESET, E::DeviceUnavailable},
    {ECONNABORTED, E::DeviceUnavailable},
    {ETIMEDOUT, E::DeviceUnavailable},
    {ESTALE, E::DeviceUnavailable},
    {EBUSY, E::DeviceUnavailable},
    {EAGAIN, E::DeviceUnavailable},
    {EPIPE, E::DeviceUnavailable}, // the reader of a pipe went away
    {ENOMEDIUM, E::DiskNotReady},
    {ENOSPC, E::DeviceIo},
    {EDQUOT, E::DeviceIo},
    {EIO, E::DeviceIo},
    {EFBIG, E::DeviceIo},
    {EMFILE, E::TooManyFiles},
    {ENFILE, E::TooManyFiles},
    {EACCES, E::BadFileMode},
    {EROFS, E::BadFileMode},
    {EPERM, E::BadFileMode},
    {EISDIR, E::BadFileMode},
    {ETXTBSY, E::BadFileMode},
};

// Each value once, and each to a failure: a second row for the same value
// (EWOULDBLOCK beside EAGAIN, say, which are one value here) would never be
// reached.
constexpr bool eachHostErrorOnce()
{
    for (std::size_t i = 0; i < std::size(kHostErrors); ++i) {
        if (kHostErrors[i].hostError == 0 || kHostErrors[i].error == FileError::None)
            return false;
        for (std::size_t j = i + 1; j < std::size(kHostErrors); ++j) {
            if (kHostErrors[i].hostError == kHostErrors[j].hostError)
                return false;
        }
    }
    return true;
}
static_assert(eachHostErrorOnce(), "the table of host failures lists a value twice, or 0");

} // namespace

FileError fileErrorForErrno(int err)
{
    if (err == 0)
        return FileError::None;
    for (const HostErrorMapping &m : kHostErrors) {
        if (m.hostError == err)
            return m.error;
    }
    return kUnlistedHostError;
}

FileError placeFailure(int err)
{
    return err == ENOENT ? FileError::PathNotFound : fileErrorForErrno(err);
}

} // namespace hitvane
