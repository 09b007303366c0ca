#pragma once

#include "config/Dialogs.h"
#include "fileaccess/FileError.h"
#include "fileaccess/FileSystem.h"
#include "fileaccess/FileTable.h"

#include <QString>

namespace hitvane {

enum class FileErrorResponse : int { Retry = 0, Ignore = 1, GiveUp = 2, NotHandled = 3 };

inline constexpr const char *kDefaultFileName = "c:\\windows\\counter.ini";

// Asks for a file name, offering the default name in the field; returns the
// answer in upper case, spaces trimmed at both ends, or "" when the operator
// cancelled. When asTyped is given, it receives the answer trimmed the same
// way but in the case it was typed: the spelling the file system tries first.
QString PromptFileName(Dialogs &dialogs, const QString &prompt, QString *asTyped = nullptr);

// Puts a file error into words; NotHandled (and no box) for an error without
// a message.
FileErrorResponse ReportFileError(Dialogs &dialogs, FileError error);

// Tells the operator about a failure of a SAVE or LOAD after the opener
// returned its file number. Every such failure is told: one whose number has
// no message of its own (a file that went missing under the open number, too
// many open files) is told as BadFileMode. None, Abandoned and Changed (the
// caller's to decide on) show nothing
// and give NotHandled. Retry, offered for DeviceUnavailable only, means: run
// the whole command again from its start.
FileErrorResponse ReportFailureAfterOpen(Dialogs &dialogs, FileError error);

// Whether the opener asks its replace or create question: Given when the
// operator has just agreed to write over what is at the name ("File
// Changed"), so asking again would ask the same thing twice.
enum class Confirmation { Ask, Given };

// Opens a file under the lowest free number after the name test and the
// replace or create question; returns the number, or 0 when nothing was opened.
// The boxes show name; the file system is handed spelling, the same name in
// the case the operator typed it (empty: name itself). A failure of the
// existence test or the open is reported as ReportFileError puts it, except
// that TooManyFiles (the file system is out of descriptors) is told as
// BadFileMode.
qint16 OpenFileGuarded(const QString &name, OpenMode mode, Dialogs &dialogs, FileSystem &fs,
                       FileTable &files, const QString &spelling = QString(),
                       Confirmation confirmation = Confirmation::Ask);

} // namespace hitvane
