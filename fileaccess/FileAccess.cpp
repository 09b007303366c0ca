#include "fileaccess/FileAccess.h"

#include <limits>

namespace hitvane {

namespace {

const QString kFileErrorTitle = QStringLiteral("File Error");

struct FileErrorMessage {
    int number;
    const char *text;
    int style;
};

// The file errors the operator is told about; any other number is not.
constexpr FileErrorMessage kFileErrorMessages[] = {
    {52, "That filename is illegal.", StyleExclamation},
    {54, "Can't open your file for that type of access.", StyleExclamation},
    {55, "That file is already open.", StyleExclamation},
    {57, "The disk is full.", StyleExclamation},
    {62, "This file has a nonstandard end-of-file marker, or an attempt was made to read "
         "beyond the end-of-file marker.",
     StyleExclamation},
    {64, "That filename is illegal.", StyleExclamation},
    {68, "That device appears to be unavailable.", StyleExclamationRetryCancel},
    {71, "The disk is not ready.", StyleExclamation},
    {76, "That path doesn't exist.", StyleExclamation},
};

// Characters no file name may hold: ; < = > ? (codes 59 to 63), [ ] * and
// the space.
bool hasRefusedCharacter(const QString &name)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= u';' && u <= u'?') || u == u'[' || u == u']' || u == u'*' || u == u' ')
            return true;
    }
    return false;
}

qint16 toErrorNumber(int err)
{
    // Numbers out of range are no known failure; keep them out of range so
    // that they are not mistaken for one after narrowing.
    if (err < std::numeric_limits<qint16>::min() || err > std::numeric_limits<qint16>::max())
        return std::numeric_limits<qint16>::max();
    return qint16(err);
}

} // namespace

QString PromptFileName(Dialogs &dialogs, const QString &prompt)
{
    const std::optional<QString> answer = dialogs.inputBox(
        prompt, QStringLiteral("Enter File Name"), QString::fromLatin1(kDefaultFileName));
    if (!answer)
        return QString(""); // empty, not null: callers compare with ""
    QString name = answer->toUpper();
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
        --end;
    qsizetype start = 0;
    while (start < end && name.at(start) == QLatin1Char(' '))
        ++start;
    return name.mid(start, end - start);
}

FileErrorResponse ReportFileError(Dialogs &dialogs, qint16 errorNumber)
{
    for (const FileErrorMessage &m : kFileErrorMessages) {
        if (m.number != errorNumber)
            continue;
        switch (dialogs.messageBox(QString::fromLatin1(m.text), kFileErrorTitle, m.style)) {
        case AnswerRetry:
            return FileErrorResponse::Retry;
        case AnswerIgnore:
            return FileErrorResponse::Ignore;
        case AnswerOk:
        case AnswerCancel:
        case AnswerAbort:
            return FileErrorResponse::GiveUp;
        default:
            return FileErrorResponse::NotHandled;
        }
    }
    return FileErrorResponse::NotHandled;
}

qint16 OpenFileGuarded(const QString &name, OpenMode mode, Dialogs &dialogs, FileSystem &fs,
                       FileTable &files)
{
    // Each step that can fail runs in its own loop: a failure is reported,
    // and Retry runs that step again (and only that step); any other answer
    // gives up with 0.
    auto retry = [&dialogs](int err) {
        return ReportFileError(dialogs, toErrorNumber(err)) == FileErrorResponse::Retry;
    };

    const int ErrorBadFileName = 64;
    while (hasRefusedCharacter(name)) {
        if (!retry(ErrorBadFileName))
            return 0;
    }

    bool exists = false;
    for (;;) {
        const int err = fs.exists(name, exists);
        if (err == 0)
            break;
        if (!retry(err))
            return 0;
    }

    if (exists && mode == ModeWrite) {
        if (dialogs.messageBox(QStringLiteral("Replace contents of ") + name + QStringLiteral("?"),
                               QStringLiteral("Replace File?"), StyleExclamationOkCancel)
            == AnswerCancel)
            return 0;
    } else if (!exists) {
        if (dialogs.messageBox(QStringLiteral("The file ") + name
                                   + QStringLiteral(" does not exist. Do you want to create it?"),
                               QStringLiteral("Create File?"), StyleOkCancel)
            == AnswerCancel)
            return 0;
    }

    qint16 number = 0;
    for (;;) {
        number = files.lowestFree();
        if (number != 0)
            break;
        if (!retry(ErrorTooManyFiles))
            return 0;
    }

    for (;;) {
        std::unique_ptr<OpenFile> file;
        int err = fs.open(name, mode, file);
        if (err == 0 && !file)
            err = 54; // a file system that claims success without a file
        if (err == 0) {
            files.attach(number, std::move(file));
            return number;
        }
        file.reset(); // whatever came back with the failure is abandoned
        if (!retry(err))
            return 0;
    }
}

} // namespace hitvane
