#include "config/FileAccess.h"

#include <algorithm>
#include <iterator>

namespace hitvane {

namespace {

const QString kFileErrorTitle = QStringLiteral("File Error");

struct FileErrorMessage {
    FileError error;
    const char *text;
    MessageStyle style;
};

// The file errors the operator is told about; any other number is not.
constexpr FileErrorMessage kFileErrorMessages[] = {
    {FileError::BadFileNameOrNumber, "That filename is illegal.", MessageStyle::Exclamation},
    {FileError::BadFileMode, "Can't open your file for that type of access.", MessageStyle::Exclamation},
    {FileError::FileAlreadyOpen, "That file is already open.", MessageStyle::Exclamation},
    {FileError::DeviceIo, "The disk is full.", MessageStyle::Exclamation},
    {FileError::PastEnd, "This file has a nonstandard end-of-file marker, or an attempt was made to read "
         "beyond the end-of-file marker.",
     MessageStyle::Exclamation},
    {FileError::BadFileName, "That filename is illegal.", MessageStyle::Exclamation},
    {FileError::DeviceUnavailable, "That device appears to be unavailable.", MessageStyle::ExclamationRetryCancel},
    {FileError::DiskNotReady, "The disk is not ready.", MessageStyle::Exclamation},
    {FileError::PathNotFound, "That path doesn't exist.", MessageStyle::Exclamation},
    {FileError::TooLargeToRewrite, "That file is too large to be saved where it is (more than 16 MiB). "
         "Nothing was written.",
     MessageStyle::Exclamation},
};

// Characters no file name may hold: ; < = > ? (codes 59 to 63), [ ] * and
// the space, and the control characters (codes 0 to 31 and 127). A tab, a
// line end or an escape in a name makes a file that listings show garbled or
// not at all, and a NUL would end the name early on its way to the host.
bool hasRefusedCharacter(const QString &name)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= u';' && u <= u'?') || u == u'[' || u == u']' || u == u'*' || u == u' '
            || u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

} // namespace

QString PromptFileName(Dialogs &dialogs, const QString &prompt, QString *asTyped)
{
    const std::optional<QString> answer = dialogs.inputBox(
        prompt, QStringLiteral("Enter File Name"), QString::fromLatin1(kDefaultFileName));
    // Trimming first and upper-casing after gives the same name as the other
    // way round: no character becomes a space or stops being one in upper case.
    QString typed = answer.value_or(QString(""));
    qsizetype end = typed.size();
    while (end > 0 && typed.at(end - 1) == QLatin1Char(' '))
        --end;
    qsizetype start = 0;
    while (start < end && typed.at(start) == QLatin1Char(' '))
        ++start;
    typed = typed.mid(start, end - start);
    if (asTyped)
        *asTyped = typed;
    return typed.toUpper(); // empty, not null, after Cancel: callers compare with ""
}

FileErrorResponse ReportFileError(Dialogs &dialogs, FileError error)
{
    for (const FileErrorMessage &m : kFileErrorMessages) {
        if (m.error != error)
            continue;
        switch (dialogs.messageBox(QString::fromLatin1(m.text), kFileErrorTitle, m.style)) {
        case MessageAnswer::Retry:
            return FileErrorResponse::Retry;
        case MessageAnswer::Ok:
        case MessageAnswer::Cancel:
            return FileErrorResponse::GiveUp;
        }
        return FileErrorResponse::NotHandled;
    }
    return FileErrorResponse::NotHandled;
}

FileErrorResponse ReportFailureAfterOpen(Dialogs &dialogs, FileError error)
{
    if (error == FileError::None || error == FileError::Abandoned || error == FileError::Changed)
        return FileErrorResponse::NotHandled;
    const bool hasMessage = std::any_of(std::begin(kFileErrorMessages), std::end(kFileErrorMessages),
                                        [error](const FileErrorMessage &m) { return m.error == error; });
    return ReportFileError(dialogs, hasMessage ? error : FileError::BadFileMode);
}

qint16 OpenFileGuarded(const QString &name, OpenMode mode, Dialogs &dialogs, FileSystem &fs,
                       FileTable &files, const QString &spelling, Confirmation confirmation)
{
    const QString &hostName = spelling.isEmpty() ? name : spelling;
    // The name does not change: its box offers OK alone.
    if (hasRefusedCharacter(name) || hasRefusedCharacter(hostName)) {
        ReportFileError(dialogs, FileError::BadFileName);
        return 0;
    }

    // Each step that can fail for a while runs in its own loop: a failure is
    // reported, and Retry runs that step again (and only that step); any
    // other answer gives up with 0. A file system out of descriptors has no
    // message of its own, but is told all the same, as a file that cannot be
    // opened: given up on in silence it would look like a missing file.
    auto retry = [&dialogs](FileError err) {
        if (err == FileError::TooManyFiles)
            err = FileError::BadFileMode;
        return ReportFileError(dialogs, err) == FileErrorResponse::Retry;
    };

    bool exists = false;
    for (;;) {
        const FileError err = fs.exists(hostName, exists);
        if (err == FileError::None)
            break;
        if (!retry(err))
            return 0;
    }

    if (confirmation == Confirmation::Given) {
        // asked and answered already
    } else if (exists && mode == ModeWrite) {
        if (dialogs.messageBox(QStringLiteral("Replace contents of ") + name + QStringLiteral("?"),
                               QStringLiteral("Replace File?"), MessageStyle::ExclamationOkCancel)
            == MessageAnswer::Cancel)
            return 0;
    } else if (!exists) {
        if (dialogs.messageBox(QStringLiteral("The file ") + name
                                   + QStringLiteral(" does not exist. Do you want to create it?"),
                               QStringLiteral("Create File?"), MessageStyle::OkCancel)
            == MessageAnswer::Cancel)
            return 0;
    }

    // All numbers in use has no message, so no Retry: nothing is shown.
    const qint16 number = files.lowestFree();
    if (number == 0) {
        ReportFileError(dialogs, FileError::TooManyFiles);
        return 0;
    }

    for (;;) {
        std::unique_ptr<OpenFile> file;
        FileError err = fs.open(hostName, mode, file);
        if (err == FileError::None && !file)
            err = FileError::BadFileMode; // a file system that claims success without a file
        if (err == FileError::None) {
            files.attach(number, std::move(file));
            return number;
        }
        file.reset(); // whatever came back with the failure is abandoned
        if (!retry(err))
            return 0;
    }
}

} // namespace hitvane
