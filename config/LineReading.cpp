#include "config/LineReading.h"

#include <QStringEncoder>

#include <algorithm>

namespace hitvane {

namespace {

// What a line of text took in the file: its size in the system encoding. An
// invalid byte was decoded to U+FFFD, which encodes to at least as many bytes,
// so this never counts less than was read. Encoded piecewise into a small
// buffer, so a long line costs no second copy of itself.
qsizetype encodedSize(QStringView text)
{
    constexpr qsizetype Piece = 512;
    QStringEncoder encoder(QStringConverter::System);
    char buffer[Piece * 4 + 16];
    qsizetype size = 0;
    for (qsizetype at = 0; at < text.size(); at += Piece) {
        const QStringView piece = text.mid(at, std::min(Piece, text.size() - at));
        Q_ASSERT(encoder.requiredSpace(piece.size()) <= qsizetype(sizeof buffer));
        size += encoder.appendToBuffer(buffer, piece) - buffer;
    }
    return size;
}

} // namespace

int readLineTable(FileTable &files, qint16 number, LineTable &table)
{
    table = LineTable{};
    qsizetype budget = kLoadByteBudget;
    for (int i = 0; i < kLineTableSize && budget > 0; ++i) {
        QString line;
        if (files.atEnd(number)) {
            // The end test also says "end" when reading failed; only the next
            // read tells the failure from the true end.
            const int error = files.readLine(number, line, 1);
            return error == ErrorPastEnd ? 0 : error;
        }
        // A line longer than the budget comes back cut at the budget.
        if (const int error = files.readLine(number, line, budget); error != 0)
            return error;
        const qsizetype used = encodedSize(line);
        // A NUL would end the text early in places that take C strings and
        // shows as nothing in an entry field; show it like any other byte
        // that is not text.
        line.replace(QChar(0), QChar::ReplacementCharacter);
        table[i] = line;
        if (used >= budget)
            break; // possibly cut: the rest of the line and of the file stay unread
        budget -= used + 1; // the line end takes at least one byte
    }
    return 0;
}

} // namespace hitvane
