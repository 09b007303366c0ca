#include "app/Counter.h"

#include "app/Accessibility.h"
#include "app/DisplayCheck.h"
#include "app/HeldInput.h"
#include "app/Layout.h"
#include "app/XlibRequests.h"
#include "linefield/LineField.h"
#include "display/OdometerWheels.h"

#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <unordered_map>

namespace hitvane {

namespace {

// A command button that Enter activates as well as Space, but only while it
// has the focus: the window has no default button, so Enter typed in an
// entry field does nothing.
class CommandButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

QString toQString(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Frame captions come from files and file names, so an "&" in them is text,
// never the mark of an access key.
QString escapeMnemonic(const QString &raw)
{
    return QString(raw).replace(u'&', QStringLiteral("&&"));
}

QString unescapeMnemonic(const QString &shown)
{
    return QString(shown).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QFont fontOf(const layout::FontStyle &style)
{
    QFont font(QString::fromLatin1(style.face));
    font.setPointSizeF(style.pointSize);
    font.setWeight(QFont::Weight(style.weight));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// A caption is as big as its text needs. The table's size is what the text
// takes in the intended face; a substitute face may need more, and then the
// caption grows about its centre line so that the text is not cut.
void fitCaption(QWidget *caption)
{
    const QSize need = caption->sizeHint();
    QRect r = caption->geometry();
    if (need.width() > r.width()) {
        const int grow = need.width() - r.width();
        r.adjust(-grow / 2, 0, grow - grow / 2, 0);
    }
    if (need.height() > r.height())
        r.setHeight(need.height());
    caption->setGeometry(r);
}

QLabel *makeCaption(QWidget *parent, const QString &text)
{
    auto *caption = new QLabel(text, parent);
    caption->setAlignment(Qt::AlignCenter);
    return caption;
}

LineField *makeField(QWidget *parent)
{
    auto *field = new LineField(parent);
    // The same limit as LOAD's, so a field never cuts a line LOAD took.
    field->setMaxLength(kMaxLineLength);
    return field;
}

QLabel *makePictureBox(QWidget *parent, const QPixmap &picture = {})
{
    auto *box = new QLabel(parent);
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    box->setLineWidth(1);
    box->setAlignment(Qt::AlignCenter);
    box->setAutoFillBackground(true);
    // The ground is the colour of the border. At a fractional screen scale
    // such as 1.25 the one-pixel border and the picture leave the box's last
    // row and column of device pixels partly uncovered, and a light ground
    // would show there as a seam along the odometer; at whole scales the two
    // cover the box and no ground shows.
    box->setBackgroundRole(QPalette::WindowText);
    // Border and ground are black in every theme, as the light one draws
    // them: a dark theme's light text colour would put a white frame around
    // each black picture. Set on the box, the colour outlives a change of
    // the application's palette.
    QPalette palette = box->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, Qt::black);
    box->setPalette(palette);
    box->setPixmap(picture);
    return box;
}

QLabel *makeHiddenPicture(QWidget *parent, const QPixmap &picture)
{
    QLabel *box = makePictureBox(parent, picture);
    box->setVisible(false);
    return box;
}

} // namespace

// The controls just made, as the later steps of construction need them.
struct Counter::Controls {
    // Every control and the window by their names in the table: containers,
    // stacking and the Tab order name them.
    std::unordered_map<std::string_view, QWidget *> byName;
    QPushButton *load = nullptr;
    QPushButton *save = nullptr;
    QPushButton *defaults = nullptr;
    QPushButton *exit = nullptr;
    std::array<QLabel *, 3> wheels{}; // hundreds, tens, units

    QWidget *named(std::string_view name) const { return byName.at(name); }
};

Counter::Counter(Dialogs &dialogs, FileSystem &files, TrayBackend &tray, Clock clock,
                 Showing showing)
    : m_dialogs(dialogs),
      m_files(files),
      m_tray(tray),
      m_clock(std::move(clock)),
      m_images(FrameImages::create())
{
    installAccessibility();
    setUpWindow();
    if (showing == Showing::AtCreation)
        showMaximisedNow();
    const Controls controls = createControls();
    if (showing == Showing::AtCreation)
        showControls(controls);
    m_wheels = new OdometerWheels(controls.wheels, m_images, this);
    describeForScreenReaders();
    stackControls(controls);
    setFocusOrder(controls);
    connectCommands(controls);
    startTimer1();
    // The icon in every size is 120 kB of pixels that the window manager
    // takes in before it puts up a window that has them. A window already on
    // the screen gets them once the event loop first runs: by then the
    // start-up prompt, whose event loop that is, is on its way up too.
    if (showing == Showing::AtCreation)
        QTimer::singleShot(0, this, [this] { setWindowIcon(m_images.windowIcon); });
    else
        setWindowIcon(m_images.windowIcon);
}

Counter::~Counter()
{
    // A window torn down without a close (the application quit by other
    // means) still takes its tray icon down.
    if (!m_closing)
        m_tray.remove();
}

void Counter::setUpWindow()
{
    setObjectName(toQString(layout::kWindowName));
    setWindowTitle(toQString(layout::kWindowTitle));
    // The client area the window has when restored; start-up maximises it.
    setGeometry(layout::px(layout::kRestoredLeft), layout::px(layout::kRestoredTop),
                layout::px(layout::kRestoredWidth), layout::px(layout::kRestoredHeight));
}

void Counter::showMaximisedNow()
{
    // Maximised is the window manager's to carry out. With none running (a
    // kiosk, a bare X session, a remote display) nobody would, and the
    // window would stay at its restored size with the controls outside it:
    // it takes the screen's area itself.
    if (!windowManagerRunning(winId()))
        setGeometry(screen()->availableGeometry());
    showMaximized();
    // The window manager can put the window up while the controls are made.
    flushXRequests();
}

// Controls made inside a window that shows stay hidden until shown; those the
// table hides stay hidden, as they would have had the window shown later.
void Counter::showControls(const Controls &controls)
{
    for (const auto &[name, w] : controls.byName)
        if (w != this && w->parentWidget() == this && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
}

Counter::Controls Counter::createControls()
{
    Controls controls;
    controls.byName.emplace(layout::kWindowName, this);
    for (const layout::Control &c : layout::controls()) {
        QWidget *container = controls.named(c.container);
        QWidget *w = createControl(c, container, controls);
        w->setObjectName(toQString(c.name));
        w->setGeometry(layout::px(c.left), layout::px(c.top), layout::px(c.width),
                       layout::px(c.height));
        if (c.font.face) {
            w->setFont(fontOf(c.font));
        } else if (container != this) {
            // Keep the platform's font rather than the caption font of the
            // frame the control sits in.
            QFont font = QApplication::font(w);
            font.setResolveMask(QFont::AllPropertiesResolved);
            w->setFont(font);
        }
        if (c.kind() == layout::Kind::Label)
            fitCaption(w);
        controls.byName.emplace(c.name, w);
    }
    return controls;
}

// Makes the widget of one control and keeps it where the window works with it.
QWidget *Counter::createControl(const layout::Control &c, QWidget *container,
                                Controls &controls)
{
    using layout::Role;
    switch (c.role) {
    case Role::Title:
        return makeCaption(container, toQString(c.caption));
    case Role::Border:
        return m_border = new QGroupBox(container);
    case Role::SectionFrame:
        return m_sectionFrames[c.section] = new QGroupBox(container);
    case Role::Field:
        return m_fields[c.section][c.index] = makeField(container);
    case Role::HundredsWheel:
        return controls.wheels[0] = makePictureBox(container);
    case Role::TensWheel:
        return controls.wheels[1] = makePictureBox(container);
    case Role::UnitsWheel:
        return controls.wheels[2] = makePictureBox(container);
    case Role::FramePicture:
        return makeHiddenPicture(container, m_images.framePixmaps[c.index]);
    case Role::Load:
        return controls.load = new CommandButton(toQString(c.caption), container);
    case Role::Save:
        return controls.save = new CommandButton(toQString(c.caption), container);
    case Role::Default:
        return controls.defaults = new CommandButton(toQString(c.caption), container);
    case Role::Exit:
        return m_exit = controls.exit = new CommandButton(toQString(c.caption), container);
    }
    return nullptr;
}

void Counter::describeForScreenReaders()
{
    // Each section and each field says where it is, from the frame's name:
    // the frame's caption is whatever header the file had. Without a name of
    // its own a frame would be named by its caption, or by the caption of
    // the frame around it.
    for (int s = 0; s < 4; ++s) {
        m_sectionFrames[s]->setAccessibleName(m_sectionFrames[s]->objectName());
        for (int i = 0; i < 4; ++i)
            m_fields[s][i]->setAccessibleName(
                fieldAccessibleName(m_sectionFrames[s]->objectName(), i));
    }
    describeBorder();
    new OdometerElement(*m_wheels, this);
}

// The outer frame is named by the file being edited, as its caption shows;
// before any file was named, by that fact.
void Counter::describeBorder()
{
    const QString caption = unescapeMnemonic(m_border->title());
    m_border->setAccessibleName(caption.isEmpty() ? borderAccessibleNameWithoutFile() : caption);
}

void Counter::stackControls(const Controls &controls)
{
    // Raise the window's children from back to front.
    const auto order = layout::frontToBack();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        controls.named(*it)->raise();
}

void Counter::setFocusOrder(const Controls &controls)
{
    const auto focus = layout::focusOrder();
    for (size_t i = 1; i < focus.size(); ++i)
        setTabOrder(controls.named(focus[i - 1]), controls.named(focus[i]));
    // The first control in the focus order takes the focus when the window
    // first becomes active.
    controls.named(focus.front())->setFocus();
}

void Counter::connectCommands(const Controls &controls)
{
    // The keys desktop programs open and save with press the buttons
    // themselves, so a key does exactly what a click does: nothing while a
    // box is open, held while a command waits, no command inside another.
    // The captions stay as they are.
    controls.load->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    controls.save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(controls.load, &QPushButton::clicked, this, &Counter::runLoad);
    connect(controls.save, &QPushButton::clicked, this, &Counter::runSave);
    connect(controls.defaults, &QPushButton::clicked, this, &Counter::runDefault);
    connect(controls.exit, &QPushButton::clicked, this, &QWidget::close);
}

void Counter::startTimer1()
{
    auto *timer1 = new QTimer(this);
    timer1->setObjectName(QStringLiteral("Timer1"));
    timer1->setTimerType(Qt::PreciseTimer);
    timer1->setInterval(1);
    connect(timer1, &QTimer::timeout, this, &Counter::timerTick);
    timer1->start();
}

void Counter::startUp()
{
    // The window manager can put the window up while the prompt is built,
    // rather than once the prompt's event loop first runs.
    if (!isVisible())
        showMaximisedNow();
    runLoad();
    // Told to end while LOAD ran: the icon went with the window.
    if (m_closing)
        return;
    m_tray.show(TrayIcon::atStartUp(m_odometer.UnitsFrame));
}

CommandContext Counter::context()
{
    return CommandContext{*this, m_state, m_dialogs, m_files, m_fileTable, m_clock};
}

void Counter::runCommand(void (*command)(CommandContext &))
{
    if (m_commandRuns)
        return;
    m_commandRuns = true;
    CommandContext ctx = context();
    command(ctx);
    m_commandRuns = false;
    if (m_heldInput)
        QMetaObject::invokeMethod(this, &Counter::replayHeldInput, Qt::QueuedConnection);
}

void Counter::replayHeldInput()
{
    if (m_commandRuns || !m_heldInput)
        return;
    const std::unique_ptr<HeldInput> held = std::move(m_heldInput);
    held->replay([this] { return !m_closing; });
}

void Counter::runLoad()
{
    runCommand(&hitvane::runLoad);
}

void Counter::runSave()
{
    runCommand(&hitvane::runSave);
}

void Counter::runDefault()
{
    runCommand(&hitvane::runDefault);
}

bool Counter::serveWhileWaiting(std::chrono::milliseconds waited)
{
    // Qt holds a close of the window back with the clicks and keys.
    constexpr std::chrono::milliseconds inputHeldBackFor(250);
    if (waited < inputHeldBackFor) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        if (!m_heldInput)
            m_heldInput = std::make_unique<HeldInput>(m_exit);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return !m_closing;
}

Sections Counter::sections() const
{
    Sections result;
    for (int s = 0; s < 4; ++s) {
        result[s].header = unescapeMnemonic(m_sectionFrames[s]->title());
        for (int i = 0; i < 4; ++i)
            result[s].values[i] = m_fields[s][i]->wholeText();
    }
    return result;
}

void Counter::setSections(const Sections &sections)
{
    for (int s = 0; s < 4; ++s) {
        m_sectionFrames[s]->setTitle(escapeMnemonic(sections[s].header));
        // The header as the file has it, for a screen reader that asks.
        m_sectionFrames[s]->setAccessibleDescription(sections[s].header);
        for (int i = 0; i < 4; ++i)
            m_fields[s][i]->setWholeText(sections[s].values[i]);
    }
}

void Counter::takeInSections(const Sections &sections)
{
    for (int s = 0; s < 4; ++s) {
        if (unescapeMnemonic(m_sectionFrames[s]->title()) != sections[s].header) {
            m_sectionFrames[s]->setTitle(escapeMnemonic(sections[s].header));
            m_sectionFrames[s]->setAccessibleDescription(sections[s].header);
        }
        for (int i = 0; i < 4; ++i) {
            LineField *field = m_fields[s][i];
            if (field->wholeText() == sections[s].values[i])
                continue; // untouched: its cursor, selection and undo stay
            // The cursor and the other end of the selection, where they fit.
            const int cursor = field->lineCursor();
            const int anchor =
                cursor == field->lineSelectionStart() ? field->lineSelectionEnd()
                                                      : field->lineSelectionStart();
            field->setWholeText(sections[s].values[i]);
            const int length = int(field->wholeText().size());
            field->setLineSelection(std::min(anchor, length), std::min(cursor, length));
        }
    }
}

void Counter::setBorderCaption(const QString &caption)
{
    m_border->setTitle(escapeMnemonic(caption));
    describeBorder();
}

void Counter::timerTick()
{
    m_wheels->turn(tick(m_odometer));
    m_tray.update(TrayIcon::onTick(m_odometer.UnitsFrame));
}

void Counter::closeEvent(QCloseEvent *event)
{
    // Whatever closed the window: no question, nothing saved, the tray icon
    // goes.
    m_closing = true;
    m_tray.remove();
    event->accept();
}

void Counter::bringToFront()
{
    // Minimised or behind other windows: back in the state it had,
    // maximised or not, on top and with the keyboard.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void Counter::endProgram()
{
    close();
    // Leaves every event loop that runs, a modal box's included (the box
    // then answers as if cancelled), and keeps new ones from starting.
    QCoreApplication::exit(0);
}

} // namespace hitvane
