#pragma once

#include "fileaccess/CallControl.h"

#include <QByteArray>
#include <QList>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace hitvane {

// ---------------------------------------------------------------------------
// What a file is besides its bytes and its place: its owner and group, its
// permission bits (the set-id and sticky bits too), and its extended
// attributes: the ACL (system.posix_acl_access), user.* attributes, and the
// security.* and trusted.* ones a process may read (all of them as root). A
// replacement is made only when it takes all of these from the file it
// replaces (HostFiles.h).
//
// Attributes are copied as the raw attributes they are, the ACL among them:
// one loop copies ACL and attributes alike, with the kernel checking the ACL
// as it is set, so no ACL library is needed. The order matters: the owner
// first (a change of owner clears the set-id bits and a file capability),
// then the attributes (setting an ACL sets the group bits from its mask),
// then the permission bits; then everything is read back and compared.
// ---------------------------------------------------------------------------
class FileMetadata {
public:
    // Takes the metadata of the file open as fd, whose fstat is st. False when
    // it lists an attribute that cannot be read: a copy of it could not be
    // whole.
    bool read(int fd, const struct stat &st, CallControl &control);

    // Gives the file open as fd this metadata and checks that it has them all:
    // false when it does not (an owner or group that may not be given, an
    // attribute that may not be set or removed, a set-id bit the kernel
    // drops).
    bool giveTo(int fd, CallControl &control) const;

private:
    using Attributes = QList<std::pair<QByteArray, QByteArray>>; // by name

    static bool readAttributes(int fd, Attributes &attributes, CallControl &control);
    bool sameOwner(int fd) const;

    uid_t m_uid = 0;
    gid_t m_gid = 0;
    mode_t m_mode = 0;
    Attributes m_attributes;
};

} // namespace hitvane
