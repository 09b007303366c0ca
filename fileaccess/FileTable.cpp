#include "fileaccess/FileTable.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace hitvane {

namespace {

// A surrogate without its partner cannot be encoded; it becomes '?', the
// character a code page writes for what it cannot represent. Left to the
// encoder, UTF-8 would write U+FFFD, and a lone high surrogate at the very end
// of a line would be held back and lost.
QString withoutLoneSurrogates(const QString &text)
{
    QString out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            if (!out.isNull()) {
                out.append(c);
                out.append(text.at(i + 1));
            }
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            if (out.isNull()) {
                out.reserve(n);
                out.append(QStringView(text).left(i));
            }
            out.append(QLatin1Char('?'));
            continue;
        }
        if (!out.isNull())
            out.append(c);
    }
    return out.isNull() ? text : out;
}

} // namespace

FileTable::FileTable() = default;
FileTable::~FileTable() = default;

qint16 FileTable::lowestFree() const
{
    for (int i = 0; i < kMaxFiles; ++i) {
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
    if (number < 1 || number > kMaxFiles || m_files[number - 1])
        return; // a caller bug; the file is abandoned rather than lost track of
    m_files[number - 1] = std::move(file);
}

FileError FileTable::writeLine(qint16 number, const QString &text)
{
    if (!inUse(number))
        return FileError::BadFileNameOrNumber;
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(withoutLoneSurrogates(text));
    return m_files[number - 1]->writeLine(bytes);
}

bool FileTable::atEnd(qint16 number)
{
    if (!inUse(number))
        return true;
    return m_files[number - 1]->atEnd();
}

FileError FileTable::readLine(qint16 number, QString &text, qsizetype maxBytes,
                             qsizetype *rawBytes)
{
    text.clear();
    if (rawBytes)
        *rawBytes = 0;
    if (!inUse(number))
        return FileError::BadFileNameOrNumber;
    QByteArray bytes;
    if (const FileError err = m_files[number - 1]->readLine(bytes, maxBytes); err != FileError::None)
        return err;
    if (rawBytes)
        *rawBytes = bytes.size();
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
    return FileError::None;
}

FileError FileTable::write(qint16 number, const QByteArray &bytes)
{
    if (!inUse(number))
        return FileError::BadFileNameOrNumber;
    return m_files[number - 1]->write(bytes);
}

FileError FileTable::read(qint16 number, QByteArray &bytes, qsizetype maxBytes)
{
    bytes.clear();
    if (!inUse(number))
        return FileError::BadFileNameOrNumber;
    return m_files[number - 1]->read(bytes, maxBytes);
}

FileError FileTable::close(qint16 number)
{
    if (!inUse(number))
        return FileError::BadFileNameOrNumber;
    std::unique_ptr<OpenFile> file = std::move(m_files[number - 1]);
    return file->close();
}

} // namespace hitvane
