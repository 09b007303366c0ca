// The manual page against the program: the options it lists are the ones the
// program takes and its help shows, the keys it lists press the buttons it
// names, and the names it gives the files kept beside a saved file are the
// names the program makes and recognises as its own.

#include "WindowFixture.h"
#include "app/CommandLine.h"
#include "fileaccess/host/Leftovers.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace hitvane::test {
namespace {

// The manual's text with roff's escapes for "-" and "\" undone.
QString manual()
{
    QFile file(QStringLiteral(HITVANE_MANUAL));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << HITVANE_MANUAL;
    return QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// The lines of one section (.SH NAME up to the next .SH).
QStringList section(const QString &name)
{
    const QStringList lines = manual().split(u'\n');
    QStringList out;
    bool inside = false;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral(".SH ")))
            inside = line.mid(4).remove(u'"') == name;
        else if (inside)
            out << line;
    }
    EXPECT_FALSE(out.isEmpty()) << "no section " << name.toStdString();
    return out;
}

// The tags of a section's .TP entries that are set in bold: ".B --help".
std::set<std::string> boldTags(const QString &name)
{
    std::set<std::string> tags;
    const QStringList lines = section(name);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == QStringLiteral(".TP") && lines[i + 1].startsWith(QStringLiteral(".B ")))
            tags.insert(lines[i + 1].mid(3).toStdString());
    return tags;
}

TEST(Manual, ListsTheOptionsTheProgramTakesAndShows)
{
    const ProgramIdentity program{"hitvane", "2.0"};
    const std::set<std::string> listed = boldTags(QStringLiteral("OPTIONS"));
    ASSERT_FALSE(listed.empty());
    const std::string help = readCommandLine(std::vector<std::string_view>{"--help"}, program).out;
    std::set<std::string> inHelp;
    static const QRegularExpression option(QStringLiteral("^\\s+(--[a-z-]+)\\s"),
                                           QRegularExpression::MultilineOption);
    for (auto m = option.globalMatch(QString::fromStdString(help)); m.hasNext();)
        inHelp.insert(m.next().captured(1).toStdString());
    EXPECT_EQ(listed, inHelp) << help;
    for (const std::string &o : listed) {
        SCOPED_TRACE(o);
        const CommandLine line = readCommandLine(std::vector<std::string_view>{o}, program);
        EXPECT_FALSE(line.startWindow);
        EXPECT_EQ(line.status, 0);
        EXPECT_NE(section(QStringLiteral("SYNOPSIS")).join(u' ').indexOf(QString::fromStdString(o)), -1);
    }
    // The status of a refusal is the one the manual gives.
    const int refused =
        readCommandLine(std::vector<std::string_view>{"--no-such-option"}, program).status;
    EXPECT_NE(section(QStringLiteral("EXIT STATUS")).join(u' ').indexOf(
                  QStringLiteral("; %1 for an option or argument").arg(refused)),
              -1);
}

using ManualKeys = WindowFixture;

// ".B Ctrl+O" followed by "LOAD, as a click on the button.": the button
// captioned LOAD has that key.
TEST_F(ManualKeys, EachKeyListedForAButtonPressesIt)
{
    const QStringList lines = section(QStringLiteral("KEYS"));
    int buttonKeys = 0;
    for (qsizetype i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i] != QStringLiteral(".TP") || !lines[i + 1].startsWith(QStringLiteral(".B ")))
            continue;
        const QString key = lines[i + 1].mid(3);
        const QString caption = lines[i + 2].section(u',', 0, 0);
        QPushButton *button = nullptr;
        for (QPushButton *b : window->findChildren<QPushButton *>())
            if (b->text() == caption)
                button = b;
        if (!button)
            continue; // a key of no one button (Tab)
        SCOPED_TRACE(key.toStdString());
        ++buttonKeys;
        EXPECT_EQ(button->shortcut(), QKeySequence(key, QKeySequence::PortableText));
    }
    EXPECT_EQ(buttonKeys, 2) << "LOAD and SAVE";
}

// The manual's ".NAME.hitvane-PID.START.PLACE-XXXXXX" and "...-journal", filled in
// for this program, are names it takes for its own temporary file and
// journal of that file.
TEST(Manual, NamesTheFilesKeptBesideASavedFileAsTheProgramDoes)
{
    const QString files = section(QStringLiteral("FILES")).join(u'\n');
    static const QRegularExpression pattern(
        QStringLiteral("^\\.BI \\. NAME \\.hitvane- PID \\. START \\. PLACE -(XXXXXX|journal)"),
        QRegularExpression::MultilineOption);
    std::set<std::string> kinds;
    const QByteArray name = "COUNTER.INI";
    const QByteArray stamp = writerStamp();
    ASSERT_TRUE(stamp.contains('.'));
    for (auto m = pattern.globalMatch(files); m.hasNext();) {
        const QString tail = m.next().captured(1);
        kinds.insert(tail.toStdString());
        const QByteArray kept = "." + name + ".hitvane-" + stamp + "-" +
                                (tail == QStringLiteral("XXXXXX") ? QByteArray("a1B2c3") : "journal");
        QByteArray seen;
        EXPECT_EQ(keptKind(kept, keptNamePrefix(name), &seen),
                  tail == QStringLiteral("XXXXXX") ? KeptKind::Temporary : KeptKind::Journal)
            << kept.constData();
        EXPECT_EQ(seen, stamp);
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"XXXXXX", "journal"})) << files.toStdString();
    EXPECT_NE(files.indexOf(QStringLiteral("/hitvane/journals/")), -1);
}

} // namespace
} // namespace hitvane::test
