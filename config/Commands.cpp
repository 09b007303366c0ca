#include "config/Commands.h"

#include "config/Defaults.h"
#include "fileaccess/FileAccess.h"

namespace hitvane {

namespace {

QDateTime now(const CommandContext &ctx)
{
    return ctx.clock ? ctx.clock() : QDateTime::currentDateTime();
}

// The spelling the file system gets: the typed one while it still belongs to
// the current name (a name set without the prompt has none).
QString typedSpelling(const EditorState &state)
{
    return state.TypedFileName.toUpper() == state.CurrentFileName ? state.TypedFileName
                                                                  : state.CurrentFileName;
}

} // namespace

QString lineCutMessage(int line)
{
    return QStringLiteral("Line %1 of the file is longer than %2 characters. Only its first %2 "
                          "characters were loaded, and none of the lines after it: saving now "
                          "will shorten the file.")
        .arg(line)
        .arg(kMaxLineLength);
}

void runDefault(CommandContext &ctx)
{
    // The clock is read once: all eight counter lines carry the same stamp.
    ctx.view.setSections(defaultSections(now(ctx)));
    ctx.state.encoding = FileEncoding{};
}

void runSave(CommandContext &ctx)
{
    if (ctx.state.CurrentFileName.isEmpty())
        return;
    // A failure after the open is always told; Retry (offered when the device
    // went away) runs the SAVE again from the opener, the old file still whole.
    FileErrorResponse response;
    do {
        ctx.state.FileNumber = OpenFileGuarded(ctx.state.CurrentFileName, ModeWrite, ctx.dialogs,
                                               ctx.fs, ctx.files, typedSpelling(ctx.state));
        const qint16 number = ctx.state.FileNumber;
        if (number == 0)
            return;

        // Stop at the first line that fails: the file access layer then drops
        // the replacement on close, so the old file stays as it was. Close in
        // any case so that nothing stays open, and tell the operator once.
        FileError error = FileError::None;
        const FileLines lines = fileLines(ctx.view.sections());
        const FileEncoding encoding = encodingForSave(ctx.state.encoding, lines);
        for (const QByteArray &bytes : fileBytes(lines, encoding)) {
            error = ctx.files.write(number, bytes);
            if (error != FileError::None)
                break;
        }
        const FileError closeError = ctx.files.close(number);
        if (error == FileError::None) {
            error = closeError;
            if (error == FileError::None)
                ctx.state.encoding = encoding; // what the file on disk now holds
        }
        response = ReportFailureAfterOpen(ctx.dialogs, error);
    } while (response == FileErrorResponse::Retry);
}

void runLoad(CommandContext &ctx)
{
    // Between commands the current file is the one the outer frame shows:
    // an empty answer keeps it.
    const QString previous = ctx.state.CurrentFileName;
    QString typed;
    ctx.state.CurrentFileName = PromptFileName(
        ctx.dialogs, QStringLiteral("Enter the name of a file to create or open."), &typed);
    if (ctx.state.CurrentFileName.isEmpty()) {
        ctx.state.CurrentFileName = previous;
        return;
    }
    ctx.state.TypedFileName = typed;

    // A failure after the open is always told; Retry runs LOAD again from the
    // clearing of the window, with the same name and no new prompt.
    FileErrorResponse response = FileErrorResponse::NotHandled;
    do {
        // Cleared before the opener asks anything, so whatever the file does
        // not fill stays empty.
        ctx.view.setSections(Sections{});

        ctx.state.FileNumber = OpenFileGuarded(ctx.state.CurrentFileName, ModeRead, ctx.dialogs,
                                               ctx.fs, ctx.files, typedSpelling(ctx.state));
        const qint16 number = ctx.state.FileNumber;
        if (number == 0) {
            runDefault(ctx);
            break;
        }
        LoadedText text;
        FileError error = readLoadedText(ctx.files, number, text);
        // After a failed read the lines read before it still fill the window.
        ctx.view.setSections(assignSections(text.lines));
        ctx.state.encoding = text.encoding;
        const FileError closeError = ctx.files.close(number);
        if (error == FileError::None)
            error = closeError;
        // A cut line is told before anything can be saved over the file.
        if (text.cutLine > 0)
            ctx.dialogs.messageBox(lineCutMessage(text.cutLine), QStringLiteral("File Error"),
                                   MessageStyle::Exclamation);
        response = ReportFailureAfterOpen(ctx.dialogs, error);
    } while (response == FileErrorResponse::Retry);
    ctx.view.setBorderCaption(ctx.state.CurrentFileName);
}

} // namespace hitvane
