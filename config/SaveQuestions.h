#pragma once

#include "fileaccess/Dialogs.h"

#include <QList>
#include <QString>

namespace hitvane {

// Where what the program knows of the current file came from: a LOAD that
// read it, a SAVE that wrote it, or neither (LOAD could not open or read the
// name, so the window holds the defaults, not the file).
enum class KnownFrom { Nothing, Load, Save };

// A message box as SAVE shows it.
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

// The question before SAVE writes the window over a file that another
// program changed (and the lines cannot be merged), or over a file the window
// does not hold: OK writes, Cancel (the default) writes nothing.
Question changedFileQuestion(const QString &name, FileChange change, KnownFrom from);

// The question about the lines (0-based, in file order) that the window and
// another program changed differently (Dialogs::linesBox).
Question conflictingLinesQuestion(const QString &name, KnownFrom from, const QList<int> &lines);

// The question before SAVE writes a changed line (0-based) that the file's
// code page cannot hold: Yes writes the changed lines as UTF-8.
Question utf8Question(int line);

} // namespace hitvane
