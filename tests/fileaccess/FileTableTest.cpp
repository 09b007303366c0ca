// File numbers and the text conversion between lines and bytes.

#include "fileaccess/FileTable.h"

#include "support/Printers.h"

#include <QList>
#include <gtest/gtest.h>

using namespace hitvane;

namespace {

struct Recorder : OpenFile {
    QList<QByteArray> *written;
    QList<QByteArray> toRead;
    FileError closeError = FileError::None;
    bool *closed;
    Recorder(QList<QByteArray> *written, bool *closed) : written(written), closed(closed) {}
    FileError writeLine(const QByteArray &bytes) override
    {
        written->append(bytes);
        return FileError::None;
    }
    FileError write(const QByteArray &bytes) override { return writeLine(bytes); }
    FileError read(QByteArray &bytes, qsizetype maxBytes) override
    {
        return readLine(bytes, maxBytes);
    }
    bool atEnd() override { return toRead.isEmpty(); }
    // Cuts a line at the limit and drops the rest of it.
    FileError readLine(QByteArray &line, qsizetype maxBytes) override
    {
        if (toRead.isEmpty())
            return FileError::PastEnd;
        line = toRead.takeFirst().left(maxBytes);
        return FileError::None;
    }
    FileError close() override
    {
        *closed = true;
        return closeError;
    }
};

TEST(FileTable, WritesTextInTheSystemEncoding)
{
    QList<QByteArray> written;
    bool closed = false;
    FileTable files;
    files.attach(1, std::make_unique<Recorder>(&written, &closed));
    const QChar hi(0xD83D), lo(0xDE00); // together U+1F600
    const std::pair<QString, QByteArray> cases[] = {
        {"Counter1=0000", "Counter1=0000"},
        {QString::fromUtf8("Z\u00e4hler \u20ac"), "Z\xc3\xa4hler \xe2\x82\xac"},
        {QString("a") + hi + lo + "b", "a\xf0\x9f\x98\x80" "b"},
        // a surrogate without its partner cannot be encoded: it becomes '?'
        {QString("a") + hi + "b", "a?b"},
        {QString("a") + lo + hi, "a??"},
        {QString(hi), "?"},
        {"", ""},
    };
    for (const auto &[text, bytes] : cases)
        EXPECT_EQ(files.writeLine(1, text), FileError::None);
    ASSERT_EQ(written.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(written[i], cases[i].second) << i;
}

TEST(FileTable, ReadsBytesInTheSystemEncoding)
{
    QList<QByteArray> written;
    bool closed = false;
    auto file = std::make_unique<Recorder>(&written, &closed);
    file->toRead = {"Z\xc3\xa4hler", "a\xff" "b\xc3", QByteArray("x\0y", 3), "0123456789"};
    FileTable files;
    files.attach(1, std::move(file));
    QString text;
    EXPECT_EQ(files.readLine(1, text), FileError::None);
    EXPECT_EQ(text, QString::fromUtf8("Z\u00e4hler"));
    EXPECT_EQ(files.readLine(1, text), FileError::None);
    EXPECT_EQ(text, QString("a") + QChar(0xFFFD) + "b" + QChar(0xFFFD));
    EXPECT_EQ(files.readLine(1, text), FileError::None);
    EXPECT_EQ(text, QString("x") + QChar(0) + "y");
    EXPECT_EQ(files.readLine(1, text, 4), FileError::None); // a test file cuts at the limit
    EXPECT_EQ(text, "0123");
    EXPECT_TRUE(files.atEnd(1));
    EXPECT_EQ(files.readLine(1, text), FileError::PastEnd);
    EXPECT_EQ(text, "");
}

TEST(FileTable, CloseFreesTheNumberAlsoWhenItFails)
{
    QList<QByteArray> written;
    bool closed = false;
    auto file = std::make_unique<Recorder>(&written, &closed);
    file->closeError = FileError::DeviceIo;
    FileTable files;
    files.attach(1, std::move(file));
    EXPECT_EQ(files.lowestFree(), 2);
    EXPECT_EQ(files.close(1), FileError::DeviceIo);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(files.inUse(1));
    EXPECT_EQ(files.lowestFree(), 1);
}

TEST(FileTable, NumbersWithoutAFileAreRefused)
{
    FileTable files;
    QString text = "x";
    for (qint16 n : {qint16(0), qint16(1), qint16(255), qint16(256), qint16(-1)}) {
        EXPECT_FALSE(files.inUse(n));
        EXPECT_EQ(files.writeLine(n, "x"), FileError::BadFileNameOrNumber);
        EXPECT_EQ(files.write(n, "x"), FileError::BadFileNameOrNumber);
        QByteArray bytes = "x";
        EXPECT_EQ(files.read(n, bytes, 1), FileError::BadFileNameOrNumber);
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(files.readLine(n, text), FileError::BadFileNameOrNumber);
        EXPECT_EQ(text, "");
        EXPECT_TRUE(files.atEnd(n));
        EXPECT_EQ(files.close(n), FileError::BadFileNameOrNumber);
    }
}

} // namespace
