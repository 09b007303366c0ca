#pragma once

#include "config/LineReading.h"
#include "config/Sections.h"
#include "config/TextEncoding.h"
#include "fileaccess/Dialogs.h"
#include "fileaccess/FileAccess.h"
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
};

// The values the window keeps for the file commands.
struct EditorState {
    QString CurrentFileName;
    // The same name as the operator typed it, case kept (spaces trimmed at
    // both ends): what the file system is handed, so that on a host that
    // tells the letters' cases apart the file typed is the file opened.
    QString TypedFileName;
    qint16 FileNumber = 0;
    // How the current file's text is stored: LOAD takes it from the file,
    // SAVE writes in it. DEFAULT, and a name LOAD could not open, mean a new
    // file: UTF-8 without a mark.
    FileEncoding encoding;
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

// The text of the box LOAD shows when it cut line `line` of the file.
QString lineCutMessage(int line);

// The DEFAULT, SAVE and LOAD commands. Each runs to its end, showing whatever
// boxes it needs through ctx.dialogs, and leaves no file open.
void runDefault(CommandContext &ctx);
void runSave(CommandContext &ctx);
void runLoad(CommandContext &ctx);

} // namespace hitvane
