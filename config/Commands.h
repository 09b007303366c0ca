#pragma once

#include "config/Sections.h"
#include "fileaccess/Dialogs.h"
#include "fileaccess/FileSystem.h"
#include "fileaccess/FileTable.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace hitvane {

// What the commands see of the window: the four sections and the caption of
// the outer frame.
class EditorView {
public:
    virtual ~EditorView() = default;
    virtual Sections sections() const = 0;
    virtual void setSections(const Sections &sections) = 0;
    virtual QString borderCaption() const = 0;
    virtual void setBorderCaption(const QString &caption) = 0;
};

// The values the window keeps for the file commands.
struct EditorState {
    QString CurrentFileName;
    qint16 FileNumber = 0;
};

using Clock = std::function<QDateTime()>;

struct CommandContext {
    EditorView &view;
    EditorState &state;
    Dialogs &dialogs;
    FileSystem &fs;
    FileTable &files;
    Clock clock;
};

// How much of a file LOAD reads: at most the 51 lines of its LineTable and at
// most this many bytes of text (line ends not counted). A counter file is
// about a kilobyte, so this is far beyond any real one; it keeps LOAD as quick
// on a huge or binary file as on a small one. A line that reaches the limit
// is cut there and nothing after it is read.
inline constexpr qsizetype kLoadByteBudget = 16 * 1024;

// LOAD's reading of an open file into a fresh table, within the limits above.
// Bytes that are not valid text and NUL bytes show as U+FFFD. Returns 0, or
// the error number of a failed read; the lines read before it are kept.
int readLineTable(FileTable &files, qint16 number, LineTable &table);

void RunDefault(CommandContext &ctx);
void RunSave(CommandContext &ctx);
void RunLoad(CommandContext &ctx);

} // namespace hitvane
