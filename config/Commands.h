#pragma once

#include "config/Dialogs.h"
#include "config/FileAccess.h"
#include "config/LineReading.h"
#include "config/SaveQuestions.h"
#include "config/Sections.h"
#include "config/TextEncoding.h"
#include "fileaccess/FileSystem.h"
#include "fileaccess/FileTable.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace hitvane {

// What the commands see of the window: the four sections, and the caption of
// the outer frame, which only shows the file name.
class EditorView {
public:
    virtual ~EditorView() = default;
    virtual Sections sections() const = 0;
    virtual void setSections(const Sections &sections) = 0;
    virtual void setBorderCaption(const QString &caption) = 0;
    // Shows these sections after a SAVE that took lines from the file:
    // only the captions and fields whose text changes are set, and each
    // field keeps the operator's cursor and selection (where they still fit
    // its text).
    virtual void takeInSections(const Sections &sections) { setSections(sections); }
};

// The values the window keeps for the file commands.
struct EditorState {
    QString CurrentFileName;
    // The same name as the operator typed it, case kept (spaces trimmed at
    // both ends): what the file system is handed, so that on a host that
    // tells the letters' cases apart the file typed is the file opened.
    QString TypedFileName;
    qint16 FileNumber = 0;
    // What is known of the current file, so that SAVE writes back what the
    // operator did not change as it was, and notices what another program
    // changed. LOAD takes all three from the file it read, SAVE from the file
    // it wrote; DEFAULT keeps them. A name LOAD could not open means a new
    // file: UTF-8 without a mark, no lines, and the identity of whatever is
    // at the name (usually nothing).
    //
    // How the file's text is stored: SAVE writes changed lines in it.
    FileEncoding encoding;
    // Its 23 lines as it holds them: SAVE writes a line whose text is
    // unchanged in the codec it was read or written in, which gives its
    // bytes back.
    KeptLines lines;
    // What the file was: SAVE asks before it writes over anything else.
    FileIdentity identity;
    // Where the three came from (LOAD, SAVE, or neither: a name LOAD could
    // not open or read), so that SAVE's questions say what happened.
    KnownFrom knownFrom = KnownFrom::Nothing;
    // The lines are the whole file, each at its own line number (LOAD's
    // report was empty, or SAVE wrote them): another program's change to a
    // file that is still so can be merged with the window line by line.
    bool linesInLayout = false;
};

// The local date and time for DEFAULT's stamp; an empty clock reads the
// system's.
using Clock = std::function<QDateTime()>;

struct CommandContext {
    EditorView &view;
    EditorState &state;
    Dialogs &dialogs;
    FileSystem &fs;
    FileTable &files;
    Clock clock;
};

// The DEFAULT, SAVE and LOAD commands. Each runs to its end, showing whatever
// boxes it needs through ctx.dialogs, and leaves no file open.
//
// DEFAULT refills the window and nothing else.
//
// SAVE asks "Save As UTF-8?" when a changed line holds a character the
// file's code page cannot hold (OK writes the whole file as UTF-8, Cancel
// writes nothing). Then, when the file is no longer what LOAD read or SAVE
// last wrote there (or the window never held the file at the name), it asks
// the one question that fits the change (decideOnChangedFile in
// Commands.cpp); otherwise the opener's replace or create question. It writes the lines: unchanged
// ones in their own codec, which gives their own bytes. The write takes
// effect only when the file at the name is still what the last answer was
// about; when another program changed it after that, nothing is written,
// the same decision says what to write over what is there now, and SAVE
// writes again without asking the replace question a second time, for
// kChangedRounds rounds before it asks whether to go on. When lines were
// taken from the file, the window shows them once they are written.
//
// LOAD and SAVE first put right a SAVE of the file that a kill or a power cut
// ended in the middle of a rewrite in place, and say so in one box ("Save
// Cut Short"); a failure there is told, Retry tries again, and any other
// answer ends the command (LOAD puts the window and the name back).
//
// LOAD fills the window, then tells in one box (LoadReport) what a SAVE
// would not give back. A read that fails after the open puts the window and
// the state back as they were before LOAD, then reports the failure.
void runDefault(CommandContext &ctx);
void runSave(CommandContext &ctx);
void runLoad(CommandContext &ctx);

// How many writes in a row may find the file changed again before SAVE asks
// whether to go on: a program that writes the file faster than SAVE reads,
// merges and writes it would otherwise keep SAVE at it for ever.
inline constexpr int kChangedRounds = 3;

} // namespace hitvane
