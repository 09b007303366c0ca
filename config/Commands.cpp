#include "config/Commands.h"

#include "config/Defaults.h"
#include "config/LoadReport.h"
#include "fileaccess/FileAccess.h"

#include <optional>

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

// What SAVE does when its write found the file other than the operator last
// saw it (another program wrote, replaced, removed or created it since, or
// put a link in its place), and so took no effect: the one place that
// decides. It asks "File Changed"; Yes makes what is at the name now the
// file the operator agreed to write over (expected), and SAVE writes again;
// No writes nothing.
bool writeOverChange(CommandContext &ctx, FileIdentity &expected)
{
    FileIdentity found;
    (void)ctx.fs.identify(typedSpelling(ctx.state), expected.hashedBytes, found);
    const MessageAnswer answer = ctx.dialogs.messageBox(
        QStringLiteral("The file %1 has changed since it was loaded. Do you want to replace it "
                       "with the contents of the window?")
            .arg(ctx.state.CurrentFileName),
        QStringLiteral("File Changed"), MessageStyle::ExclamationYesNo);
    if (answer != MessageAnswer::Yes)
        return false;
    expected = found;
    return true;
}

// Puts right, and tells of, a SAVE of the current file that a kill or a power
// cut ended in the middle of a rewrite in place. A failure to put it right
// is told as any file failure.
void recoverCutShortSave(CommandContext &ctx)
{
    CutShortSave found = CutShortSave::None;
    const FileError err = ctx.fs.recoverCutShortSave(typedSpelling(ctx.state), found);
    if (found != CutShortSave::None)
        ctx.dialogs.messageBox(
            (found == CutShortSave::NewKept
                 ? QStringLiteral("A SAVE of %1 was cut short after it had written the whole file. "
                                  "The file holds what that SAVE wrote.")
                 : QStringLiteral("A SAVE of %1 was cut short before it was done. The file holds "
                                  "what it held before that SAVE."))
                .arg(ctx.state.CurrentFileName),
            QStringLiteral("Save Cut Short"), MessageStyle::Exclamation);
    if (err != FileError::None)
        ReportFailureAfterOpen(ctx.dialogs, err);
}

// The lines SAVE writes and the encoding it writes the changed ones in, or
// nothing when the operator would rather not give up the file's code page.
std::optional<std::pair<KeptLines, FileEncoding>> linesToSave(CommandContext &ctx)
{
    const FileLines lines = fileLines(ctx.view.sections());
    FileEncoding encoding = ctx.state.encoding;
    if (const int line = firstLineCodecCannotHold(lines, ctx.state.lines, encoding.codec)) {
        const MessageAnswer answer = ctx.dialogs.messageBox(
            QStringLiteral("Line %1 holds characters that Windows-1252 cannot hold. Do you want to "
                           "save the changed lines as UTF-8?")
                .arg(line),
            QStringLiteral("Save as UTF-8?"), MessageStyle::ExclamationYesNo);
        if (answer != MessageAnswer::Yes)
            return std::nullopt;
        encoding.codec = Codec::Utf8; // the mark stays as it was
    }
    return std::pair{linesToWrite(lines, ctx.state.lines, encoding.codec), encoding};
}

// The current file's state before LOAD, to put back when its read fails.
struct BeforeLoad {
    Sections shown;
    EditorState state;
};

void putBack(CommandContext &ctx, const BeforeLoad &before)
{
    const qint16 number = ctx.state.FileNumber;
    ctx.view.setSections(before.shown);
    ctx.state = before.state;
    ctx.state.FileNumber = number; // the number the opener gave this LOAD
    ctx.view.setBorderCaption(ctx.state.CurrentFileName);
}

// A name LOAD could not open: a new file, and what is at the name now.
void startNewFile(CommandContext &ctx)
{
    ctx.state.encoding = FileEncoding{};
    ctx.state.lines = KeptLines{};
    if (ctx.fs.identify(typedSpelling(ctx.state), FileIdentity::kNotHashed, ctx.state.identity)
        != FileError::None)
        ctx.state.identity = FileIdentity{};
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
    recoverCutShortSave(ctx);
    const std::optional<std::pair<KeptLines, FileEncoding>> toSave = linesToSave(ctx);
    if (!toSave)
        return;
    const auto &[lines, encoding] = *toSave;
    // What the write may take the place of: what the operator last saw, or
    // agreed to write over when it had changed. The write itself compares
    // it with what is at the name at the last moment, after every question.
    FileIdentity expected = ctx.state.identity;
    Confirmation confirmation = Confirmation::Ask;
    for (;;) {
        ctx.state.FileNumber = OpenFileGuarded(ctx.state.CurrentFileName, ModeWrite, ctx.dialogs,
                                               ctx.fs, ctx.files, typedSpelling(ctx.state),
                                               confirmation);
        const qint16 number = ctx.state.FileNumber;
        if (number == 0)
            return;
        ctx.files.expect(number, expected);

        // Stop at the first line that fails: the file access layer then drops
        // the replacement on close, so the old file stays as it was. Close in
        // any case so that nothing stays open, and tell the operator once.
        FileError error = FileError::None;
        for (const QByteArray &bytes : fileBytes(lines, encoding)) {
            error = ctx.files.write(number, bytes);
            if (error != FileError::None)
                break;
        }
        FileIdentity written;
        const FileError closeError = ctx.files.close(number, written);
        if (error == FileError::None) {
            error = closeError;
            if (error == FileError::None) { // what the file on disk now holds
                ctx.state.encoding = encoding;
                ctx.state.lines = lines;
                ctx.state.identity = written;
            }
        }
        if (error == FileError::Changed) {
            if (!writeOverChange(ctx, expected))
                return;
            // Agreed to just now: not asked again.
            confirmation = Confirmation::Given;
            continue;
        }
        // A failure after the open is always told; Retry (offered when the
        // device went away) runs the SAVE again from the replace or create
        // question, the old file still whole. A change the operator already
        // agreed to is not asked about again.
        if (ReportFailureAfterOpen(ctx.dialogs, error) != FileErrorResponse::Retry)
            return;
        confirmation = Confirmation::Ask;
    }
}

void runLoad(CommandContext &ctx)
{
    // Between commands the current file is the one the outer frame shows:
    // an empty answer keeps it.
    const BeforeLoad before{ctx.view.sections(), ctx.state};
    QString typed;
    ctx.state.CurrentFileName = PromptFileName(
        ctx.dialogs, QStringLiteral("Enter the name of a file to create or open."), &typed);
    if (ctx.state.CurrentFileName.isEmpty()) {
        ctx.state.CurrentFileName = before.state.CurrentFileName;
        return;
    }
    ctx.state.TypedFileName = typed;
    const QString name = ctx.state.CurrentFileName;
    recoverCutShortSave(ctx);

    // A failure after the open is always told; Retry runs LOAD again from the
    // clearing of the window, with the same name and no new prompt.
    for (;;) {
        // Cleared before the opener asks anything, so whatever the file does
        // not fill stays empty.
        ctx.view.setSections(Sections{});
        ctx.state.CurrentFileName = name;

        ctx.state.FileNumber = OpenFileGuarded(name, ModeRead, ctx.dialogs, ctx.fs, ctx.files,
                                               typedSpelling(ctx.state));
        const qint16 number = ctx.state.FileNumber;
        if (number == 0) {
            runDefault(ctx);
            startNewFile(ctx);
            break;
        }
        LoadedText text;
        FileError error = readLoadedText(ctx.files, number, text);
        FileIdentity read;
        const FileError closeError = ctx.files.close(number, read);
        if (error == FileError::None)
            error = closeError;
        if (error != FileError::None) {
            // Half a file in the window would be saved as the whole of it:
            // the window shows what it showed before LOAD while the failure
            // is told.
            putBack(ctx, before);
            if (ReportFailureAfterOpen(ctx.dialogs, error) == FileErrorResponse::Retry)
                continue;
            return;
        }

        const Assignment assigned = assignLines(text.lines);
        ctx.view.setSections(assigned.sections);
        ctx.state.encoding = text.encoding;
        ctx.state.identity = read;
        ctx.state.lines = KeptLines{};
        for (int at = 0; at < kFileLineCount; ++at) {
            if (const int source = assigned.sources[at]; source >= 0)
                ctx.state.lines[at] = {text.lines[source], text.codecs[source]};
        }
        ctx.view.setBorderCaption(name);
        // Told before anything can be saved over the file.
        if (const LoadReport report = makeLoadReport(text, assigned.sources); !report.isEmpty())
            ctx.dialogs.messageBox(loadReportText(report), QString::fromLatin1(kLoadReportTitle),
                                   MessageStyle::Exclamation);
        return;
    }
    ctx.view.setBorderCaption(name);
}

} // namespace hitvane
