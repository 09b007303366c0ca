#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

namespace hitvane {

// What was at a file name at one moment, strong enough to tell whether
// another program has written, replaced or removed the file since: LOAD
// remembers it of what it read, SAVE of what it wrote, and SAVE compares it
// with what is at the name before it writes.
//
// A regular file is known by its device and inode, its size, its modification
// time to the nanosecond and the hash of its first hashedBytes bytes. The
// time alone is not enough: it moves in steps of the kernel's clock tick, and
// a program that rewrites a few digits in place keeps the size. Anything else
// (a device, a FIFO) is known by its device and inode alone: it has no bytes
// to compare and is never read to find out.
struct FileIdentity {
    bool exists = false;  // false: nothing at the name (all else is unset but device)
    bool regular = false; // a regular file: size, time and hash count
    // Where nothing is at the name: the device of the nearest folder of its
    // path that exists, the file system a file made there would lie on (0
    // when not known). Not compared.
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0; // nanoseconds since the epoch
    // How many bytes from the start the hash covers; kNotHashed when the
    // bytes could not be read (or were not asked for).
    qint64 hashedBytes = kNotHashed;
    QByteArray hash;

    static constexpr qint64 kNotHashed = -1;

    // Both name nothing, or the same thing with the same bytes as far as it
    // is compared (see above).
    bool operator==(const FileIdentity &other) const;
};

inline bool FileIdentity::operator==(const FileIdentity &other) const
{
    if (exists != other.exists)
        return false;
    if (!exists)
        return true;
    if (regular != other.regular || device != other.device || inode != other.inode)
        return false;
    if (!regular)
        return true;
    return size == other.size && modifiedNs == other.modifiedNs
        && hashedBytes == other.hashedBytes && hash == other.hash;
}

// The hash of a file's bytes as they go by. MD4: change detection, not
// security, so the fastest of Qt's hashes (about 1.1 GB/s here, against 0.8
// for SHA-1 and 0.6 for MD5); a chance match of two different contents is
// 2^-128 as for any of them, and a program that wants to hide a change from
// the check needs no forged hash: it can write while SAVE runs.
class IdentityHash {
public:
    IdentityHash() : m_hash(QCryptographicHash::Md4) {}
    void add(QByteArrayView bytes)
    {
        m_hash.addData(bytes);
        m_bytes += bytes.size();
    }
    qint64 bytes() const { return m_bytes; }
    QByteArray result() const { return m_hash.result(); }

private:
    QCryptographicHash m_hash;
    qint64 m_bytes = 0;
};

} // namespace hitvane
