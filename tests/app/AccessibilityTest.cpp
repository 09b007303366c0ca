// What screen readers are told of the window, through Qt's accessibility
// interfaces (no bus needed; tests/e2e/scenarios/screen_reader.sh reads the
// same over AT-SPI).

#include "WindowFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <functional>

namespace hitvane::test {
namespace {

struct Element {
    QAccessible::Role role;
    QString name;
    QObject *object;
};

// Every element under iface, depth first.
void collect(QAccessibleInterface *iface, std::vector<Element> &out)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *c = iface->child(i);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(iface->indexOfChild(c), i);
        EXPECT_EQ(c->parent(), iface);
        out.push_back({c->role(), c->text(QAccessible::Name), c->object()});
        collect(c, out);
    }
}

using Accessibility = WindowFixture;

TEST_F(Accessibility, EachFieldIsNamedBySectionAndLine)
{
    // Headers from a file do not rename the fields.
    Sections loaded;
    for (auto &s : loaded)
        s.header = "[Elsewhere]";
    window->setSections(loaded);

    const char *sections[] = {"Server", "Secure", "Client", "ClientPage"};
    for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < 4; ++i) {
            const std::string name = "Text" + std::to_string(s + 1) + "_" + std::to_string(i);
            QAccessibleInterface *field = QAccessible::queryAccessibleInterface(control(name));
            ASSERT_NE(field, nullptr) << name;
            EXPECT_EQ(field->text(QAccessible::Name),
                      QStringLiteral("%1, line %2").arg(sections[s]).arg(i + 1))
                << name;
            EXPECT_EQ(field->role(), QAccessible::EditableText) << name;
        }
    }
}

// A reader walking the tree meets the title, then each section with its four
// fields inside it, in reading order, then the odometer (one element, none of
// the pictures) and the buttons left to right.
TEST_F(Accessibility, TheTreeListsTheControlsInReadingOrder)
{
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(root, nullptr);
    std::vector<Element> all;
    collect(root, all);

    using R = QAccessible::Role;
    std::vector<std::pair<R, QString>> expected = {{R::StaticText, "Hitvane V2.0"},
                                                   {R::Grouping, "No file"}};
    for (const char *section : {"Server", "Secure", "Client", "ClientPage"}) {
        expected.push_back({R::Grouping, section});
        for (int line = 1; line <= 4; ++line)
            expected.push_back({R::EditableText, QStringLiteral("%1, line %2").arg(section).arg(line)});
    }
    expected.push_back({R::Animation, "Odometer"});
    for (const char *button : {"LOAD", "SAVE", "DEFAULT", "EXIT"})
        expected.push_back({R::PushButton, button});

    std::vector<std::pair<R, QString>> seen;
    for (const Element &e : all)
        seen.push_back({e.role, e.name});
    EXPECT_EQ(seen, expected);

    // Each field lies inside the group of its section.
    for (const Element &e : all) {
        if (e.role != R::EditableText)
            continue;
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(e.object)->parent();
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(e.name.startsWith(group->text(QAccessible::Name) + ", line ")) << e.name.toStdString();
    }
}

// The groups are named for their sections whatever their captions show; the
// outer frame is named by the file's name, "&" and all, and before any file
// was named says so.
TEST_F(Accessibility, GroupsAreNamedForTheirSectionsAndBorderForTheFile)
{
    auto nameOf = [&](const char *control) {
        return QAccessible::queryAccessibleInterface(this->control(control))->text(QAccessible::Name);
    };
    Sections loaded;
    for (auto &s : loaded)
        s.header = "[Elsewhere]";
    struct Step {
        const char *what;
        std::function<void()> act;
        QString border;
    };
    const Step steps[] = {
        {"at start", [] {}, "No file"},
        {"after a LOAD", [&] { window->setBorderCaption("C:\\WEB\\R&D.INI"); window->setSections(loaded); },
         "C:\\WEB\\R&D.INI"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(nameOf("Border"), step.border);
        for (const char *section : {"Server", "Secure", "Client", "ClientPage"})
            EXPECT_EQ(nameOf(section), section);
    }
    // The header the file had stays within a reader's reach.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control("Secure"))->text(QAccessible::Description),
              "[Elsewhere]");
}

TEST_F(Accessibility, TheOdometersValueIsTheDigitsShown)
{
    control<QTimer>("Timer1")->stop();
    everyWheelChangeInAFrameOfItsOwn();
    auto *element = window->findChild<QObject *>("Odometer");
    ASSERT_NE(element, nullptr);
    QAccessibleInterface *odometer = QAccessible::queryAccessibleInterface(element);
    ASSERT_NE(odometer, nullptr);

    // The units wheel shows the frame from before each tick; tens and
    // hundreds show theirs after the carry.
    struct Case {
        int ticksTo;
        const char *digits;
    };
    const Case cases[] = {{0, "000"}, {1, "000"}, {3, "001"}, {20, "019"}, {21, "010"},
                          {200, "109"}, {2000, "009"}};
    int ticks = 0;
    for (const Case &c : cases) {
        for (; ticks < c.ticksTo; ++ticks)
            window->timerTick();
        EXPECT_EQ(odometer->text(QAccessible::Value), c.digits) << c.ticksTo;
        EXPECT_EQ(odometer->text(QAccessible::Description), c.digits) << c.ticksTo;
    }

    // It covers the three wheels.
    window->show();
    QRect wheels;
    for (const char *name : {"Picture4", "Picture3", "Picture2"}) {
        QWidget *w = control(name);
        wheels |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    EXPECT_EQ(odometer->rect(), wheels);
    EXPECT_FALSE(odometer->state().invisible);
}

// A screen reader splits the line it speaks by the runs of text attributes:
// it asks for the run at an offset and goes on from the run's end, and speaks
// from the first run's start to the last one's end. Each run holds the offset
// asked for, so the whole value is spoken, for a short line and a long one.
TEST_F(Accessibility, TheAttributeRunsOfAFieldSpanItsWholeValue)
{
    const QString values[] = {QString(), QStringLiteral("x"), QStringLiteral("ServerName=localhost"),
                              QString(5000, u'w')};
    for (const QString &value : values) {
        Sections shown;
        shown[0].values[1] = value;
        window->setSections(shown);
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(control("Text1_1"));
        ASSERT_TRUE(field && field->textInterface());
        QAccessibleTextInterface *text = field->textInterface();
        const int count = text->characterCount();
        ASSERT_EQ(count, value.size());
        int spokenStart = -1, spokenEnd = -1;
        for (int offset = 0; offset < count;) {
            int start = -1, end = -1;
            text->attributes(offset, &start, &end);
            ASSERT_TRUE(start <= offset && offset < end) << offset << " in " << start << "-" << end;
            if (spokenStart < 0)
                spokenStart = start;
            spokenEnd = end;
            offset = std::max(end, offset + 1);
        }
        if (count > 0) {
            EXPECT_EQ(text->text(spokenStart, spokenEnd), value) << value.size();
        }
    }
}

} // namespace
} // namespace hitvane::test
