#pragma once

#include "config/Dialogs.h"

#include <QList>
#include <QString>

namespace hitvane {

// Where what the program knows of the current file came from: a LOAD that
// read it, a SAVE that wrote it, or neither (LOAD could not open or read the
// name, so the window holds the defaults, not the file).
enum class KnownFrom { Nothing, Load, Save };

// A message box as SAVE shows it. The questions SAVE adds to the opener's
// have OK and Cancel as the program's other questions do; those whose OK
// gives up something of the file make Cancel the default.
struct Question {
    QString text;
    QString title;
    MessageStyle style = MessageStyle::ExclamationOkCancelDefaultCancel;
};

// What SAVE found at the name instead of what it last read or wrote there.
enum class FileChange {
    Changed, // another file, or the same one with other bytes
    Removed, // nothing at the name any more
};

// A line of the file (0-based, counted as in the file), as a question names
// it, with the text it holds when that is known.
struct NamedLine {
    int at = 0;
    QString text;
    bool textKnown = true;
    bool operator==(const NamedLine &) const = default;
};

// Lines of the file a question is about: the first few named, all counted.
struct NamedLines {
    QList<NamedLine> named;
    int count = 0;
    void add(const NamedLine &line);
    bool operator==(const NamedLines &) const = default;
};

// The most lines a question names; it counts the rest.
inline constexpr int kQuestionLinesNamed = 6;
// The most characters of a line's text a question shows; a longer text is
// cut there and ends in "...".
inline constexpr int kQuestionTextLength = 40;

// A line's text as a question shows it: in double quotes, cut to
// kQuestionTextLength characters.
QString shownText(const QString &text);

// The question before SAVE writes the window over a file that another
// program changed and whose lines cannot be merged with the window's, over a
// file the window does not hold, or where a file it had was removed. OK
// writes the window; Cancel, the default, writes nothing. dropped names the
// lines of the file that OK gives up (the other program's changes, or, for a
// file not loaded, every line the window does not hold); readable is false
// when the file could not be read to find them.
Question changedFileQuestion(const QString &name, FileChange change, KnownFrom from,
                             const NamedLines &dropped = {}, bool readable = true);

// The question before SAVE writes the window's changes into a file another
// program changed in other lines: kept names the lines of the file it keeps.
// Nothing is lost either way, so OK is the default.
Question mergeQuestion(const QString &name, KnownFrom from, const NamedLines &kept);

// A line the window and another program changed differently: the two texts.
struct ConflictingLine {
    int at = 0;
    QString window;
    QString file;
};

// The question about the lines that the window and another program changed
// differently (Dialogs::linesBox), each with both its texts.
Question conflictingLinesQuestion(const QString &name, KnownFrom from,
                                  const QList<ConflictingLine> &lines);

// The question before SAVE writes a changed line (0-based) that the file's
// code page cannot hold: OK writes the whole file as UTF-8. recoded names
// the other lines whose bytes that changes (their characters stay).
Question utf8Question(int line, const NamedLines &recoded);

// The question when the file changed again every time SAVE was about to
// write it, rounds times in a row: OK tries again, Cancel writes nothing.
Question keepsChangingQuestion(const QString &name, int rounds);

// The box that tells the operator that an answer to one of SAVE's questions
// left the file as it was.
Question nothingSavedMessage(const QString &name);

} // namespace hitvane
