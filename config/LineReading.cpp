#include "config/LineReading.h"

#include <QStringEncoder>

namespace hitvane {

namespace {

// What a line of text took in the file: its size in the system encoding. An
// invalid byte was decoded to U+FFFD, which encodes to at least as many bytes,
// so this never counts less than was read.
qsizetype encodedSize(const QString &text)
{
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    return QByteArray(encoder.encode(text)).size();
}

} // namespace

int readLineTable(FileTable &files, qint16 number, LineTable &table)
{
    table = LineTable{};
    qsizetype budget = kLoadByteBudget;
    for (int i = 0; i < kLineTableSize && budget > 0 && !files.atEnd(number); ++i) {
        QString line;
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
