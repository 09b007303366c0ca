// What screen readers are told of the window, through Qt's accessibility
// interfaces (no bus needed; tests/e2e/scenarios/screen_reader.sh reads the
// same over AT-SPI).

#include "WindowFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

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

TEST_F(Accessibility, TheWindowListsOneOdometerAndNoPictures)
{
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(root, nullptr);
    std::vector<Element> all;
    collect(root, all);

    QStringList buttons;
    int odometers = 0;
    for (const Element &e : all) {
        const auto *label = qobject_cast<QLabel *>(e.object);
        EXPECT_FALSE(label && !label->pixmap().isNull())
            << "a picture box is listed: " << label->objectName().toStdString();
        if (e.role == QAccessible::PushButton)
            buttons << e.name;
        if (e.name == "Odometer") {
            ++odometers;
            EXPECT_EQ(e.role, QAccessible::Animation);
        }
    }
    EXPECT_EQ(odometers, 1);
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"DEFAULT", "EXIT", "LOAD", "SAVE"}));
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const Element &e) { return e.role == QAccessible::EditableText; }),
              16);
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

} // namespace
} // namespace hitvane::test
