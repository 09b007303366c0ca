#include "config/SaveQuestions.h"

#include "config/Sections.h"

#include <QStringList>

namespace hitvane {

namespace {

QString since(KnownFrom from)
{
    return from == KnownFrom::Save ? QStringLiteral("since it was saved")
                                   : QStringLiteral("since it was loaded");
}

} // namespace

Question changedFileQuestion(const QString &name, FileChange change, KnownFrom from)
{
    if (from == KnownFrom::Nothing)
        return {QStringLiteral("The window does not hold what the file %1 holds: the file was not "
                               "loaded. Do you want to replace it with the contents of the window?")
                    .arg(name),
                QStringLiteral("Replace File Not Loaded?")};
    if (change == FileChange::Removed)
        return {QStringLiteral("The file %1 has been deleted or renamed %2. Do you want to create "
                               "it again with the contents of the window?")
                    .arg(name, since(from)),
                QStringLiteral("Create File Again?")};
    return {QStringLiteral("The file %1 has changed %2. Do you want to replace it with the "
                           "contents of the window?")
                .arg(name, since(from)),
            QStringLiteral("Replace Changed File?")};
}

Question conflictingLinesQuestion(const QString &name, KnownFrom from, const QList<int> &lines)
{
    QStringList names;
    for (int at : lines)
        names << layoutLineName(at);
    const bool one = lines.size() == 1;
    const QString text =
        QStringLiteral("The file %1 has changed %2, and %3 changed differently in the window and "
                       "in the file:\n\n%4\n\nWhich version of %5 do you want to save? Every other "
                       "line is saved as it was last changed, in the window or in the file.")
            .arg(name, since(from),
                 one ? QStringLiteral("this line was") : QStringLiteral("these lines were"),
                 names.join(u'\n'), one ? QStringLiteral("it") : QStringLiteral("them"));
    return {text, QStringLiteral("Keep Which Lines?")};
}

Question utf8Question(int line)
{
    return {QStringLiteral("%1 holds characters that the file's Windows code page (1252) cannot "
                           "hold. Do you want to save the changed lines as UTF-8?")
                .arg(layoutLineName(line)),
            QStringLiteral("Save As UTF-8?"), MessageStyle::ExclamationYesNo};
}

} // namespace hitvane
