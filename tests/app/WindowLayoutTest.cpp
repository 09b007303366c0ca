// The window's controls against the layout table: where they sit, what holds
// them, how they are stacked, their fonts, and how the keyboard walks them.

#include "app/Layout.h"
#include "linefield/LineField.h"
#include "WindowFixture.h"
#include "display/DigitPictures.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace hitvane::test {
namespace {

using layout::Kind;
using layout::px;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The table holds both positions of every control; they must agree with each
// other through the container's own window position.
TEST(LayoutTable, WindowPositionsFollowFromContainers)
{
    for (const layout::Control &c : layout::controls()) {
        SCOPED_TRACE(std::string(c.name));
        int left = 0, top = 0;
        if (c.container != layout::kWindowName) {
            const layout::Control *container = layout::find(c.container);
            ASSERT_NE(container, nullptr);
            ASSERT_EQ(container->kind(), Kind::Frame);
            left = container->windowLeft;
            top = container->windowTop;
        }
        EXPECT_EQ(left + c.left, c.windowLeft);
        EXPECT_EQ(top + c.top, c.windowTop);
        EXPECT_EQ(c.width % layout::kTwipsPerPixel, 0);
        EXPECT_EQ(c.height % layout::kTwipsPerPixel, 0);
    }
}

TEST(LayoutTable, StackingListsEveryChildOfTheWindowOnce)
{
    std::vector<std::string_view> windowChildren, stacked(layout::frontToBack().begin(),
                                                          layout::frontToBack().end());
    for (const layout::Control &c : layout::controls())
        if (c.container == layout::kWindowName)
            windowChildren.push_back(c.name);
    std::sort(windowChildren.begin(), windowChildren.end());
    std::sort(stacked.begin(), stacked.end());
    EXPECT_EQ(windowChildren, stacked);
}

using WindowLayout = WindowFixture;

TEST_F(WindowLayout, EveryControlSitsWhereTheTableSays)
{
    for (const layout::Control &c : layout::controls()) {
        SCOPED_TRACE(std::string(c.name));
        QWidget *w = control(c.name);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), qs(c.container));

        const QRect expected(px(c.left), px(c.top), px(c.width), px(c.height));
        const QPoint inWindow = w->mapTo(window.get(), QPoint(0, 0));
        if (c.kind() == Kind::Label) {
            // A label may grow to fit its caption, about its centre line.
            EXPECT_EQ(w->geometry().center().x(), expected.center().x());
            EXPECT_EQ(inWindow.y(), px(c.windowTop));
            EXPECT_GE(w->width(), expected.width());
            EXPECT_GE(w->height(), expected.height());
            EXPECT_GE(w->width(), w->sizeHint().width()); // the caption is not cut
        } else {
            EXPECT_EQ(w->geometry(), expected);
            EXPECT_EQ(inWindow, QPoint(px(c.windowLeft), px(c.windowTop)));
        }
    }
}

TEST_F(WindowLayout, ControlsOfEachKindLookAsTheTableSays)
{
    for (const layout::Control &c : layout::controls()) {
        SCOPED_TRACE(std::string(c.name));
        QWidget *w = control(c.name);
        ASSERT_NE(w, nullptr);
        switch (c.kind()) {
        case Kind::Label: {
            auto *label = qobject_cast<QLabel *>(w);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), qs(c.caption));
            EXPECT_EQ(label->alignment(), Qt::AlignCenter);
            break;
        }
        case Kind::Frame: {
            auto *frame = qobject_cast<QGroupBox *>(w);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->title(), QString());
            break;
        }
        case Kind::EntryField: {
            auto *field = qobject_cast<LineField *>(w);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->wholeText(), QString());
            // Longer than Qt's own default limit of 32767 characters.
            field->setWholeText(QString(40000, u'x'));
            EXPECT_EQ(field->wholeText().size(), 40000);
            break;
        }
        case Kind::PictureBox:
        case Kind::HiddenPicture: {
            auto *box = qobject_cast<QLabel *>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->frameShape(), QFrame::Box);
            EXPECT_EQ(box->frameShadow(), QFrame::Plain);
            EXPECT_EQ(box->lineWidth(), 1);
            EXPECT_EQ(box->pixmap().size(), QSize(32, 32));
            EXPECT_EQ(box->isHidden(), c.kind() == Kind::HiddenPicture);
            EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
            break;
        }
        case Kind::Button: {
            auto *button = qobject_cast<QPushButton *>(w);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), qs(c.caption));
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->autoDefault());
            break;
        }
        }
    }
}

TEST_F(WindowLayout, WheelsShowTheirOwnZeroAndFramesHoldTheirPictures)
{
    auto pictureOf = [&](const std::string &name) {
        return control<QLabel>(name)->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    for (const char *wheel : {"Picture2", "Picture3", "Picture4"})
        EXPECT_EQ(pictureOf(wheel), wheelZeroPicture(32)) << wheel;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(pictureOf("Picture1_" + std::to_string(i)), frameDigitPicture(i / 2, 32)) << i;
    EXPECT_EQ(window->windowIcon().pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32),
              frameDigitPicture(8, 32));
}

// The odometer is drawn the same in a light and a dark theme: the wheels'
// borders and ground are black whatever the palette's text colour, both in a
// window made under the dark palette and in one whose theme turns dark later.
TEST_F(WindowLayout, WheelsLookTheSameInLightAndDarkThemes)
{
    QPalette light(Qt::black, QColor(239, 239, 239), Qt::white, QColor(160, 160, 160),
                   QColor(190, 190, 190), Qt::black, Qt::white, Qt::white, QColor(239, 239, 239));
    QPalette dark(Qt::white, QColor(53, 53, 53), QColor(80, 80, 80), QColor(20, 20, 20),
                  QColor(40, 40, 40), Qt::white, Qt::white, QColor(35, 35, 35), QColor(53, 53, 53));
    const QPalette before = QApplication::palette();
    // The three wheels as they are drawn, from left to right.
    auto odometer = [&](Counter &w) {
        std::vector<QImage> wheels;
        for (const char *name : {"Picture4", "Picture3", "Picture2"})
            wheels.push_back(w.findChild<QLabel *>(name)->grab().toImage().convertToFormat(
                QImage::Format_ARGB32));
        return wheels;
    };
    QApplication::setPalette(light);
    std::unique_ptr<Counter> lightWindow = makeWindow();
    const std::vector<QImage> inLight = odometer(*lightWindow);
    ASSERT_EQ(inLight[0].size(), QSize(34, 34));
    EXPECT_EQ(inLight[0].pixel(0, 0), qRgb(0, 0, 0)) << "the border is the light theme's black";

    QApplication::setPalette(dark);
    std::unique_ptr<Counter> darkWindow = makeWindow();
    EXPECT_EQ(odometer(*darkWindow), inLight) << "made under the dark theme";
    EXPECT_EQ(odometer(*lightWindow), inLight) << "turned dark while it runs";
    QApplication::setPalette(before);
}

TEST_F(WindowLayout, WindowStartsRestoredSizedEmptyAndTicking)
{
    EXPECT_EQ(window->objectName(), "Counter");
    EXPECT_EQ(window->windowTitle(), "Hitvane V2.0");
    EXPECT_EQ(window->geometry(), QRect(110, 112, 446, 276));
    EXPECT_EQ(window->sections(), Sections{});
    EXPECT_EQ(borderTitle(*window), QString());

    QTimer *timer = window->findChild<QTimer *>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1);
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
}

TEST_F(WindowLayout, ChildrenOfTheWindowAreStackedFrontToBack)
{
    // Qt keeps a parent's children back to front.
    std::vector<std::string> backToFront;
    for (QObject *o : window->children())
        if (o->isWidgetType())
            backToFront.push_back(o->objectName().toStdString());
    std::vector<std::string> expected(layout::frontToBack().rbegin(), layout::frontToBack().rend());
    EXPECT_EQ(backToFront, expected);
}

// Whether widget a lies in front of widget b: a control inside another lies
// in front of it, and otherwise the one whose branch Qt paints later among
// the children of the nearest container the two share.
bool inFront(const QWidget *a, const QWidget *b)
{
    auto chain = [](const QWidget *w) {
        std::vector<const QWidget *> up;
        for (; w; w = w->parentWidget())
            up.insert(up.begin(), w);
        return up;
    };
    const auto ca = chain(a), cb = chain(b);
    size_t i = 0;
    while (i < ca.size() && i < cb.size() && ca[i] == cb[i])
        ++i;
    if (i == cb.size())
        return true; // b holds a
    if (i == ca.size())
        return false; // a holds b
    const QObjectList &siblings = ca[i - 1]->children();
    return siblings.indexOf(ca[i]) > siblings.indexOf(cb[i]);
}

// The controls moved into the frames around them, yet every two that overlap
// still lie one over the other as designed. The design, front to back, each
// container after what it holds (controls that never overlap may stand in
// any order among themselves):
TEST_F(WindowLayout, ControlsThatOverlapLieOneOverTheOtherAsDesigned)
{
    const std::vector<std::string_view> designed = {
        "Picture1_0", "Picture1_1", "Picture1_2", "Picture1_3", "Picture1_4",
        "Picture1_5", "Picture1_6", "Picture1_7", "Picture1_8", "Picture1_9",
        "Picture1_10", "Picture1_11", "Picture1_12", "Picture1_13", "Picture1_14",
        "Picture1_15", "Picture1_16", "Picture1_17", "Picture1_18", "Picture1_19",
        "Picture2", "Picture3", "Picture4",
        "Text4_0", "Text3_0", "Text2_0", "Text1_1",
        "Quit", "Default", "Save", "OpenFile",
        "Text1_0", "Text1_2", "Text1_3", "Server",
        "Text3_1", "Text3_2", "Text3_3", "Client",
        "Text2_1", "Text2_2", "Text2_3", "Secure",
        "Text4_1", "Text4_2", "Text4_3", "ClientPage",
        "Border", "Title",
    };
    ASSERT_EQ(designed.size(), layout::controls().size());
    auto windowRect = [](std::string_view name) {
        const layout::Control *c = layout::find(name);
        return QRect(px(c->windowLeft), px(c->windowTop), px(c->width), px(c->height));
    };
    int overlapping = 0;
    for (size_t front = 0; front < designed.size(); ++front) {
        for (size_t back = front + 1; back < designed.size(); ++back) {
            if (!windowRect(designed[front]).intersects(windowRect(designed[back])))
                continue;
            ++overlapping;
            EXPECT_TRUE(inFront(control(designed[front]), control(designed[back])))
                << designed[front] << " should lie over " << designed[back];
        }
    }
    EXPECT_EQ(overlapping, 118); // every pair of controls that overlap in the window
}

TEST_F(WindowLayout, OnlyTheCaptionsCarryFontsOfTheirOwn)
{
    for (const layout::Control &c : layout::controls()) {
        SCOPED_TRACE(std::string(c.name));
        QWidget *w = control(c.name);
        ASSERT_NE(w, nullptr);
        const QFont f = w->font();
        if (c.font.face) {
            EXPECT_EQ(f.family(), QString::fromLatin1(c.font.face));
            EXPECT_DOUBLE_EQ(f.pointSizeF(), c.font.pointSize);
            EXPECT_EQ(f.weight(), c.font.weight);
            EXPECT_FALSE(f.italic() || f.underline() || f.strikeOut());
        } else {
            // Not the caption font of a frame around it.
            const QFont platform = QApplication::font(w);
            EXPECT_EQ(f.family(), platform.family());
            EXPECT_DOUBLE_EQ(f.pointSizeF(), platform.pointSizeF());
            EXPECT_EQ(f.weight(), platform.weight());
        }
    }
}

struct ShownWindow : WindowFixture {
    void SetUp() override
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    std::string focused() const
    {
        QWidget *w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : "(none)";
    }
};

TEST_F(ShownWindow, TabCyclesTheFocusOrderBothWays)
{
    const auto order = layout::focusOrder();
    ASSERT_EQ(focused(), order.front());
    for (size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focused(), order[i % order.size()]) << "Tab number " << i;
    }
    for (size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), order[(order.size() - i) % order.size()]) << "Shift+Tab number " << i;
    }
}

TEST_F(ShownWindow, SpaceAndEnterOnTheFocusedExitCloseTheWindow)
{
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // QTest::toString hands out a string of its own to delete.
        const std::unique_ptr<char[]> keyName(QTest::toString(key));
        SCOPED_TRACE(keyName.get());
        if (!window->isVisible())
            SetUp();
        ASSERT_EQ(focused(), "Quit");
        tray.calls.clear();
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(tray.of(RecordingTray::Remove).size(), 1u);
    }
}

TEST_F(ShownWindow, EnterInAFieldActivatesNoButton)
{
    auto *field = control<LineField>("Text2_1");
    field->setFocus();
    // An empty line, and one the field keeps itself.
    for (const QString &text : {QString(), QString(LineField::kLongLine + 1, u'x')}) {
        field->setWholeText(text);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible());
        Sections expected;
        expected[Secure].values[1] = text;
        EXPECT_EQ(window->sections(), expected);
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

// The program shows its window before the controls are made: every control
// must come out as it does in a window shown once it is complete.
TEST_F(WindowLayout, AWindowShownAtCreationEndsAsOneShownLater)
{
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Counter early(dialogs, files, tray, &fixedNow, Counter::Showing::AtCreation);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&early));
    EXPECT_TRUE(early.isMaximized());
    for (const layout::Control &c : layout::controls()) {
        SCOPED_TRACE(std::string(c.name));
        QWidget *later = control(c.name);
        auto *w = early.findChild<QWidget *>(qs(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->isVisible(), later->isVisible());
        EXPECT_EQ(w->isVisible(), c.kind() != Kind::HiddenPicture);
        EXPECT_EQ(w->geometry(), later->geometry());
    }
    EXPECT_FALSE(early.windowIcon().isNull());

    early.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&early));
    const QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), qs(layout::focusOrder().front()));
}

} // namespace
} // namespace hitvane::test
