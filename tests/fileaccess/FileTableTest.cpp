// File numbers, and the bytes that go through them.

#include "fileaccess/FileTable.h"

#include "support/Printers.h"

#include <QList>
#include <gtest/gtest.h>

using namespace hitvane;

namespace {

// The pointers to the caller's list and flag stay valid after the file is moved into the table, so
// the test can still see the writes and the close.
struct Recorder : OpenFile {
    QList<QByteArray> *written;
    QList<QByteArray> toRead;
    FileError closeError = FileError::None;
    bool *closed;
    Recorder(QList<QByteArray> *written, bool *closed) : written(written), closed(closed) {}
    FileError writeData(const QByteArray &bytes, CallControl &) override
    {
        written->append(bytes);
        return FileError::None;
    }
    // Cuts a piece at the limit and drops the rest of it.
    FileError readData(QByteArray &bytes, qsizetype maxBytes, CallControl &) override
    {
        if (toRead.isEmpty())
            return FileError::PastEnd;
        // Only the first maxBytes of a piece are handed out, and the rest is lost: "0123456789"
        // read with a limit of 4 gives "0123", and the next read is past the end.
        bytes = toRead.takeFirst().left(maxBytes);
        return FileError::None;
    }
    FileError closeFile(FileIdentity &, CallControl &) override
    {
        *closed = true;
        return closeError;
    }
};

// No conversion and no line end either way: the callers encode and split.
TEST(FileTable, PassesBytesThroughUnchanged)
{
    QList<QByteArray> written;
    bool closed = false;
    auto file = std::make_unique<Recorder>(&written, &closed);
    // The pieces hold invalid UTF-8, an embedded NUL, UTF-16 bytes with CR and LF, and an empty
    // piece. Any conversion or splitting by the table would change one of them.
    const QList<QByteArray> pieces = {"Counter1=0000", "Z\xc3\xa4hler", "a\xff" "b\xc3",
                                      QByteArray("x\0y", 3), QByteArray("\xff\xfe[\0\r\0\n\0", 8),
                                      ""};
    file->toRead = pieces;
    file->toRead.append("0123456789");
    FileTable files;
    files.attach(1, std::move(file));
    for (const QByteArray &bytes : pieces)
        EXPECT_EQ(files.write(1, bytes), FileError::None);
    EXPECT_EQ(written, pieces);

    QByteArray bytes;
    for (const QByteArray &expected : pieces) {
        // The empty piece reads as None with empty bytes, which is not the same as PastEnd.
        EXPECT_EQ(files.read(1, bytes, 100), FileError::None);
        EXPECT_EQ(bytes, expected);
    }
    EXPECT_EQ(files.read(1, bytes, 4), FileError::None); // the limit reaches the file
    EXPECT_EQ(bytes, "0123");
    EXPECT_EQ(files.read(1, bytes, 100), FileError::PastEnd);
    EXPECT_EQ(bytes, "");
}

TEST(FileTable, CloseFreesTheNumberAlsoWhenItFails)
{
    QList<QByteArray> written;
    bool closed = false;
    auto file = std::make_unique<Recorder>(&written, &closed);
    file->closeError = FileError::DeviceIo;
    FileTable files;
    files.attach(1, std::move(file));
    // Number 1 is taken, so the lowest free number is 2, and after the close it is 1 again.
    EXPECT_EQ(files.lowestFree(), 2);
    EXPECT_EQ(files.close(1), FileError::DeviceIo);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(files.inUse(1));
    EXPECT_EQ(files.lowestFree(), 1);
}

TEST(FileTable, NumbersWithoutAFileAreRefused)
{
    FileTable files;
    // These cover zero, a number that was never attached, 255 and 256, and a negative number, and
    // each is refused in the same way.
    for (qint16 n : {qint16(0), qint16(1), qint16(255), qint16(256), qint16(-1)}) {
        EXPECT_FALSE(files.inUse(n));
        EXPECT_EQ(files.write(n, "x"), FileError::BadFileNameOrNumber);
        QByteArray bytes = "x";
        EXPECT_EQ(files.read(n, bytes, 1), FileError::BadFileNameOrNumber);
        // A refused read still clears the buffer instead of leaving its old contents.
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(files.close(n), FileError::BadFileNameOrNumber);
    }
}

} // namespace
