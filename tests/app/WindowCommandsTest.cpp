// What the window does: its buttons, its start-up and closing, the odometer
// ticks and how captions travel between the commands and the frames.

#include "WindowFixture.h"
#include "linefield/LineField.h"
#include "app/Program.h"
#include "config/Defaults.h"
#include "display/DigitPictures.h"
#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/threaded/ThreadedFileSystem.h"
#include "support/GatedFileSystem.h"
#include "support/Printers.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace hitvane::test {
namespace {

using WindowCommands = WindowFixture;

TEST_F(WindowCommands, DefaultButtonFillsTheSectionsAndLeavesTheBorder)
{
    window->setBorderCaption("C:\\KEEP.INI");
    QTest::mouseClick(control<QPushButton>("Default"), Qt::LeftButton);

    EXPECT_EQ(window->sections(), defaultSections(fixedNow()));
    EXPECT_EQ(control<LineField>("Text2_0")->wholeText(), "Counter1=0000 07/04/96 14:05:09");
    EXPECT_EQ(control<QGroupBox>("ClientPage")->title(), "[ClientPage]");
    EXPECT_EQ(borderTitle(*window), "C:\\KEEP.INI");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WindowCommands, LoadButtonPromptsAndCancelKeepsEverything)
{
    // A first LOAD chooses C:\OLD.INI; it is not created, so the defaults show.
    dialogs.answerInput(QStringLiteral("c:\\old.ini"));
    dialogs.answerMessage(MessageAnswer::Cancel); // "Create File?"
    QTest::mouseClick(control<QPushButton>("OpenFile"), Qt::LeftButton);
    ASSERT_EQ(borderTitle(*window), "C:\\OLD.INI");
    const Sections before = window->sections();
    dialogs.shown.clear();

    dialogs.answerInput(std::nullopt);
    QTest::mouseClick(control<QPushButton>("OpenFile"), Qt::LeftButton);

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, ShownBox::Input);
    EXPECT_EQ(borderTitle(*window), "C:\\OLD.INI");
    EXPECT_EQ(window->sections(), before);

    // SAVE still writes to the file the first LOAD named.
    dialogs.answerMessage(MessageAnswer::Ok); // "Create File?"
    QTest::mouseClick(control<QPushButton>("Save"), Qt::LeftButton);
    EXPECT_TRUE(files.files.contains("C:\\OLD.INI"));
}

TEST_F(WindowCommands, CaptionsWithAmpersandsComeBackRaw)
{
    Sections s;
    s[Server].header = "[A&B]";
    s[Secure].header = "&&";
    s[Client].header = "&";
    s[ClientPage].header = "[&&&x]";
    s[Server].values[0] = "Q&A";
    window->setSections(s);
    window->setBorderCaption("C:\\R&D\\&COUNTER.INI");

    EXPECT_EQ(window->sections(), s);
    // Shown as written: every "&" doubled so none makes an access key.
    EXPECT_EQ(control<QGroupBox>("Server")->title(), "[A&&B]");
    EXPECT_EQ(control<QGroupBox>("Border")->title(), "C:\\R&&D\\&&COUNTER.INI");
}

// The frames and fields give back every text LOAD can put there, character
// for character, up to the line limit they share with LOAD: what a file held
// is what SAVE writes back.
TEST_F(WindowCommands, FieldsAndCaptionsKeepEveryCharacter)
{
    const QString texts[] = {
        QString("a") + QChar(0) + "b" + QChar(0),     // NUL
        QString(QChar(0xFEFF)) + "v" + QChar(0xFEFF), // a byte-order mark as text
        QString::fromUtf16(u"\u0081\u008d\u008f\u0090\u009d\u20ac\u00e9"),
        QString::fromUtf16(u"\U0001F600 \u200e\u202e\t\u00a0 "),
        QString(kMaxLineLength, QChar(0)),
    };
    for (const QString &text : texts) {
        Sections s;
        for (auto &section : s) {
            section.header = "[" + text;
            section.values.fill(text);
        }
        window->setSections(s);
        EXPECT_TRUE(window->sections() == s) << text.left(20).toStdString();
    }
    EXPECT_EQ(control<LineField>("Text1_0")->maxLength(), kMaxLineLength);
}

// Each section's header and lines go to the frame and fields named for it.
TEST_F(WindowCommands, SectionsShowInTheirNamedFramesAndFields)
{
    const char *frames[] = {"Server", "Secure", "Client", "ClientPage"};
    Sections s;
    for (int section = 0; section < 4; ++section) {
        s[section].header = QStringLiteral("[%1]").arg(section);
        for (int line = 0; line < 4; ++line)
            s[section].values[line] = QStringLiteral("%1.%2").arg(section).arg(line);
    }
    window->setSections(s);

    for (int section = 0; section < 4; ++section) {
        EXPECT_EQ(control<QGroupBox>(frames[section])->title(), s[section].header);
        for (int line = 0; line < 4; ++line) {
            const std::string field =
                "Text" + std::to_string(section + 1) + "_" + std::to_string(line);
            EXPECT_EQ(control<LineField>(field)->wholeText(), s[section].values[line]) << field;
        }
    }
}

// A SAVE that merges another program's lines shows them in the window: the
// fields it changes keep the operator's cursor and selection where they
// still fit, and every other field is left alone.
TEST_F(WindowCommands, SaveTakesInAnotherProgramsLinesAndKeepsTheCursors)
{
    QList<QByteArray> lines;
    for (int s = 0; s < 4; ++s) {
        lines << "[section " + QByteArray::number(s) + "]";
        for (int v = 0; v < 4; ++v)
            lines << "value " + QByteArray::number(s) + "." + QByteArray::number(v);
        lines << "";
    }
    lines.removeLast();
    const auto file = [](const QList<QByteArray> &l) { return l.join("\r\n") + "\r\n"; };
    files.files["C:\\A.INI"] = file(lines);
    dialogs.answerInput(QStringLiteral("c:\\a.ini"));
    QTest::mouseClick(control<QPushButton>("OpenFile"), Qt::LeftButton);
    ASSERT_EQ(control<LineField>("Text1_0")->wholeText(), "value 0.0");

    auto *typed = control<LineField>("Text1_0");   // the operator's line
    auto *longer = control<LineField>("Text1_1");  // the other program's, made longer
    auto *shorter = control<LineField>("Text4_0"); // the other program's, made shorter
    auto *untouched = control<LineField>("Text2_0");
    typed->setWholeText("edited");
    typed->setLineSelection(5, 1); // backwards: the cursor at 1
    longer->setLineSelection(2, 4);
    shorter->setLineSelection(7, 7);
    untouched->setLineSelection(0, 3);

    QList<QByteArray> other = lines;
    other[2] = "value 0.1 from the counter";
    other[19] = "x";
    files.files["C:\\A.INI"] = file(other);
    dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
    QTest::mouseClick(control<QPushButton>("Save"), Qt::LeftButton);
    ASSERT_TRUE(dialogs.allAnswersUsed());

    QList<QByteArray> written = other;
    written[1] = "edited";
    EXPECT_EQ(files.files["C:\\A.INI"], file(written));
    EXPECT_EQ(longer->wholeText(), "value 0.1 from the counter");
    EXPECT_EQ(shorter->wholeText(), "x");
    struct Expected {
        LineField *field;
        int cursor, start, end;
    };
    const Expected expected[] = {
        {typed, 1, 1, 5}, {longer, 4, 2, 4}, {shorter, 1, 1, 1}, {untouched, 3, 0, 3}};
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.field->objectName().toStdString());
        EXPECT_EQ(e.field->lineCursor(), e.cursor);
        EXPECT_EQ(e.field->lineSelectionStart(), e.start);
        EXPECT_EQ(e.field->lineSelectionEnd(), e.end);
    }
}

TEST_F(WindowCommands, TicksTurnTheWheelsAndUpdateTheTrayIconOnEach)
{
    control<QTimer>("Timer1")->stop();
    everyWheelChangeInAFrameOfItsOwn();
    QLabel *units = control<QLabel>("Picture2");
    QLabel *tens = control<QLabel>("Picture3");
    QLabel *hundreds = control<QLabel>("Picture4");
    // The digit a wheel shows, -1 for the wheel's own zero.
    auto shows = [](QLabel *wheel) -> int {
        const QImage shown = wheel->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int digit = 0; digit < 10; ++digit)
            if (shown == frameDigitPicture(digit, 32))
                return digit;
        return shown == wheelZeroPicture(32) ? -1 : -2;
    };

    // After n ticks: hundreds, tens and units digit shown (-1: the wheel's
    // own zero), and the frame the tray icon was given.
    struct Step { int ticks, hundreds, tens, units, iconFrame; };
    const Step steps[] = {
        {1, -1, -1, 0, 1},   {2, -1, -1, 0, 2},   {3, -1, -1, 1, 3},  {19, -1, -1, 9, 19},
        {20, -1, 1, 9, 0},   {21, -1, 1, 0, 1},   {199, -1, 9, 9, 19}, {200, 1, 0, 9, 0},
        {201, 1, 0, 0, 1},   {1999, 9, 9, 9, 19}, {2000, 0, 0, 9, 0}, {2001, 0, 0, 0, 1},
    };
    int done = 0;
    for (const Step &s : steps) {
        for (; done < s.ticks; ++done)
            window->timerTick();
        SCOPED_TRACE(s.ticks);
        EXPECT_EQ(shows(hundreds), s.hundreds);
        EXPECT_EQ(shows(tens), s.tens);
        EXPECT_EQ(shows(units), s.units);
        ASSERT_EQ(tray.calls.size(), size_t(s.ticks));
        EXPECT_EQ(tray.calls.back().icon.frame, s.iconFrame);
        EXPECT_EQ(tray.calls.back().icon.tip, "Ziv Uzivovo");
    }
    EXPECT_EQ(tray.of(RecordingTray::Update).size(), tray.calls.size());
}

// Ctrl+O and Ctrl+S press LOAD and SAVE, from wherever the keyboard is in
// the window: the same boxes come, in the same order, and leave the window
// the same as after a click, and the captions stay as they are.
TEST_F(WindowCommands, CtrlOAndCtrlSPressLoadAndSave)
{
    struct Case {
        Qt::Key key;
        const char *button;
        const char *caption;
    };
    const Case cases[] = {{Qt::Key_O, "OpenFile", "LOAD"}, {Qt::Key_S, "Save", "SAVE"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        // Once by a click, then by the key, in a window of its own each.
        std::vector<ShownBox> byClick;
        Sections afterClick;
        for (bool byKey : {false, true}) {
            window = makeWindow();
            window->show();
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            // A file named, not created: the defaults show.
            dialogs.answerInput(QStringLiteral("c:\\keys.ini"));
            dialogs.answerMessage(MessageAnswer::Cancel); // "Create File?"
            QTest::mouseClick(control<QPushButton>("OpenFile"), Qt::LeftButton);
            ASSERT_TRUE(dialogs.allAnswersUsed());
            dialogs.shown.clear();

            dialogs.answerInput(QStringLiteral("c:\\other.ini")); // LOAD's prompt
            dialogs.answerMessage(MessageAnswer::Cancel);         // "Create File?"
            auto *button = control<QPushButton>(c.button);
            int clicks = 0;
            QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
            if (byKey) {
                LineField *field = control<LineField>("Text3_2");
                field->setFocus();
                QTest::keyClick(field, c.key, Qt::ControlModifier);
                EXPECT_TRUE(QTest::qWaitFor([&] { return clicks > 0; }));
                ASSERT_EQ(clicks, 1);
            } else {
                QTest::mouseClick(button, Qt::LeftButton);
                ASSERT_EQ(clicks, 1);
            }
            ASSERT_FALSE(dialogs.shown.empty());
            EXPECT_EQ(button->text(), c.caption);
            if (!byKey) {
                byClick = dialogs.shown;
                afterClick = window->sections();
            } else {
                ASSERT_EQ(dialogs.shown.size(), byClick.size());
                for (size_t i = 0; i < byClick.size(); ++i) {
                    EXPECT_EQ(dialogs.shown[i].kind, byClick[i].kind);
                    EXPECT_EQ(dialogs.shown[i].text, byClick[i].text);
                }
                EXPECT_EQ(window->sections(), afterClick);
            }
            // SAVE asks no name: its prompt answer is left over.
            dialogs.inputs.clear();
            dialogs.messages.clear();
            dialogs.shown.clear();
        }
    }
}

// From the tray the window comes back as it was before it was minimised, on
// top and active.
TEST_F(WindowCommands, BringToFrontUndoesMinimisingOnly)
{
    for (bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "restored");
        window = makeWindow();
        window->setWindowState(maximised ? Qt::WindowMaximized : Qt::WindowNoState);
        window->show();
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        ASSERT_TRUE(window->isMinimized());

        window->bringToFront();
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->isMaximized(), maximised);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
}

TEST_F(WindowCommands, EveryWayOfClosingTakesTheTrayIconDownOnce)
{
    using Close = void (*)(std::unique_ptr<Counter> &);
    const std::pair<const char *, Close> ways[] = {
        {"EXIT", [](std::unique_ptr<Counter> &w) {
             QTest::mouseClick(w->findChild<QPushButton *>("Quit"), Qt::LeftButton);
         }},
        {"close()", [](std::unique_ptr<Counter> &w) { w->close(); }},
        {"destroyed without a close", [](std::unique_ptr<Counter> &w) { w.reset(); }},
    };
    for (const auto &[name, close] : ways) {
        SCOPED_TRACE(name);
        window = makeWindow();
        tray.calls.clear();
        window->show();
        window->setSections(defaultSections(fixedNow())); // edits are not asked about

        close(window);
        // Taken down by the closing itself, and not again when the window goes.
        EXPECT_EQ(tray.of(RecordingTray::Remove).size(), 1u);
        if (window) {
            EXPECT_FALSE(window->isVisible());
            window.reset();
        }
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(tray.of(RecordingTray::Remove).size(), 1u);
    }
}

// A scripted operator whose message boxes also come up as a real modal box
// for a moment, as the operator's would; the window behind is active again
// once it goes, as a window manager makes it.
struct ModalDialogs : ScriptedDialogs {
    MessageAnswer messageBox(const QString &text, const QString &title,
                             MessageStyle style) override
    {
        QWidget *behind = QApplication::activeWindow();
        QMessageBox box;
        QTimer::singleShot(50, &box, &QDialog::accept);
        box.exec();
        if (behind) {
            behind->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(behind));
        }
        return ScriptedDialogs::messageBox(text, title, style);
    }
};

// The window with its file calls on a file thread, over a file system whose
// closes hang at a gate until the test opens it (at the end at the latest),
// and A.INI made and loaded: a SAVE of it waits as on a quiet share. What
// the test does meanwhile runs from inside that wait, once the close hangs
// at the gate and the window holds input itself: no timer races the wait,
// however slowly the machine runs. The wait gives nothing up on its own.
struct QuietShareWindow {
    // For the first quarter second of a wait Qt holds clicks and keys back;
    // from then on the window holds them (Counter::serveWhileWaiting).
    static constexpr std::chrono::milliseconds kWindowHoldsInputFrom{250};

    QuietShareWindow() : files(quiet, waiting())
    {
        window = std::make_unique<Counter>(dialogs, files, tray, &WindowFixture::fixedNow);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field = window->findChild<QLineEdit *>("Text1_0");
        dialogs.answerInput(QStringLiteral("A.INI"));
        dialogs.answerMessage(MessageAnswer::Ok); // LOAD: create it, the defaults show
        QTest::mouseClick(button("OpenFile"), Qt::LeftButton);
        shown = field->text();
    }
    ~QuietShareWindow()
    {
        window.reset();
        quiet->gate.open();
        // A worker whose wait was given up (EXIT) still holds the file it
        // closes, a file of the file systems below: they go only once the
        // worker let go of it.
        while (FileWorker::leftBehind() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    QPushButton *button(const char *name) const { return window->findChild<QPushButton *>(name); }

    WorkerWaiting waiting()
    {
        WorkerWaiting waiting;
        waiting.stallLimit = std::chrono::hours(24);
        waiting.between = [this](std::chrono::milliseconds waited) {
            if (window->isClosing()) {
                ++waitsAfterClosing;
                return false;
            }
            const bool goOn = window->serveWhileWaiting(waited);
            if (!goOn || !duringTheWait || waited < kWindowHoldsInputFrom || !quiet->gate.arrived(1))
                return goOn;
            if (duringTheWait())
                duringTheWait = nullptr;
            return window->serveWhileWaiting(waited);
        };
        return waiting;
    }

    std::shared_ptr<MemoryFileSystem> memory = std::make_shared<MemoryFileSystem>();
    std::shared_ptr<GatedFileSystem> quiet =
        std::make_shared<GatedFileSystem>(memory, std::set<Call>{Call::Close});
    ModalDialogs dialogs;
    RecordingTray tray{&dialogs};
    ThreadedFileSystem files;
    std::unique_ptr<Counter> window;
    QLineEdit *field = nullptr;
    QString shown; // the first field after LOAD
    // Run from the wait of the close at the gate, once the window holds
    // input, until it returns true; then emptied.
    std::function<bool()> duringTheWait;
    int waitsAfterClosing = 0; // the waits served once the window was closing
};

// While SAVE waits for a file system gone quiet the window serves its events
// but takes no click or key but EXIT's: no other command starts and no field
// changes, and EXIT ends the wait at once, with no box. What was held goes
// with the window.
TEST(WaitingWindow, WhileACallHangsOnlyExitIsTaken)
{
    QuietShareWindow w;
    w.dialogs.answerMessage(MessageAnswer::Ok); // SAVE: create it; its close hangs
    bool closedAtOnce = false;
    w.duringTheWait = [&] {
        QTest::mouseClick(w.button("OpenFile"), Qt::LeftButton);
        QTest::mouseClick(w.button("Default"), Qt::LeftButton);
        w.field->setFocus();
        QTest::keyClicks(w.field, "typed");
        QTest::keyClick(w.field, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(w.field, Qt::Key_S, Qt::ControlModifier);
        QTest::mouseClick(w.button("Quit"), Qt::LeftButton);
        closedAtOnce = w.window->isClosing();
        return true;
    };
    QTest::mouseClick(w.button("Save"), Qt::LeftButton);
    EXPECT_FALSE(w.duringTheWait) << "SAVE never waited on the close";
    EXPECT_TRUE(closedAtOnce);
    EXPECT_EQ(w.waitsAfterClosing, 0) << "the wait went on after EXIT";
    QCoreApplication::processEvents();
    EXPECT_EQ(w.dialogs.shown.size(), 3u); // the prompt and two create questions
    EXPECT_TRUE(w.dialogs.allAnswersUsed());
    EXPECT_EQ(w.field->text().toStdString(), w.shown.toStdString());
}

// Keys typed and clicks made while SAVE waits long for a file come after
// SAVE, in order, as in any busy program; a box SAVE shows meanwhile takes
// the input as boxes do, and what was held for the window before it is
// dropped.
TEST(WaitingWindow, ClicksAndKeysOfALongWaitComeAfterIt)
{
    struct Case {
        const char *name;
        bool boxComes; // the close that hung then fails: "unavailable"
    };
    const Case cases[] = {{"the call ends", false}, {"it fails with a box", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuietShareWindow w;
        w.dialogs.answerMessage(MessageAnswer::Ok); // SAVE: create it; its close hangs
        if (c.boxComes) {
            w.memory->closeError = FileError::DeviceUnavailable;
            w.dialogs.answerMessage(MessageAnswer::Cancel);
        }
        w.dialogs.answerInput(std::nullopt); // for the LOAD clicked meanwhile
        w.duringTheWait = [&] {
            // The click waits, but takes the keyboard to the field at once,
            // as Qt gives focus before anything sees the click.
            QTest::mouseClick(w.field, Qt::LeftButton);
            QWidget *keyboard = QApplication::focusWidget();
            EXPECT_EQ(keyboard, w.field);
            QTest::keyClick(keyboard, Qt::Key_End);
            QTest::keyClicks(keyboard, "typed");
            QTest::mouseClick(w.button("OpenFile"), Qt::LeftButton);
            EXPECT_EQ(w.field->text().toStdString(), w.shown.toStdString()) << "while SAVE waits";
            w.quiet->gate.open();
            return true;
        };
        QTest::mouseClick(w.button("Save"), Qt::LeftButton);
        EXPECT_FALSE(w.duringTheWait) << "SAVE never waited on the close";
        EXPECT_EQ(w.dialogs.shown.size(), c.boxComes ? 4u : 3u); // prompt, creates, [68]
        QCoreApplication::processEvents();

        const QString typed = c.boxComes ? w.shown : w.shown + "typed";
        EXPECT_EQ(w.field->text().toStdString(), typed.toStdString());
        EXPECT_EQ(w.dialogs.shown.size(), 4u) << "the LOAD prompt after SAVE, or the box";
        EXPECT_EQ(w.dialogs.shown.back().kind,
                  c.boxComes ? ShownBox::Message : ShownBox::Input);
        EXPECT_EQ(w.dialogs.inputs.size(), c.boxComes ? 1u : 0u) << "LOAD's answer";
        EXPECT_TRUE(w.dialogs.messages.empty());
    }
}

// A screen reader's press, or a click made by code, is no input, so nothing
// holds it while SAVE waits: it comes while SAVE runs, and since no command
// starts inside another it starts none, neither then nor after. SAVE goes
// on and writes what the window showed.
TEST(WaitingWindow, APressThatIsNoInputStartsNoCommandWhileAnotherWaits)
{
    using Press = void (*)(QPushButton *);
    const std::pair<const char *, Press> ways[] = {
        {"a screen reader's press",
         [](QPushButton *b) {
             QAccessibleInterface *button = QAccessible::queryAccessibleInterface(b);
             ASSERT_TRUE(button && button->actionInterface());
             button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
        {"click() from code", [](QPushButton *b) { b->click(); }},
    };
    for (const auto &[way, press] : ways) {
        for (const char *name : {"OpenFile", "Save", "Default"}) {
            SCOPED_TRACE(std::string(way) + ", " + name);
            QuietShareWindow w;
            Sections edited = w.window->sections();
            edited[Server].values[0] = "edited"; // DEFAULT would put its line back
            w.window->setSections(edited);
            w.dialogs.answerMessage(MessageAnswer::Ok); // SAVE: create it; its close hangs
            QPushButton *pressed = w.button(name);
            bool clicked = false;
            QObject::connect(pressed, &QPushButton::clicked, [&] { clicked = true; });
            bool pressedYet = false;
            w.duringTheWait = [&] {
                if (!std::exchange(pressedYet, true))
                    press(pressed);
                if (!clicked) // a press clicks a moment later: the wait goes on
                    return false;
                w.quiet->gate.open();
                return true;
            };
            QTest::mouseClick(w.button("Save"), Qt::LeftButton);
            EXPECT_FALSE(w.duringTheWait) << "SAVE never waited on the close";
            QCoreApplication::processEvents();

            EXPECT_EQ(w.dialogs.shown.size(), 3u); // the prompt and two create questions
            EXPECT_TRUE(w.dialogs.allAnswersUsed());
            EXPECT_EQ(w.window->sections(), edited);
            EXPECT_TRUE(w.memory->files.value("A.INI").startsWith("[Server]\r\nedited\r\n"));
        }
    }
}

// A scripted operator that also notes how the window looked when the LOAD
// prompt came up.
struct WatchingDialogs : ScriptedDialogs {
    const Counter *window = nullptr;
    bool visibleAtPrompt = false;
    bool maximisedAtPrompt = false;
    bool emptyAtPrompt = false;
    std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                    const QString &defaultText) override
    {
        visibleAtPrompt = window->isVisible();
        maximisedAtPrompt = window->windowState().testFlag(Qt::WindowMaximized);
        emptyAtPrompt = window->sections() == Sections{} && borderTitle(*window).isEmpty();
        return ScriptedDialogs::inputBox(prompt, title, defaultText);
    }
};

struct StartUp : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(launchDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(launchDir.path());
        // Drive C: is made in a data home of the test's own.
        previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        window = std::make_unique<Counter>(dialogs, files, tray, &WindowFixture::fixedNow);
        dialogs.window = window.get();
    }
    void TearDown() override
    {
        window.reset();
        QDir::setCurrent(previousDir);
        if (previousDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", previousDataHome);
    }

    QTemporaryDir launchDir;
    QTemporaryDir dataHome;
    QString previousDir;
    QByteArray previousDataHome;
    WatchingDialogs dialogs;
    HostFileSystem files;
    RecordingTray tray{&dialogs};
    std::unique_ptr<Counter> window;
};

TEST_F(StartUp, CancelledPromptLeavesTheWindowEmptyAndStillAddsTheIcon)
{
    // The icon shows the units frame of its moment.
    window->findChild<QTimer *>("Timer1")->stop();
    for (int i = 0; i < 3; ++i)
        window->timerTick();
    tray.calls.clear();

    dialogs.answerInput(std::nullopt);
    window->startUp();

    EXPECT_TRUE(dialogs.visibleAtPrompt);
    EXPECT_TRUE(dialogs.maximisedAtPrompt);
    EXPECT_TRUE(dialogs.emptyAtPrompt);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Enter the name of a file to create or open.");
    EXPECT_EQ(dialogs.shown[0].defaultText, "c:\\windows\\counter.ini");

    EXPECT_EQ(window->sections(), Sections{});
    EXPECT_EQ(borderTitle(*window), QString());
    EXPECT_EQ(window->normalGeometry(), QRect(110, 112, 446, 276));

    ASSERT_EQ(tray.calls.size(), 1u);
    const RecordingTray::Sent &shown = tray.calls[0];
    EXPECT_EQ(shown.call, RecordingTray::Show);
    EXPECT_EQ(shown.boxesShownBefore, 1u);
    EXPECT_EQ(shown.icon.frame, 3);
    EXPECT_EQ(shown.icon.tip, QString());

    // No file was named: SAVE writes nothing and asks nothing.
    QTest::mouseClick(window->findChild<QPushButton *>("Save"), Qt::LeftButton);
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

// With the host's own files and the program's folders prepared: a relative
// name typed at the start-up prompt is taken from the program's folder, not
// from where the program was launched, and a later SAVE writes there.
TEST_F(StartUp, RelativeNamesAreTakenFromTheProgramsFolder)
{
    const QString name = QStringLiteral("HVSTART%1.INI").arg(QCoreApplication::applicationPid());
    const QString inProgramDir = QCoreApplication::applicationDirPath() + u'/' + name;
    QFile::remove(inProgramDir);

    prepareFolders();
    EXPECT_EQ(QDir::currentPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    dialogs.answerInput(name);
    dialogs.answerMessage(MessageAnswer::Cancel); // LOAD: do not create it; defaults instead
    window->startUp();
    EXPECT_EQ(borderTitle(*window), name);
    EXPECT_EQ(window->sections(), defaultSections(WindowFixture::fixedNow()));

    dialogs.answerMessage(MessageAnswer::Ok); // SAVE: create it
    QTest::mouseClick(window->findChild<QPushButton *>("Save"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_TRUE(QFile::exists(inProgramDir));
    EXPECT_FALSE(QFile::exists(launchDir.filePath(name)));
    QFile::remove(inProgramDir);
}

// The first start on a fresh home: drive C: with its WINDOWS folder is made,
// so the default name can be created where the prompt offers it.
TEST_F(StartUp, OnAFreshHomeTheDefaultNameIsSavedInDriveC)
{
    prepareFolders();
    dialogs.answerInput(QStringLiteral("c:\\windows\\counter.ini"));
    dialogs.answerMessage(MessageAnswer::Ok); // LOAD: create it (nothing to read yet)
    window->startUp();
    EXPECT_EQ(borderTitle(*window), "C:\\WINDOWS\\COUNTER.INI");
    EXPECT_EQ(window->sections(), defaultSections(WindowFixture::fixedNow()));

    dialogs.answerMessage(MessageAnswer::Ok); // SAVE: create it
    QTest::mouseClick(window->findChild<QPushButton *>("Save"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.allAnswersUsed());
    ASSERT_EQ(dialogs.shown.size(), 3u); // the prompt and two create questions
    QFile saved(dataHome.filePath("hitvane/drive_c/WINDOWS/COUNTER.INI"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().count("\r\n"), 23);
}

} // namespace
} // namespace hitvane::test
