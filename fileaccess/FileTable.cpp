/*
 * Keeps each open file in the slot one below its number, so number n lives in m_files[n - 1].
 * lowestFree hands out numbers, attach fills them, and write, read, expect and close check inUse
 * before touching a slot.
 */
#include "fileaccess/FileTable.h"

namespace hitvane {

FileTable::FileTable() = default;
FileTable::~FileTable() = default;

qint16 FileTable::lowestFree() const
{
    for (int i = 0; i < kMaxFiles; ++i) {
        // With slots 0 to 2 taken, the scan stops at slot 3 and returns 4.
        if (!m_files[i])
            return qint16(i + 1);
    }
    return 0;
}

bool FileTable::inUse(qint16 number) const
{
    return number >= 1 && number <= kMaxFiles && m_files[number - 1] != nullptr;
}

void FileTable::attach(qint16 number, std::unique_ptr<OpenFile> file)
{
    Q_ASSERT(number >= 1 && number <= kMaxFiles && !m_files[number - 1]);
    // Where Q_ASSERT is compiled out, a bad number returns here and the file is destroyed, which
    // abandons it.
    if (number < 1 || number > kMaxFiles || m_files[number - 1])
        return; // a caller bug; the file is abandoned rather than lost track of
    m_files[number - 1] = std::move(file);
}

FileError FileTable::write(qint16 number, const QByteArray &bytes)
{
    if (!inUse(number))
        return FileError::BadFileNameOrNumber;
    return m_files[number - 1]->write(bytes);
}

FileError FileTable::read(qint16 number, QByteArray &bytes, qsizetype maxBytes)
{
    // Cleared first, so a bad number hands back no stale bytes.
    bytes.clear();
    if (!inUse(number))
        return FileError::BadFileNameOrNumber;
    return m_files[number - 1]->read(bytes, maxBytes);
}

FileError FileTable::expect(qint16 number, const FileIdentity &seen)
{
    if (!inUse(number))
        return FileError::BadFileNameOrNumber;
    m_files[number - 1]->expect(seen);
    return FileError::None;
}

FileError FileTable::close(qint16 number)
{
    FileIdentity unused;
    return close(number, unused);
}

FileError FileTable::close(qint16 number, FileIdentity &identity)
{
    if (!inUse(number))
        return FileError::BadFileNameOrNumber;
    // Moved out before closing, so the number is freed even when close fails.
    std::unique_ptr<OpenFile> file = std::move(m_files[number - 1]);
    return file->close(identity);
}

} // namespace hitvane
