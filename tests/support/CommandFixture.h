#pragma once

// Everything the file commands run against, without a window: a fake view,
// a scripted operator, a file table and a context over them, with a clock
// that always reads the same time. Fs is the file system they use (the
// in-memory one, or the host's).

#include "config/Commands.h"
#include "support/ScriptedDialogs.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

namespace hitvane::test {

// The window as the file commands see it.
class FakeEditorView : public EditorView {
public:
    Sections shown;
    QString border;

    Sections sections() const override { return shown; }
    void setSections(const Sections &s) override { shown = s; }
    void setBorderCaption(const QString &caption) override { border = caption; }
};

// 4 July 1996, 14:05:09.
inline QDateTime fixedNow()
{
    return QDateTime(QDate(1996, 7, 4), QTime(14, 5, 9));
}

template <class Fs>
struct CommandFixture {
    explicit CommandFixture(QDateTime now = fixedNow())
        : ctx{view, state, dialogs, fs, files, [now] { return now; }}
    {
    }

    FakeEditorView view;
    EditorState state;
    ScriptedDialogs dialogs;
    Fs fs;
    FileTable files;
    CommandContext ctx;

    // The state as a LOAD of name leaves it: the current file, and what is
    // at the name now, so that SAVE finds it unchanged.
    void editing(const QString &name)
    {
        state.CurrentFileName = name;
        state.knownFrom = KnownFrom::Load;
        fs.identify(name, FileIdentity::kNotHashed, state.identity);
    }
};

// The 23 lines SAVE writes for these sections.
inline QStringList linesOf(const Sections &s)
{
    QStringList out;
    for (const QString &l : fileLines(s))
        out << l;
    return out;
}

// Lines as a file holds them: each ends in CR LF.
inline QByteArray crlfLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

} // namespace hitvane::test
