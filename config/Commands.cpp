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

void runDefault(CommandContext &ctx)
{
    // The clock is read once: all eight counter lines carry the same stamp.
    ctx.view.setSections(defaultSections(now(ctx)));
}

void runSave(CommandContext &ctx)
{
    if (ctx.state.CurrentFileName.isEmpty())
        return;
    // A failure after the open is always told; Retry (offered when the device
    // went away) runs the SAVE again from the opener, the old file still whole.
    FileErrorResponse response;
    do {
        ctx.state.FileNumber =
            OpenFileGuarded(ctx.state.CurrentFileName, ModeWrite, ctx.dialogs, ctx.fs, ctx.files);
        const qint16 number = ctx.state.FileNumber;
        if (number == 0)
            return;

        // Stop at the first line that fails: the file access layer then drops
        // the replacement on close, so the old file stays as it was. Close in
        // any case so that nothing stays open, and tell the operator once.
        FileError error = FileError::None;
        for (const QString &line : fileLines(ctx.view.sections())) {
            error = ctx.files.writeLine(number, line);
            if (error != FileError::None)
                break;
        }
        const FileError closeError = ctx.files.close(number);
        if (error == FileError::None)
            error = closeError;
        response = ReportFailureAfterOpen(ctx.dialogs, error);
    } while (response == FileErrorResponse::Retry);
}

void runLoad(CommandContext &ctx, const QString &offeredName)
{
    ctx.state.CurrentFileName = PromptFileName(
        ctx.dialogs, QStringLiteral("Enter the name of a file to create or open."), offeredName);
    if (ctx.state.CurrentFileName.isEmpty()) {
        // An empty answer keeps the file that the last LOAD chose.
        ctx.state.CurrentFileName = ctx.state.loadedFileName;
        return;
    }

    // A failure after the open is always told; Retry runs LOAD again from the
    // clearing of the window, with the same name and no new prompt.
    FileErrorResponse response = FileErrorResponse::NotHandled;
    do {
        // Cleared before the opener asks anything, so whatever the file does
        // not fill stays empty.
        ctx.view.setSections(Sections{});

        ctx.state.FileNumber =
            OpenFileGuarded(ctx.state.CurrentFileName, ModeRead, ctx.dialogs, ctx.fs, ctx.files);
        const qint16 number = ctx.state.FileNumber;
        if (number == 0) {
            runDefault(ctx);
            break;
        }
        LineTable table;
        FileError error = readLineTable(ctx.files, number, table);
        // After a failed read the lines read before it still fill the window.
        ctx.view.setSections(assignSections(table));
        const FileError closeError = ctx.files.close(number);
        if (error == FileError::None)
            error = closeError;
        response = ReportFailureAfterOpen(ctx.dialogs, error);
    } while (response == FileErrorResponse::Retry);
    ctx.state.loadedFileName = ctx.state.CurrentFileName;
    ctx.view.setBorderCaption(ctx.state.CurrentFileName);
}

} // namespace hitvane
