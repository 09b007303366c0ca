#include "config/LineReading.h"

namespace hitvane {

FileError readLineTable(FileTable &files, qint16 number, LineTable &table)
{
    table = LineTable{};
    qsizetype budget = kLoadByteBudget;
    for (int i = 0; i < kLineTableSize && budget > 0; ++i) {
        QString line;
        if (files.atEnd(number)) {
            // The end test also says "end" when reading failed; only the next
            // read tells the failure from the true end.
            const FileError error = files.readLine(number, line, 1);
            return error == FileError::PastEnd ? FileError::None : error;
        }
        // A line longer than the budget comes back cut at the budget.
        qsizetype used = 0;
        if (const FileError error = files.readLine(number, line, budget, &used);
            error != FileError::None)
            return error;
        // A NUL would end the text early in places that take C strings and
        // shows as nothing in an entry field; show it like any other byte
        // that is not text.
        line.replace(QChar(0), QChar::ReplacementCharacter);
        table[i] = line;
        if (used >= budget)
            break; // possibly cut: the rest of the line and of the file stay unread
        budget -= used + 1; // the line end takes at least one byte
    }
    return FileError::None;
}

} // namespace hitvane
