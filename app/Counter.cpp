#include "app/Counter.h"

#include "app/Layout.h"
#include "display/QtTrayBackend.h"
#include "fileaccess/HostFileSystem.h"
#include "fileaccess/QtDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <limits>
#include <xcb/xcb.h>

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

// A label is as big as its caption needs. The table's size is what the
// caption takes in the intended face; a substitute face may need more, and
// then the label grows about its centre line so that the caption is not cut.
void fitCaption(QLabel *label)
{
    const QSize need = label->sizeHint();
    QRect r = label->geometry();
    if (need.width() > r.width()) {
        const int grow = need.width() - r.width();
        r.adjust(-grow / 2, 0, grow - grow / 2, 0);
    }
    if (need.height() > r.height())
        r.setHeight(need.height());
    label->setGeometry(r);
}

QLabel *makePictureBox(QWidget *parent, const QPixmap &picture)
{
    auto *box = new QLabel(parent);
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    box->setLineWidth(1);
    box->setAlignment(Qt::AlignCenter);
    box->setAutoFillBackground(true);
    box->setPixmap(picture);
    return box;
}

} // namespace

Counter::Counter(CounterDeps deps, QWidget *parent)
    : QWidget(parent), m_images(FrameImages::create()), m_clock(std::move(deps.clock))
{
    if (!deps.dialogs)
        m_ownDialogs = std::make_unique<QtDialogs>(this);
    if (!deps.fileSystem)
        m_ownFileSystem = std::make_unique<HostFileSystem>();
    if (!deps.tray)
        m_ownTray = std::make_unique<QtTrayBackend>(m_images);
    m_dialogs = deps.dialogs ? deps.dialogs : m_ownDialogs.get();
    m_fileSystem = deps.fileSystem ? deps.fileSystem : m_ownFileSystem.get();
    m_tray = deps.tray ? deps.tray : m_ownTray.get();

    setObjectName(toQString(layout::kWindowName));
    setWindowTitle(toQString(layout::kWindowTitle));
    setWindowIcon(m_images.windowIcon);
    // The client area the window has when restored; start-up maximises it.
    setGeometry(layout::px(layout::kRestoredLeft), layout::px(layout::kRestoredTop),
                layout::px(layout::kRestoredWidth), layout::px(layout::kRestoredHeight));

    buildControls();

    // The tray records carry 32 bits of the window's handle.
    m_hwnd = std::uint32_t(winId());

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setTimerType(Qt::PreciseTimer);
    m_timer1->setInterval(1);
    connect(m_timer1, &QTimer::timeout, this, &Counter::timerTick);
    m_timer1->start();
}

Counter::~Counter()
{
    // A window torn down without a close event (the application quit by
    // other means) still takes its tray icon down.
    if (!m_trayDeleteSent)
        sendTrayDelete();
}

void Counter::buildControls()
{
    QHash<QString, QWidget *> byName;
    byName.insert(objectName(), this);

    for (const layout::Control &c : layout::controls()) {
        const QString name = toQString(c.name);
        QWidget *container = byName.value(toQString(c.container));
        Q_ASSERT(container);
        QWidget *w = nullptr;
        switch (c.kind) {
        case layout::Kind::Label: {
            auto *label = new QLabel(toQString(c.caption), container);
            label->setAlignment(Qt::AlignCenter);
            w = label;
            break;
        }
        case layout::Kind::Frame:
            w = new QGroupBox(container);
            break;
        case layout::Kind::EntryField: {
            auto *field = new QLineEdit(container);
            // Lines of any length: no limit of the field's own.
            field->setMaxLength(std::numeric_limits<int>::max());
            w = field;
            break;
        }
        case layout::Kind::PictureBox:
            w = makePictureBox(container, m_images.wheelZeroPixmap);
            break;
        case layout::Kind::HiddenPicture: {
            const int index = name.section(u'_', 1).toInt();
            w = makePictureBox(container, m_images.framePixmaps[index]);
            w->setVisible(false);
            m_frames[index] = static_cast<QLabel *>(w);
            break;
        }
        case layout::Kind::Button:
            w = new CommandButton(toQString(c.caption), container);
            break;
        }
        w->setObjectName(name);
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
        if (c.kind == layout::Kind::Label)
            fitCaption(static_cast<QLabel *>(w));
        byName.insert(name, w);
    }

    // Stack the window's children: raise from back to front.
    const auto order = layout::frontToBack();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        byName.value(toQString(*it))->raise();

    const auto focus = layout::focusOrder();
    for (size_t i = 1; i < focus.size(); ++i)
        setTabOrder(byName.value(toQString(focus[i - 1])), byName.value(toQString(focus[i])));

    auto named = [&](const char *name) { return byName.value(QString::fromLatin1(name)); };
    m_title = static_cast<QLabel *>(named("Title"));
    m_border = static_cast<QGroupBox *>(named("Border"));
    const char *frames[4] = {"Server", "Secure", "Client", "ClientPage"};
    for (int s = 0; s < 4; ++s) {
        m_sectionFrames[s] = static_cast<QGroupBox *>(named(frames[s]));
        for (int i = 0; i < 4; ++i)
            m_fields[s][i] = static_cast<QLineEdit *>(
                byName.value(QStringLiteral("Text%1_%2").arg(s + 1).arg(i)));
    }
    m_units = static_cast<QLabel *>(named("Picture2"));
    m_tens = static_cast<QLabel *>(named("Picture3"));
    m_hundreds = static_cast<QLabel *>(named("Picture4"));
    m_openFile = static_cast<QPushButton *>(named("OpenFile"));
    m_save = static_cast<QPushButton *>(named("Save"));
    m_default = static_cast<QPushButton *>(named("Default"));
    m_quit = static_cast<QPushButton *>(named("Quit"));

    connect(m_openFile, &QPushButton::clicked, this, &Counter::runLoad);
    connect(m_save, &QPushButton::clicked, this, &Counter::runSave);
    connect(m_default, &QPushButton::clicked, this, &Counter::runDefault);
    connect(m_quit, &QPushButton::clicked, this, &QWidget::close);

    // The first control in the focus order takes the focus when the window
    // first becomes active.
    byName.value(toQString(focus.front()))->setFocus();
}

void Counter::startUp()
{
    // Start-up runs strictly in this order. First, work in the program's own
    // folder, so relative file names are taken from there.
    enterProgramFolder();
    // Show the window maximised, not modal.
    showMaximized();
    // Hand the map request to the X server now, not when the LOAD prompt's
    // event loop first runs, so that the window manager puts the window up
    // while the prompt is being built.
    // (Qt's offscreen platform answers as an X11 application without an XCB
    // connection of its own.)
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (xcb_connection_t *connection = x11->connection())
            xcb_flush(connection);
    // LOAD, exactly as a click on it; returns once the operator answered.
    runLoad();
    // Then put up the tray icon with the units wheel's frame of this moment.
    m_tray->shellNotifyIcon(makeAddRequest(m_hwnd, m_odometer.UnitsFrame));
}

void Counter::enterProgramFolder()
{
    // When the folder is unknown or cannot be entered, the program carries on
    // in the folder it was launched from: the default file name is absolute,
    // and LOAD and the tray icon still have to run.
    const QString folder = QCoreApplication::applicationDirPath();
    if (!folder.isEmpty())
        QDir::setCurrent(folder);
}

CommandContext Counter::context()
{
    return CommandContext{*this, m_state, *m_dialogs, *m_fileSystem, m_files, m_clock};
}

void Counter::runLoad()
{
    CommandContext ctx = context();
    RunLoad(ctx);
}

void Counter::runSave()
{
    CommandContext ctx = context();
    RunSave(ctx);
}

void Counter::runDefault()
{
    CommandContext ctx = context();
    RunDefault(ctx);
}

Sections Counter::sections() const
{
    Sections result;
    for (int s = 0; s < 4; ++s) {
        result[s].header = unescapeMnemonic(m_sectionFrames[s]->title());
        for (int i = 0; i < 4; ++i)
            result[s].values[i] = m_fields[s][i]->text();
    }
    return result;
}

void Counter::setSections(const Sections &sections)
{
    for (int s = 0; s < 4; ++s) {
        m_sectionFrames[s]->setTitle(escapeMnemonic(sections[s].header));
        for (int i = 0; i < 4; ++i) {
            // Show a long line from its start, not scrolled to its end.
            m_fields[s][i]->setText(sections[s].values[i]);
            m_fields[s][i]->setCursorPosition(0);
        }
    }
}

QString Counter::borderCaption() const
{
    return unescapeMnemonic(m_border->title());
}

void Counter::setBorderCaption(const QString &caption)
{
    m_border->setTitle(escapeMnemonic(caption));
}

void Counter::timerTick()
{
    const TickResult r = tick(m_odometer);
    if (r.units >= 0)
        showFrame(m_units, r.units);
    if (r.tens >= 0)
        showFrame(m_tens, r.tens);
    if (r.hundreds >= 0)
        showFrame(m_hundreds, r.hundreds);
    m_tray->shellNotifyIcon(makeModifyRequest(m_hwnd, m_odometer.UnitsFrame));
}

void Counter::showFrame(QLabel *wheel, int frame)
{
    // Frames 2k and 2k+1 are one picture: on every other tick the wheel keeps
    // what it shows and nothing is redrawn.
    const QPixmap &picture = m_images.framePixmaps[frame];
    if (wheel->pixmap().cacheKey() != picture.cacheKey())
        wheel->setPixmap(picture);
}

void Counter::closeEvent(QCloseEvent *event)
{
    // Whatever closed the window: no question, nothing saved, the tray icon
    // goes.
    sendTrayDelete();
    event->accept();
}

void Counter::sendTrayDelete()
{
    m_trayDeleteSent = true;
    m_tray->shellNotifyIcon(makeDeleteRequest(m_hwnd));
}

} // namespace hitvane
