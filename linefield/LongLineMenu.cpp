// A long line's context menu: the line edit's own entries, each doing what
// its key does to the whole line.

#include "linefield/LongLine.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QStyleHints>

namespace hitvane {

namespace {

// The shortcut a context menu entry shows, as the line edit shows it.
QString menuShortcut(QKeySequence::StandardKey key)
{
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
        || !QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return {};
    return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

} // namespace

void LineField::LongLine::contextMenu(QContextMenuEvent *e)
{
    QMenu *menu = standardMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// The line edit's own menu, its entries doing what their keys do to the
// whole line.
QMenu *LineField::LongLine::standardMenu()
{
    auto *popup = new QMenu(&m_field);
    popup->setObjectName(QStringLiteral("qt_edit_menu"));
    LineField *field = &m_field;
    auto add = [&](const QString &text, const char *icon, bool enabled, auto run) {
        QAction *action = popup->addAction(text);
        action->setEnabled(enabled);
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(icon));
        if (!themed.isNull())
            action->setIcon(themed);
        // The field may have been given a short line by the time the entry
        // is chosen.
        QObject::connect(action, &QAction::triggered, field, [field, run] {
            if (field->m_long)
                field->m_long->act([&] { run(*field->m_long); });
        });
    };
    auto addKey = [&](const QString &text, QKeySequence::StandardKey key, const char *icon,
                      bool enabled) {
        add(text + menuShortcut(key), icon, enabled,
            [key](LongLine &l) { l.runStandardKey(key); });
    };
    const bool readOnly = m_field.isReadOnly();
    const bool selected = buffer.hasSelection();
    if (!readOnly) {
        addKey(QLineEdit::tr("&Undo"), QKeySequence::Undo, "edit-undo", buffer.isUndoAvailable());
        addKey(QLineEdit::tr("&Redo"), QKeySequence::Redo, "edit-redo", buffer.isRedoAvailable());
        popup->addSeparator();
        addKey(QLineEdit::tr("Cu&t"), QKeySequence::Cut, "edit-cut", selected);
    }
    addKey(QLineEdit::tr("&Copy"), QKeySequence::Copy, "edit-copy", selected);
    if (!readOnly) {
        addKey(QLineEdit::tr("&Paste"), QKeySequence::Paste, "edit-paste",
               !QGuiApplication::clipboard()->text().isEmpty());
        add(QLineEdit::tr("Delete"), "edit-delete", selected,
            [](LongLine &l) { l.buffer.removeSelection(); });
    }
    if (!popup->isEmpty())
        popup->addSeparator();
    addKey(QLineEdit::tr("Select All"), QKeySequence::SelectAll, "edit-select-all",
           buffer.size() > 0 && !buffer.allSelected());
    return popup;
}

} // namespace hitvane
