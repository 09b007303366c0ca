#include "config/Commands.h"

#include "config/Defaults.h"
#include "config/FileAccess.h"
#include "config/LineMerge.h"
#include "config/LoadReport.h"

#include <algorithm>
#include <optional>

namespace hitvane {

namespace {

// What a SAVE is about to write, and against what.
struct SavePlan {
    FileLines lines;       // the text of each line to write
    KeptLines reference;   // the file's lines as last seen: a line of the same text keeps its bytes
    FileIdentity expected; // what SAVE expects at the name
    QList<int> fromFile;   // the lines whose text is not the window's (from a merge), in file order
};

// When SAVE finds that another program changed the file: before it asks
// anything (the question that fits the change is then SAVE's one question),
// or when its write was about to take effect, after the questions.
enum class ChangeFound { BeforeAsking, AtWrite };

// What SAVE is to do about a change: write nothing, write (the question
// about the change was answered or was not needed), or write once the
// opener has asked its own question (a name where the window never had a
// file, and where there is still none).
enum class ChangeDecision { WriteNothing, Write, WriteUnasked };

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

// The 23 lines LOAD shows of text, as the file holds them.
KeptLines keptLines(const LoadedText &text, const Assignment &assigned)
{
    KeptLines lines;
    for (int at = 0; at < kFileLineCount; ++at) {
        if (const int source = assigned.sources[at]; source >= 0)
            lines[at] = {text.lines[source], text.codecs[source]};
    }
    return lines;
}

// The file at the name as LOAD would read it now: what was read, its 23
// lines as LOAD would show them, whether it is in the layout, and what it
// was when read.
struct CurrentFile {
    LoadedText text;
    KeptLines lines;
    bool inLayout = false;
    FileIdentity identity;
};

// False when it cannot be read. A failure is told as any failure after an
// open (Retry reads again), a failing close included; a file that went
// away in the meantime is not a failure (the write finds it gone).
bool readCurrentFile(CommandContext &ctx, CurrentFile &current)
{
    for (;;) {
        current = CurrentFile{};
        FileError error = FileError::TooManyFiles;
        std::unique_ptr<OpenFile> file;
        if (const qint16 number = ctx.files.lowestFree(); number != 0) {
            error = ctx.fs.open(typedSpelling(ctx.state), ModeRead, file);
            if (error == FileError::None && !file)
                error = FileError::BadFileMode;
            if (error == FileError::None) {
                ctx.files.attach(number, std::move(file));
                error = readLoadedText(ctx.files, number, current.text);
                const FileError closeError = ctx.files.close(number, current.identity);
                if (error == FileError::None)
                    error = closeError;
            }
        }
        if (error == FileError::None)
            break;
        if (error == FileError::FileNotFound
            || ReportFailureAfterOpen(ctx.dialogs, error) != FileErrorResponse::Retry)
            return false;
    }
    const Assignment assigned = assignLines(current.text.lines);
    current.inLayout = makeLoadReport(current.text, assigned.sources).isEmpty();
    current.lines = keptLines(current.text, assigned);
    return true;
}

QByteArray bytesOf(const KeptLine &line)
{
    return encodeText(line.text, line.codec);
}

// The lines of the file as it is now that writing `written` over it drops,
// by their numbers in the file: each line with text that is not written
// back with the same bytes at its own number and, when the window came from
// the file (base), that another program changed since (the operator's own
// changes are what SAVE is for). Every line with text after the layout's is
// dropped.
NamedLines droppedLines(const CurrentFile &current, const KeptLines &written,
                        const KeptLines *base)
{
    NamedLines out;
    for (int at = 0; at < std::min(current.text.count, kFileLineCount); ++at) {
        const KeptLine line{current.text.lines[at], current.text.codecs[at]};
        if (line.text.isEmpty())
            continue;
        const QByteArray bytes = bytesOf(line);
        if (bytes == bytesOf(written[at]) || (base && bytes == bytesOf((*base)[at])))
            continue;
        out.add({at, line.text});
    }
    const LineNumbers &later = current.text.later.withText;
    for (int line : later.named)
        out.add({line - 1, QString(), false});
    out.count += later.count - int(later.named.size());
    return out;
}

// Asks q; any answer but OK writes nothing, and a box says so.
bool agreed(CommandContext &ctx, const Question &q)
{
    if (ctx.dialogs.messageBox(q.text, q.title, q.style) == MessageAnswer::Ok)
        return true;
    const Question told = nothingSavedMessage(ctx.state.CurrentFileName);
    ctx.dialogs.messageBox(told.text, told.title, told.style);
    return false;
}

// The window's sections with the lines SAVE took from the file in their
// places.
Sections withLinesFromFile(Sections sections, const FileLines &lines, const QList<int> &fromFile)
{
    for (int at : fromFile)
        setLayoutLine(sections, at, lines[at]);
    return sections;
}

// The words of the box that tells what the recovery of a cut-short SAVE
// found; they claim only what the recovery could check.
QString cutShortText(CutShortSave found)
{
    switch (found) {
    case CutShortSave::None:
        break;
    case CutShortSave::NewKept:
        return QStringLiteral("A SAVE of %1 was cut short after it had written the whole file. "
                              "The file holds what that SAVE wrote.");
    case CutShortSave::OldPutBack:
        return QStringLiteral("A SAVE of %1 was cut short before it was done. The file holds "
                              "what it held before that SAVE.");
    case CutShortSave::LeftAsFound:
        return QStringLiteral("A SAVE of %1 was cut short. The file is not as that SAVE could have "
                              "left it, so it was left as it was found. What it held before that "
                              "SAVE is kept beside it, under its name followed by \".before-save\".");
    case CutShortSave::LeftWithJournal:
        return QStringLiteral("A SAVE of %1 was cut short. The file is not as that SAVE could have "
                              "left it, so it was left as it was found. What it held before that "
                              "SAVE could not be kept beside it and stays in that SAVE's journal; "
                              "the next LOAD or SAVE of the file tries again.");
    }
    return QString();
}

// Puts right, and tells of, a SAVE of the current file that a kill or a power
// cut ended in the middle of a rewrite in place. A failure to put it right
// is told as any file failure: Retry tries again, any other answer ends the
// command (false), and so does a recovery given up (the program ends, or the
// file system stopped answering), which never writes after that.
bool recoverCutShortSave(CommandContext &ctx)
{
    for (;;) {
        CutShortSave found = CutShortSave::None;
        const FileError err = ctx.fs.recoverCutShortSave(typedSpelling(ctx.state), found);
        if (found != CutShortSave::None)
            ctx.dialogs.messageBox(cutShortText(found).arg(ctx.state.CurrentFileName),
                                   QStringLiteral("Save Cut Short"), MessageStyle::Exclamation);
        if (err == FileError::None)
            return true;
        if (err == FileError::Abandoned || err == FileError::Changed)
            return false;
        if (ReportFailureAfterOpen(ctx.dialogs, err) != FileErrorResponse::Retry)
            return false;
    }
}

// Whether the name, which led to a file on one file system when that was
// last read or written (was), now leads to nothing on another: the share
// the file lay on went away beneath its folder (a share unmounted, as sshfs
// unmounts itself when its connection drops, leaves the bare local folder of
// its mount point). That is no missing file to make anew there. A name that
// led to no file is left out: a share mounted on its folder after LOAD found
// nothing there is where the new file belongs.
bool fileSystemGone(const FileIdentity &was, const FileIdentity &now)
{
    return was.exists && !now.exists && now.device != 0 && now.device != was.device;
}

// Tells a file system that went away as a device that is unavailable, for as
// long as the operator chooses Retry; false once they cancel. A look that
// was given up (a share that hangs) is told the same way, so that it does
// not hang again in the opener first. True when the name leads where it led,
// or the look failed otherwise (the opener then tells why).
bool fileSystemThere(CommandContext &ctx, const FileIdentity &was)
{
    for (;;) {
        FileIdentity now;
        const FileError err = ctx.fs.identify(typedSpelling(ctx.state), FileIdentity::kNotHashed, now);
        if (err == FileError::None ? !fileSystemGone(was, now) : err != FileError::DeviceUnavailable)
            return true;
        if (ReportFileError(ctx.dialogs, FileError::DeviceUnavailable) != FileErrorResponse::Retry)
            return false;
    }
}

// The codec SAVE writes in: the file's, or UTF-8 when a changed line holds
// a character the file's code page cannot hold and the operator agrees to
// have the whole file in UTF-8 (every line then goes over, its characters
// kept: see linesToWrite); false when the operator would rather not. Once
// UTF-8, never asked again.
bool chooseCodec(CommandContext &ctx, const SavePlan &plan, Codec &codec)
{
    const int line = firstLineCodecCannotHold(plan.lines, plan.reference, codec);
    if (line == 0)
        return true;
    // The lines whose bytes that changes: untouched ones the code page
    // wrote otherwise than UTF-8 does.
    NamedLines recoded;
    for (int at = 0; at < kFileLineCount; ++at) {
        const KeptLine &kept = plan.reference[at];
        if (plan.lines[at] == kept.text && kept.codec == Codec::Windows1252
            && bytesOf(kept) != encodeText(kept.text, Codec::Utf8))
            recoded.add({at, kept.text});
    }
    if (!agreed(ctx, utf8Question(line - 1, recoded)))
        return false;
    codec = Codec::Utf8; // the mark stays as it was
    return true;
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
    ctx.state.knownFrom = KnownFrom::Nothing;
    ctx.state.linesInLayout = false;
    if (ctx.fs.identify(typedSpelling(ctx.state), FileIdentity::kNotHashed, ctx.state.identity)
        != FileError::None)
        ctx.state.identity = FileIdentity{};
}

// What SAVE does when the file at the name is not plan.expected but found
// (another program wrote, replaced, removed or created it). When what the
// program last read or wrote there and what is there now are both files in
// the layout in the same encoding, the file is read as it is now and merged
// with the window line by line (mergeLines): lines changed differently on
// both sides are asked about with both their texts (Keep Window's Lines,
// Keep File's Lines, Cancel); a merge found before SAVE asked anything is
// asked about as a whole ("Save Into Changed File?"), one found at the
// write is not. Otherwise the operator is asked whether to write the window
// over the file, the box naming the lines of it that would be lost
// (changedFileQuestion). Every answer that writes nothing is followed by a
// box that says so. codec is what SAVE writes changed lines in. On Write,
// plan holds the lines to write, those of them taken from the file, the
// lines they are written against and the identity of the file just seen.
ChangeDecision decideOnChangedFile(CommandContext &ctx, SavePlan &plan, const FileIdentity &found,
                                   ChangeFound when, Codec codec)
{
    const EditorState &state = ctx.state;
    // Nothing of the file was in the window, and nothing is there now: the
    // opener's own question is the one to ask.
    if (state.knownFrom == KnownFrom::Nothing && !found.exists) {
        plan.expected = found;
        return ChangeDecision::WriteUnasked;
    }
    const FileLines window = fileLines(ctx.view.sections());
    CurrentFile current;
    // A device or a pipe is never read: it may not end.
    const bool readable = found.exists && found.regular && readCurrentFile(ctx, current);
    if (readable && state.knownFrom != KnownFrom::Nothing
        && canMergeLines(state.linesInLayout, state.lines, state.encoding, current.inLayout,
                         current.text.encoding)) {
        if (when == ChangeFound::BeforeAsking && current.lines == state.lines) {
            // The file holds the lines the window last knew it by, only its
            // identity moved (a share that numbers its files anew, a touch):
            // nothing of another writer's to keep, so the program's own
            // replace question is the one to ask.
            plan.reference = current.lines;
            plan.expected = current.identity;
            return ChangeDecision::WriteUnasked;
        }
        MergedLines merged = mergeLines(state.lines, window, current.lines, MergeSide::Window);
        if (!merged.conflicts.isEmpty()) {
            QList<ConflictingLine> lines;
            for (int at : merged.conflicts)
                lines.append({at, window[at], current.lines[at].text});
            const Question q = conflictingLinesQuestion(state.CurrentFileName, state.knownFrom, lines);
            const LinesAnswer answer = ctx.dialogs.linesBox(q.text, q.title);
            if (answer != LinesAnswer::KeepWindow && answer != LinesAnswer::KeepFile) {
                const Question told = nothingSavedMessage(state.CurrentFileName);
                ctx.dialogs.messageBox(told.text, told.title, told.style);
                return ChangeDecision::WriteNothing;
            }
            decideConflicts(merged, current.lines,
                            answer == LinesAnswer::KeepFile ? MergeSide::File : MergeSide::Window);
        } else if (when == ChangeFound::BeforeAsking) {
            // Asked in place of the opener's replace question.
            NamedLines kept;
            for (int at : merged.fromFile)
                kept.add({at, merged.lines[at]});
            if (!agreed(ctx, mergeQuestion(state.CurrentFileName, state.knownFrom, kept)))
                return ChangeDecision::WriteNothing;
        }
        plan.lines = merged.lines;
        plan.fromFile = merged.fromFile;
        plan.reference = current.lines;
        plan.expected = current.identity;
        return ChangeDecision::Write;
    }
    const FileChange change = found.exists ? FileChange::Changed : FileChange::Removed;
    const KeptLines written = linesToWrite(window, state.lines, codec);
    const NamedLines dropped =
        readable ? droppedLines(current, written,
                                state.knownFrom == KnownFrom::Nothing ? nullptr : &state.lines)
                 : NamedLines{};
    if (!agreed(ctx, changedFileQuestion(state.CurrentFileName, change, state.knownFrom, dropped,
                                         readable || change == FileChange::Removed)))
        return ChangeDecision::WriteNothing;
    plan.lines = window;
    plan.fromFile.clear();
    plan.reference = state.lines;
    plan.expected = readable ? current.identity : found;
    return ChangeDecision::Write;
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
    if (!recoverCutShortSave(ctx))
        return;
    const FileLines window = fileLines(ctx.view.sections());
    // What the write may take the place of (plan.expected): what the operator
    // last saw, or what a change found since was merged with or agreed to be
    // written over. The write itself compares it with what is at the name at
    // the last moment, after every question.
    SavePlan plan{window, ctx.state.lines, ctx.state.identity, {}};
    FileEncoding encoding = ctx.state.encoding;
    if (!chooseCodec(ctx, plan, encoding.codec))
        return;

    // A change made before SAVE began is asked about at once, by the
    // question that fits it, in place of the opener's replace or create
    // question; so is a file at the name that the window never held (a
    // device or a pipe holds no lines to lose: the opener asks as usual).
    Confirmation confirmation = Confirmation::Ask;
    if (!fileSystemThere(ctx, ctx.state.identity))
        return;
    FileIdentity found;
    const auto notHeld = [&ctx](const FileIdentity &at) {
        return ctx.state.knownFrom == KnownFrom::Nothing && at.exists && at.regular;
    };
    if (ctx.fs.identify(typedSpelling(ctx.state), plan.expected.hashedBytes, found)
            == FileError::None
        && (found != plan.expected || notHeld(found))) {
        switch (decideOnChangedFile(ctx, plan, found, ChangeFound::BeforeAsking, encoding.codec)) {
        case ChangeDecision::WriteNothing:
            return;
        case ChangeDecision::Write:
            confirmation = Confirmation::Given;
            break;
        case ChangeDecision::WriteUnasked:
            break;
        }
        if (!chooseCodec(ctx, plan, encoding.codec))
            return;
    }

    // Each write that finds the file changed again merges or asks anew; a
    // file that changes between every read and write is given up on after
    // a few rounds unless the operator says to go on.
    int rounds = 0;
    for (;;) {
        const KeptLines lines = linesToWrite(plan.lines, plan.reference, encoding.codec);
        ctx.state.FileNumber = OpenFileGuarded(ctx.state.CurrentFileName, ModeWrite, ctx.dialogs,
                                               ctx.fs, ctx.files, typedSpelling(ctx.state),
                                               confirmation);
        const qint16 number = ctx.state.FileNumber;
        if (number == 0)
            return;
        ctx.files.expect(number, plan.expected);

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
                ctx.state.knownFrom = KnownFrom::Save;
                ctx.state.linesInLayout = true;
                if (!plan.fromFile.isEmpty())
                    ctx.view.takeInSections(
                        withLinesFromFile(ctx.view.sections(), plan.lines, plan.fromFile));
                return;
            }
        }
        if (error == FileError::Changed) {
            // Another program wrote, replaced, removed or created the file
            // after the last question was answered: nothing was written.
            if (++rounds == kChangedRounds) {
                if (!agreed(ctx, keepsChangingQuestion(ctx.state.CurrentFileName, rounds)))
                    return;
                rounds = 0;
            }
            if (!fileSystemThere(ctx, ctx.state.identity))
                return;
            found = FileIdentity{};
            (void)ctx.fs.identify(typedSpelling(ctx.state), plan.expected.hashedBytes, found);
            if (decideOnChangedFile(ctx, plan, found, ChangeFound::AtWrite, encoding.codec)
                    == ChangeDecision::WriteNothing
                || !chooseCodec(ctx, plan, encoding.codec))
                return;
            // The replace or create question was answered for this SAVE:
            // not asked again.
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
        if (!fileSystemThere(ctx, ctx.state.identity))
            return;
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
    if (!recoverCutShortSave(ctx)) {
        putBack(ctx, before);
        return;
    }

    // A failure after the open is always told; Retry runs LOAD again from the
    // clearing of the window, with the same name and no new prompt.
    for (;;) {
        // Cleared before the opener asks anything, so whatever the file does
        // not fill stays empty.
        ctx.view.setSections(Sections{});
        ctx.state.CurrentFileName = name;
        // The same file again, whose share went away: the window stays as
        // it was.
        if (typed == before.state.TypedFileName && !fileSystemThere(ctx, before.state.identity)) {
            putBack(ctx, before);
            return;
        }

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
        const LoadReport report = makeLoadReport(text, assigned.sources);
        ctx.state.encoding = text.encoding;
        ctx.state.identity = read;
        ctx.state.knownFrom = KnownFrom::Load;
        ctx.state.linesInLayout = report.isEmpty();
        ctx.state.lines = keptLines(text, assigned);
        ctx.view.setBorderCaption(name);
        // Told before anything can be saved over the file.
        if (!report.isEmpty())
            ctx.dialogs.messageBox(loadReportText(report), loadReportTitle(report),
                                   MessageStyle::Exclamation);
        return;
    }
    ctx.view.setBorderCaption(name);
}

} // namespace hitvane
