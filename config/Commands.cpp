#include "config/Commands.h"

#include "config/Defaults.h"
#include "fileaccess/FileAccess.h"

namespace hitvane {

namespace {

QDateTime now(const CommandContext &ctx)
{
    return ctx.clock ? ctx.clock() : QDateTime::currentDateTime();
}

} // namespace

void RunDefault(CommandContext &ctx)
{
    // The clock is read once: all eight counter lines carry the same stamp.
    ctx.view.setSections(defaultSections(now(ctx)));
}

void RunSave(CommandContext &ctx)
{
    if (ctx.state.CurrentFileName.isEmpty())
        return;
    ctx.state.FileNumber =
        OpenFileGuarded(ctx.state.CurrentFileName, ModeWrite, ctx.dialogs, ctx.fs, ctx.files);
    const qint16 number = ctx.state.FileNumber;
    if (number == 0)
        return;

    // Stop at the first line that fails: the file access layer then drops the
    // replacement on close, so the old file stays as it was. Close in any
    // case so that nothing stays open, and tell the operator once.
    int error = 0;
    for (const QString &line : fileLines(ctx.view.sections())) {
        error = ctx.files.writeLine(number, line);
        if (error != 0)
            break;
    }
    const int closeError = ctx.files.close(number);
    if (error == 0)
        error = closeError;
    if (error != 0)
        ReportFileError(ctx.dialogs, static_cast<qint16>(error));
}

void RunLoad(CommandContext &ctx)
{
    ctx.state.CurrentFileName =
        PromptFileName(ctx.dialogs, QStringLiteral("Enter the name of a file to create or open."));
    if (ctx.state.CurrentFileName.isEmpty()) {
        // An empty answer keeps the file that the last LOAD chose.
        ctx.state.CurrentFileName = ctx.view.borderCaption();
        return;
    }

    // Cleared before the opener asks anything, so whatever the file does not
    // fill stays empty.
    ctx.view.setSections(Sections{});

    ctx.state.FileNumber =
        OpenFileGuarded(ctx.state.CurrentFileName, ModeRead, ctx.dialogs, ctx.fs, ctx.files);
    const qint16 number = ctx.state.FileNumber;
    if (number == 0) {
        RunDefault(ctx);
    } else {
        LineTable table;
        int error = readLineTable(ctx.files, number, table);
        // After a failed read the lines read before it still fill the window.
        ctx.view.setSections(assignSections(table));
        const int closeError = ctx.files.close(number);
        if (error == 0)
            error = closeError;
        if (error != 0)
            ReportFileError(ctx.dialogs, static_cast<qint16>(error));
    }
    ctx.view.setBorderCaption(ctx.state.CurrentFileName);
}

} // namespace hitvane
