/*
 * Builds the text, title and button style of each message box SAVE shows around writing a file.
 * Each function returns a Question, with Cancel as the default unless it sets another style.
 * since, lineRows and shownText format the parts the questions share: when the file became known,
 * rows of named lines, and quoted, shortened line text. Most questions end with kCancelKeeps.
 */
#include "config/SaveQuestions.h"

#include "config/Sections.h"

#include <QStringList>

namespace hitvane {

namespace {

QString since(KnownFrom from)
{
    // Any source other than Save, Nothing included, gets the "loaded" wording.
    return from == KnownFrom::Save ? QStringLiteral("since it was saved")
                                   : QStringLiteral("since it was loaded");
}

const QString kCancelKeeps = QStringLiteral("Cancel writes nothing: the file stays as it is.");

// One line to a row: "line 24: ";counted"", then how many more there are.
QString lineRows(const NamedLines &lines)
{
    QStringList rows;
    for (const NamedLine &line : lines.named)
        rows << (line.textKnown ? fileLineName(line.at) + QStringLiteral(": ") + shownText(line.text)
                                : fileLineName(line.at));
    // Example: count 8 with 6 named leaves 2, giving the row "and 2 other lines".
    const int others = lines.count - int(lines.named.size());
    if (others == 1)
        rows << QStringLiteral("and 1 other line");
    else if (others > 1)
        rows << QStringLiteral("and %1 other lines").arg(others);
    return rows.join(u'\n');
}

} // namespace

void NamedLines::add(const NamedLine &line)
{
    // This works like LineNumbers::add, but at most kQuestionLinesNamed (6) lines are named while
    // every line is counted.
    if (named.size() < kQuestionLinesNamed)
        named.append(line);
    ++count;
}

QString shownText(const QString &text)
{
    // Length is counted in UTF-16 code units, so a text of up to 40 units is shown whole.
    if (text.size() <= kQuestionTextLength)
        return u'"' + text + u'"';
    qsizetype cut = kQuestionTextLength;
    // If unit 40 is a high surrogate, its low partner at index 40 would be cut off. Keeping only
    // 39 units then avoids leaving half a character before the "...".
    if (text.at(cut - 1).isHighSurrogate())
        --cut; // never half a character
    return u'"' + text.left(cut) + QStringLiteral("...\"");
}

Question changedFileQuestion(const QString &name, FileChange change, KnownFrom from,
                             const NamedLines &dropped, bool readable)
{
    // A removed file ignores dropped and readable and has its own Cancel sentence instead of
    // kCancelKeeps.
    if (change == FileChange::Removed)
        return {QStringLiteral("The file %1 has been deleted or renamed %2.\n\nOK creates it again "
                               "with the contents of the window. Cancel writes nothing: nothing "
                               "is created at that name.")
                    .arg(name, since(from)),
                QStringLiteral("Create File Again?")};

    QString what;
    // An unreadable file takes precedence over the dropped list. When some lines are dropped, what
    // stays empty here and is filled below with wording that depends on from.
    if (!readable)
        what = QStringLiteral("The file could not be read, so what OK would drop of it cannot be "
                              "named. OK replaces all of it with the contents of the window.");
    else if (dropped.count == 0)
        what = QStringLiteral("OK replaces it with the contents of the window, which hold every "
                              "line the file holds.");
    // When nothing was known, the window holds the defaults, so the box speaks of a file that was
    // not loaded rather than a changed one.
    if (from == KnownFrom::Nothing) {
        if (what.isEmpty())
            what = QStringLiteral("OK replaces it with the contents of the window and drops these "
                                  "lines of the file:\n\n%1")
                       .arg(lineRows(dropped));
        return {QStringLiteral("The window does not hold what the file %1 holds: the file was not "
                               "loaded.\n\n%2\n\n%3")
                    .arg(name, what, kCancelKeeps),
                QStringLiteral("Replace File Not Loaded?")};
    }
    if (what.isEmpty())
        what = QStringLiteral("OK replaces it with the contents of the window and drops what "
                              "another program changed or added:\n\n%1")
                   .arg(lineRows(dropped));
    return {QStringLiteral("The file %1 has changed %2, in a way that cannot be merged with the "
                           "window line by line.\n\n%3\n\n%4")
                .arg(name, since(from), what, kCancelKeeps),
            QStringLiteral("Replace Changed File?")};
}

Question mergeQuestion(const QString &name, KnownFrom from, const NamedLines &kept)
{
    // The pronouns follow kept.count, so one kept line reads "that line" and "it".
    const QString what =
        kept.count == 0
            ? QStringLiteral("Every line another program changed is the same in the window: OK "
                             "writes the lines changed in the window into it.")
            : QStringLiteral("Another program changed:\n\n%1\n\nOK keeps %2 and writes the lines "
                             "changed in the window around %3.")
                  .arg(lineRows(kept),
                       kept.count == 1 ? QStringLiteral("that line") : QStringLiteral("those lines"),
                       kept.count == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    // The style is ExclamationOkCancel, so OK is the default because a merge gives up no line. The
    // parts are joined with spaces, not blank lines.
    return {QStringLiteral("The file %1 has changed %2. %3 %4")
                .arg(name, since(from), what, kCancelKeeps),
            QStringLiteral("Save Into Changed File?"), MessageStyle::ExclamationOkCancel};
}

Question conflictingLinesQuestion(const QString &name, KnownFrom from,
                                  const QList<ConflictingLine> &lines)
{
    // Every conflicting line gets its own row with both texts, and the rows are not limited to
    // kQuestionLinesNamed.
    QStringList rows;
    for (const ConflictingLine &line : lines)
        rows << QStringLiteral("%1: %2 in the window, %3 in the file")
                    .arg(fileLineName(line.at), shownText(line.window), shownText(line.file));
    const bool one = lines.size() == 1;
    const QString text =
        QStringLiteral("The file %1 has changed %2, and %3 changed differently in the window and "
                       "in the file:\n\n%4\n\nKeep Window's Lines writes the window's version of "
                       "%5 and drops the file's; Keep File's Lines writes the file's and drops "
                       "the window's. Either way, every other line is saved as it was last "
                       "changed, in the window or in the file. %6")
            .arg(name, since(from),
                 one ? QStringLiteral("this line was") : QStringLiteral("these lines were"),
                 rows.join(u'\n'), one ? QStringLiteral("it") : QStringLiteral("them"), kCancelKeeps);
    return {text, QStringLiteral("Keep Which Lines?")};
}

Question utf8Question(int line, const NamedLines &recoded)
{
    // The line is 0-based and is passed to fileLineName as it is.
    QString text = QStringLiteral("The window's %1 holds characters that the file's Windows code "
                                  "page (1252) cannot hold.\n\nOK saves the whole file as UTF-8: "
                                  "every line keeps its characters.")
                       .arg(fileLineName(line));
    // The sentence on changed bytes is added only when other lines are re-encoded.
    if (recoded.count > 0)
        text += QStringLiteral(" The bytes of %1 change, so a program that reads the file in the "
                               "code page shows %2 otherwise:\n\n%3")
                    .arg(recoded.count == 1 ? QStringLiteral("this line")
                                            : QStringLiteral("these lines"),
                         recoded.count == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                         lineRows(recoded));
    return {text + QStringLiteral("\n\n") + kCancelKeeps, QStringLiteral("Save As UTF-8?")};
}

Question keepsChangingQuestion(const QString &name, int rounds)
{
    // rounds is printed as a plain integer, without the thousands separators the load report uses.
    return {QStringLiteral("The file %1 changed again each of the last %2 times SAVE was about to "
                           "write it: another program is writing it all the time.\n\nOK tries "
                           "again. %3")
                .arg(name)
                .arg(rounds)
                .arg(kCancelKeeps),
            QStringLiteral("Try Saving Again?")};
}

Question nothingSavedMessage(const QString &name)
{
    // This is a notice rather than a question, so it replaces the default OK/Cancel style with
    // Exclamation.
    return {QStringLiteral("Nothing was written to %1.").arg(name), QStringLiteral("Not Saved"),
            MessageStyle::Exclamation};
}

} // namespace hitvane
