#include "fileaccess/HostErrors.h"

#include "fileaccess/HostNames.h"

#include <cerrno>

namespace hitvane {

namespace {

using E = FileError;

constexpr HostErrorMapping kHostErrors[] = {
    {ENOENT, E::FileNotFound}, // see hostFailure for a missing folder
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

} // namespace

std::span<const HostErrorMapping> hostErrorTable()
{
    return kHostErrors;
}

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

FileError hostFailure(int err, const QByteArray &path)
{
    if (err == ENOENT && !isFolder(parentOf(path)))
        return FileError::PathNotFound;
    return fileErrorForErrno(err);
}

} // namespace hitvane
