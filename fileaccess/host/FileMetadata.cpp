#include "fileaccess/host/FileMetadata.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace hitvane {

namespace {

// Reads a list or a value whose size is asked first, again while it grows
// between the two calls; false on any other failure. Each answer is progress
// of the call (a network share answers attribute calls as it answers reads).
template <class Call>
bool readSized(QByteArray &out, CallControl &control, Call call)
{
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        control.progressed();
        if (size < 0)
            return false;
        out.resize(size);
        const ssize_t n = size == 0 ? 0 : call(out.data(), size_t(size));
        control.progressed();
        if (n >= 0) {
            out.truncate(n);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

} // namespace

bool FileMetadata::readAttributes(int fd, Attributes &attributes, CallControl &control)
{
    attributes.clear();
    QByteArray names;
    if (!readSized(names, control, [fd](char *buf, size_t size) { return ::flistxattr(fd, buf, size); }))
        return errno == ENOTSUP; // a file system without attributes: the file has none
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        if (!readSized(value, control, [fd, &name](char *buf, size_t size) {
                return ::fgetxattr(fd, name.constData(), buf, size);
            }))
            return false;
        attributes.append({name, value});
    }
    std::sort(attributes.begin(), attributes.end());
    return true;
}

bool FileMetadata::read(int fd, const struct stat &st, CallControl &control)
{
    m_uid = st.st_uid;
    m_gid = st.st_gid;
    m_mode = st.st_mode & 07777;
    return readAttributes(fd, m_attributes, control);
}

bool FileMetadata::sameOwner(int fd) const
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_uid == m_uid && st.st_gid == m_gid;
}

bool FileMetadata::giveTo(int fd, CallControl &control) const
{
    // Owner and group: only root may give a file away, and others only a
    // group of their own. A file that cannot have them is no replacement.
    if (!sameOwner(fd)) {
        (void)::fchown(fd, m_uid, m_gid);
        if (!sameOwner(fd))
            return false;
    }

    Attributes now;
    if (!readAttributes(fd, now, control))
        return false;
    for (const auto &[name, value] : m_attributes) {
        if (now.contains(std::pair(name, value)))
            continue;
        const bool set = ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) == 0;
        control.progressed();
        if (!set)
            return false;
    }
    // What the new file got that the old one lacks: an ACL from the folder's
    // default ACL, say.
    for (const auto &[name, value] : now) {
        const bool kept = std::any_of(m_attributes.begin(), m_attributes.end(),
                                      [&name = name](const auto &a) { return a.first == name; });
        if (kept)
            continue;
        const bool removed = ::fremovexattr(fd, name.constData()) == 0;
        control.progressed();
        if (!removed)
            return false;
    }

    (void)::fchmod(fd, m_mode);

    // Read back: a set-id bit the kernel dropped, or an attribute it changed,
    // shows here.
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != m_uid || st.st_gid != m_gid
        || (st.st_mode & 07777) != m_mode)
        return false;
    return readAttributes(fd, now, control) && now == m_attributes;
}

} // namespace hitvane
