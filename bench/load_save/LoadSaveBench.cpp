// LOAD and SAVE: time against a same-run baseline, and memory over many
// cycles in the real window.
//
//   hitvane_load_save_bench [rounds] [cycles]    (defaults 101 and 1000)
//   hitvane_load_save_bench --default-only [rounds]
//
// Prints:
//   - LOAD and SAVE of the default file (SAVE over the file LOAD read, the
//     replace question answered: the look at the file, the writing, the sync
//     and the rename);
//   - LOAD of a file of sixteen 1 MiB values against LOAD of the default
//     file, and what the long case spends on reading, on splitting and
//     decoding, and on putting the text into the real window's fields;
//   - LOAD of a 1 GiB file (a 1 KiB counter file followed by a sparse hole,
//     the report answered) against LOAD of the 1 KiB file alone, and LOAD of
//     a 1 GiB file that is one endless line of NUL bytes (cut at the limit,
//     the report answered);
//   - the long lines in the shown window, each as a ratio against a baseline
//     of the same run: LOAD of the sixteen 1 MiB values until the window has
//     painted them, against the same LOAD without a window; the growth of
//     the process's peak resident memory over that LOAD (VmHWM, reset before
//     it through /proc/self/clear_refs), against the file's size; a
//     character typed at the end of a field holding 1 Mi characters, until
//     the field has painted it, against the same in a field of one short
//     line; and LOAD (until painted) and SAVE of the default file through the
//     window. The window is the program's own, with scripted answers to its
//     boxes and the host's files;
//   - the heap in use (mallinfo2) after one LOAD and SAVE cycle and after
//     `cycles` more, in the real window with the real Qt dialogs answered by
//     a timer. Qt's X11 platform shows what grows there (run.sh runs it under
//     Xvfb when it can), and glibc's per-thread cache of freed blocks, which
//     mallinfo counts as in use, is best turned off for the figure
//     (GLIBC_TUNABLES=glibc.malloc.tcache_count=0, as run.sh does).
//
// --default-only prints just the default file's LOAD and SAVE through the
// window, "default LOAD <us> SAVE <us>", for run.sh to time an earlier
// build's benchmark in turns with this one. The source builds against the
// program as it was before the long lines were kept by the fields and before
// the file calls moved to a thread of their own, so that the earlier build
// can be measured the same way; the window's files are the program's own
// either way (on a worker where the tree has one), and the file layers from
// wherever the tree keeps them (TreeFiles.h).

#include "app/Program.h"
#include "config/Commands.h"
#include "config/Defaults.h"
#include "TreeFiles.h"
#include "support/CommandFixture.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QStyleHints>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <set>
#include <vector>

using namespace hitvane;

namespace {

using Editor = test::CommandFixture<HostFileSystem>;
using Steady = std::chrono::steady_clock;

double micros(Steady::time_point a, Steady::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

bool writeFile(const QString &name, const QByteArray &bytes, qint64 size = -1)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()
        && (size < 0 || f.resize(size));
}

QByteArray fileOf(const Sections &s)
{
    QByteArray bytes;
    for (const QString &l : fileLines(s))
        bytes += l.toUtf8() + "\r\n";
    return bytes;
}

// One LOAD of the named file, in microseconds; boxes beyond the prompt are
// answered OK.
double timeLoad(Editor &e, const QString &name, int boxes = 1)
{
    e.dialogs.shown.clear();
    e.view.shown = {}; // the last file's text is freed outside the time taken
    e.dialogs.answerInput(name);
    for (int i = 1; i < boxes; ++i)
        e.dialogs.answerMessage(MessageAnswer::Ok);
    const auto start = Steady::now();
    runLoad(e.ctx);
    const auto stop = Steady::now();
    if (!e.dialogs.allAnswersUsed() || int(e.dialogs.shown.size()) != boxes
        || e.state.FileNumber != 1)
        fail("LOAD did not run as expected");
    return micros(start, stop);
}

// One SAVE of the file the editor loaded, over itself, in microseconds.
double timeSave(Editor &e)
{
    e.dialogs.shown.clear();
    e.dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
    const auto start = Steady::now();
    runSave(e.ctx);
    const auto stop = Steady::now();
    if (!e.dialogs.allAnswersUsed() || e.dialogs.shown.size() != 1)
        fail("SAVE did not run as expected");
    return micros(start, stop);
}

// Medians of LOAD and SAVE of the file, in turns.
std::pair<double, double> loadAndSave(Editor &e, const QString &name, int rounds)
{
    std::vector<double> tl, ts;
    for (int i = 0; i < 5; ++i) {
        timeLoad(e, name);
        timeSave(e);
    }
    for (int i = 0; i < rounds; ++i) {
        tl.push_back(timeLoad(e, name));
        ts.push_back(timeSave(e));
    }
    return {median(tl), median(ts)};
}

// Medians of LOAD of a and b, interleaved so that neither always runs first.
std::pair<double, double> compareLoads(Editor &e, const QString &a, const QString &b, int rounds,
                                       int boxesB = 1)
{
    std::vector<double> ta, tb;
    for (int i = 0; i < 5; ++i) { // warm up caches and the allocator
        timeLoad(e, a);
        timeLoad(e, b, boxesB);
    }
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            ta.push_back(timeLoad(e, a));
            tb.push_back(timeLoad(e, b, boxesB));
        } else {
            tb.push_back(timeLoad(e, b, boxesB));
            ta.push_back(timeLoad(e, a));
        }
    }
    return {median(ta), median(tb)};
}

// The parts of LOAD of a long file: the reads alone, and the reads with the
// splitting and decoding.
std::pair<double, double> readingParts(const QString &name, int rounds)
{
    HostFileSystem fs;
    FileTable files;
    std::vector<double> raw, text;
    for (int i = 0; i < rounds; ++i) {
        std::unique_ptr<OpenFile> file;
        if (fs.open(name, ModeRead, file) != FileError::None)
            fail("cannot open the long file");
        files.attach(1, std::move(file));
        auto start = Steady::now();
        QByteArray bytes;
        qsizetype total = 0;
        while (files.read(1, bytes, 64 * 1024) == FileError::None)
            total += bytes.size();
        raw.push_back(micros(start, Steady::now()));
        files.close(1);
        if (total == 0)
            fail("nothing read");

        if (fs.open(name, ModeRead, file) != FileError::None)
            fail("cannot open the long file");
        files.attach(1, std::move(file));
        LoadedText loaded;
        start = Steady::now();
        readLoadedText(files, 1, loaded);
        text.push_back(micros(start, Steady::now()));
        files.close(1);
    }
    return {median(raw), median(text)};
}

// Answers every modal box of the real window as soon as it shows: the prompt
// with the given name, every message box with its default button.
class AutoOperator : public QObject {
public:
    explicit AutoOperator(QString name) : m_name(std::move(name))
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &AutoOperator::answer);
        m_timer.start();
    }
    int answered = 0;

private:
    void answer()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (auto *input = qobject_cast<QInputDialog *>(w)) {
            input->setTextValue(m_name);
            input->accept();
            ++answered;
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            if (QPushButton *b = box->defaultButton()) {
                b->click();
                ++answered;
            }
        }
    }

    QString m_name;
    QTimer m_timer;
};

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// A field of /proc/self/status, in bytes (the kernel gives kB).
qint64 statusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Sets the peak resident size (VmHWM) back to the present one.
bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

class QuietTray : public TrayBackend {
public:
    void show(const TrayIcon &) override {}
    void update(const TrayIcon &) override {}
    void remove() override {}
};

// Notes which widgets painted.
class PaintWatch : public QObject {
public:
    void watch(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted.insert(o);
        return false;
    }
    std::set<QObject *> painted;
};

// The program's window, shown, with scripted answers to its boxes and the
// host's files; its odometer stands still, so that only what is measured
// paints.
class ShownWindow {
public:
    ShownWindow()
    {
        m_window.findChild<QTimer *>(QStringLiteral("Timer1"))->stop();
        for (int s = 1; s <= 4; ++s)
            for (int i = 0; i < 4; ++i) {
                const QString name = QStringLiteral("Text%1_%2").arg(s).arg(i);
                QWidget *field = m_window.findChild<QWidget *>(name);
                m_fields.push_back(field);
                m_paints.watch(field);
            }
        // Large enough for every control, as start-up's maximised window.
        m_window.resize(700, 500);
        m_window.show();
        m_window.activateWindow();
        if (!waitFor([&] {
                const QWindow *handle = m_window.windowHandle();
                return handle && handle->isExposed();
            }))
            fail("the window did not show");
        QCoreApplication::processEvents();
    }

    QWidget *field(int n) const { return m_fields[n]; }
    Counter &window() { return m_window; }

    // LOAD of the named file until every field has painted; microseconds.
    double load(const QString &name)
    {
        m_dialogs.shown.clear();
        m_dialogs.answerInput(name);
        m_paints.painted.clear();
        const auto start = Steady::now();
        button("OpenFile")->click();
        paintedAll(m_fields);
        const auto stop = Steady::now();
        if (!m_dialogs.allAnswersUsed() || m_dialogs.shown.size() != 1)
            fail("LOAD did not run as expected");
        return micros(start, stop);
    }

    // SAVE over the file LOAD named; microseconds.
    double save()
    {
        m_dialogs.shown.clear();
        m_dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
        const auto start = Steady::now();
        button("Save")->click();
        const auto stop = Steady::now();
        if (!m_dialogs.allAnswersUsed() || m_dialogs.shown.size() != 1)
            fail("SAVE did not run as expected");
        return micros(start, stop);
    }

    // Sends a key to the field and runs the event loop until it painted;
    // microseconds.
    double key(QWidget *field, Qt::Key key, const QString &text = {})
    {
        m_paints.painted.clear();
        const auto start = Steady::now();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(field, &release);
        paintedAll({field});
        return micros(start, Steady::now());
    }

    void focus(QWidget *field)
    {
        field->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }

    // The event loop until nothing is left to paint.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

private:
    QPushButton *button(const char *name)
    {
        return m_window.findChild<QPushButton *>(QString::fromLatin1(name));
    }

    static bool waitFor(const std::function<bool()> &done)
    {
        const auto end = Steady::now() + std::chrono::seconds(120);
        while (!done()) {
            if (Steady::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    void paintedAll(const std::vector<QWidget *> &widgets)
    {
        if (!waitFor([&] {
                return std::all_of(widgets.begin(), widgets.end(),
                                   [&](QWidget *w) { return m_paints.painted.count(w) > 0; });
            }))
            fail("the fields did not paint");
    }

#ifdef HITVANE_FILES_ON_A_WORKER
    // The host's files as the program has them: each call on a worker while
    // the window waits beside it.
    WorkerWaiting waitingBesideTheWindow()
    {
        WorkerWaiting waiting;
        waiting.between = [this](std::chrono::milliseconds waited) { return m_window.serveWhileWaiting(waited); };
        return waiting;
    }

    test::ScriptedDialogs m_dialogs;
    ThreadedFileSystem m_files{std::make_shared<HostFileSystem>(), waitingBesideTheWindow()};
#else
    test::ScriptedDialogs m_dialogs;
    HostFileSystem m_files;
#endif
    QuietTray m_tray;
    Counter m_window{m_dialogs, m_files, m_tray};
    std::vector<QWidget *> m_fields;
    PaintWatch m_paints;
};

struct DefaultTimes {
    double load;
    double save;
};

// LOAD and SAVE of the default file through the shown window, in turns.
DefaultTimes defaultFileTimes(ShownWindow &w, const QString &defaults, int rounds)
{
    std::vector<double> loads, saves;
    for (int i = 0; i < 5; ++i) { // warm up caches and the allocator
        w.load(defaults);
        w.save();
    }
    for (int i = 0; i < rounds; ++i) {
        loads.push_back(w.load(defaults));
        saves.push_back(w.save());
    }
    return {median(loads), median(saves)};
}

struct LongLineFigures {
    double windowLoad;   // microseconds, until painted
    double plainLoad;    // microseconds, without a window
    double windowGrowth; // bytes of peak resident memory, -1 when unknown
    double plainGrowth;
    double typedLong;    // microseconds, until painted
    double typedShort;
    int typedRounds;
};

// Runs `load` from a heap given back to the system, as a LOAD finds it in a
// fresh program (the heap's pages are then new to the process, which costs
// more than memory freed a moment before); returns its time and the growth
// of the peak resident memory over it.
std::pair<double, double> measureFresh(const std::function<double()> &load)
{
    malloc_trim(0);
    const qint64 before = statusBytes("VmRSS:");
    const bool reset = resetPeakMemory();
    const double t = load();
    const qint64 peak = statusBytes("VmHWM:");
    return {t, reset && before > 0 && peak > 0 ? double(peak - before) : -1.0};
}

// The long lines in the shown window against their baselines.
LongLineFigures longLineFigures(ShownWindow &w, Editor &e, const Sections &defaultContent,
                                const QString &defaults, const QString &longValues, int rounds)
{
    LongLineFigures f{};
    // LOAD into the window and without it, in turns; each starts from the
    // default lines, as a first LOAD does.
    std::vector<double> windowLoads, plainLoads, windowGrowths, plainGrowths;
    for (int i = 0; i < rounds + 1; ++i) {
        w.load(defaults);
        w.settle();
        e.view.shown = defaultContent;
        auto intoWindow = [&] { return measureFresh([&] { return w.load(longValues); }); };
        auto withoutWindow = [&] {
            return measureFresh([&] {
                e.dialogs.answerInput(longValues);
                const auto start = Steady::now();
                runLoad(e.ctx);
                return micros(start, Steady::now());
            });
        };
        const auto [windowTime, windowGrowth] = i % 2 ? intoWindow() : std::pair(0.0, 0.0);
        const auto [plainTime, plainGrowth] = withoutWindow();
        const auto [windowTime2, windowGrowth2] = i % 2 ? std::pair(0.0, 0.0) : intoWindow();
        if (i == 0)
            continue; // warming up
        windowLoads.push_back(windowTime + windowTime2);
        windowGrowths.push_back(windowGrowth + windowGrowth2);
        plainLoads.push_back(plainTime);
        plainGrowths.push_back(plainGrowth);
    }
    f.windowLoad = median(windowLoads);
    f.plainLoad = median(plainLoads);
    f.windowGrowth = median(windowGrowths);
    f.plainGrowth = median(plainGrowths);

    // A character typed at the end of a field of 1 Mi characters (less room
    // for the typing) and of a short one, in blocks by turns. The cursor
    // does not blink, so that only the typing paints.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    Sections typing = defaultContent;
    typing[Server].values[0] = QString(kMaxLineLength - 4096, u'v');
    w.window().setSections(typing);
    QWidget *longField = w.field(0);
    QWidget *shortField = w.field(1);
    std::vector<double> longTimes, shortTimes;
    const auto budget = Steady::now() + std::chrono::seconds(60);
    for (int block = 0; block < 10 && Steady::now() < budget; ++block) {
        for (QWidget *field : {longField, shortField}) {
            w.focus(field);
            w.key(field, Qt::Key_End);
            auto &times = field == longField ? longTimes : shortTimes;
            for (int i = 0; i < std::max(2, rounds / 4) && Steady::now() < budget; ++i)
                times.push_back(w.key(field, Qt::Key_X, QStringLiteral("x")));
        }
    }
    QGuiApplication::styleHints()->setCursorFlashTime(1000);
    f.typedLong = median(longTimes);
    f.typedShort = median(shortTimes);
    f.typedRounds = int(longTimes.size());
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool defaultOnly = argc > 1 && qstrcmp(argv[1], "--default-only") == 0;
    const int first = defaultOnly ? 2 : 1;
    const int rounds = argc > first ? std::max(1, std::atoi(argv[first])) : 101;
    const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString defaults = dir.filePath("DEFAULT.INI");
    const QString longValues = dir.filePath("LONG.INI");
    const QString small = dir.filePath("SMALL.INI");
    const QString grown = dir.filePath("GROWN.INI");
    const QString endless = dir.filePath("ENDLESS.INI");
    const QString saved = dir.filePath("SAVED.INI");

    const Sections defaultContent = defaultSections(QDateTime(QDate(1996, 7, 4), QTime(14, 5, 9)));
    Sections longContent = defaultContent;
    for (auto &s : longContent)
        for (auto &v : s.values)
            v = QString(kMaxLineLength, u'v');
    // The default file, its first value line padded to make exactly 1 KiB.
    Sections padded = defaultContent;
    padded[Server].values[0] += QString(1024 - fileOf(defaultContent).size(), u'x');
    const QByteArray kib = fileOf(padded);
    if (kib.size() != 1024 || !writeFile(defaults, fileOf(defaultContent))
        || !writeFile(longValues, fileOf(longContent)) || !writeFile(small, kib)
        || !writeFile(grown, kib, qint64(1) << 30) || !writeFile(endless, {}, qint64(1) << 30)
        || !writeFile(saved, kib))
        fail("cannot write the test files");

    if (defaultOnly) {
        ShownWindow w;
        const DefaultTimes t = defaultFileTimes(w, defaults, rounds);
        std::printf("default LOAD %.1f SAVE %.1f\n", t.load, t.save);
        return 0;
    }

    Editor e;
    const int longRounds = std::max(5, rounds / 10);
    const auto [tLoadDefault, tSaveDefault] = loadAndSave(e, defaults, rounds);
    const auto [tDefault, tLong] = compareLoads(e, defaults, longValues, longRounds);
    const auto [tRaw, tText] = readingParts(longValues, longRounds);
    const auto [tSmall, tGrown] = compareLoads(e, small, grown, rounds, 2);
    const auto [tSmall2, tEndless] = compareLoads(e, small, endless, longRounds, 2);

    // The fields: the long sections into the real window.
    Program program;
    Counter *window = &program.window();
    auto *timer1 = window->findChild<QTimer *>(QStringLiteral("Timer1"));
    timer1->stop();
    std::vector<double> tFields;
    for (int i = 0; i < longRounds; ++i) {
        window->setSections(defaultContent);
        const auto start = Steady::now();
        window->setSections(longContent);
        tFields.push_back(micros(start, Steady::now()));
    }
    if (window->sections() != longContent)
        fail("the window did not take the long lines");

    std::printf("LOAD default file (%lld B), median       %10.1f us\n",
                (long long)fileOf(defaultContent).size(), tLoadDefault);
    std::printf("SAVE default file, median                 %10.1f us   ratio %.1f to LOAD\n",
                tSaveDefault, tSaveDefault / tLoadDefault);
    std::printf("LOAD sixteen 1 MiB values, median         %10.1f us   ratio %.1f\n", tLong,
                tLong / tDefault);
    std::printf("  reading (raw reads of the 16 MiB)       %10.1f us\n", tRaw);
    std::printf("  splitting and decoding                  %10.1f us\n", tText - tRaw);
    std::printf("  the fields (16 MiB into the real window)%10.1f us\n", median(tFields));
    std::printf("LOAD 1 KiB file, median                   %10.1f us\n", tSmall);
    std::printf("LOAD 1 GiB (1 KiB, then a hole), median   %10.1f us   ratio %.1f (reads 1 MiB past line 23)\n",
                tGrown, tGrown / tSmall);
    std::printf("LOAD 1 GiB endless NUL line, median       %10.1f us   ratio %.1f to 1 KiB (%.1f us)\n",
                tEndless, tEndless / tSmall2, tSmall2);

    window->setSections(defaultContent);
    {
        ShownWindow w;
        const LongLineFigures f =
            longLineFigures(w, e, defaultContent, defaults, longValues, longRounds);
        const DefaultTimes d = defaultFileTimes(w, defaults, rounds);
        const double fileSize = double(fileOf(longContent).size());
        std::printf("Long lines in the shown window (platform %s):\n",
                    qPrintable(QGuiApplication::platformName()));
        std::printf("  LOAD sixteen 1 MiB values, painted, median %10.1f us; without the window "
                    "%.1f us   ratio %.2f (goal: at most 2)\n",
                    f.windowLoad, f.plainLoad, f.windowLoad / f.plainLoad);
        if (f.windowGrowth >= 0 && f.plainGrowth >= 0)
            std::printf("  peak memory growth of that LOAD (VmHWM), median %.1f MiB for a %.1f MiB "
                        "file   ratio %.2f (goal: at most 3); without the window %.1f MiB, "
                        "ratio %.2f\n",
                        f.windowGrowth / (1 << 20), fileSize / (1 << 20), f.windowGrowth / fileSize,
                        f.plainGrowth / (1 << 20), f.plainGrowth / fileSize);
        else
            std::printf("  peak memory growth: VmHWM cannot be reset here\n");
        std::printf("  a character typed at the end of a 1 MiB field, painted, median %.1f us; in a "
                    "short field %.1f us   ratio %.2f (goal: at most 5; %d keys each)\n",
                    f.typedLong, f.typedShort, f.typedLong / f.typedShort, f.typedRounds);
        std::printf("  LOAD default file, painted, median       %10.1f us\n", d.load);
        std::printf("  SAVE default file, median                %10.1f us\n", d.save);
    }

    // Memory: LOAD and SAVE in the real window with the real dialogs, the
    // odometer ticking as in the program. The first cycle fills Qt's caches
    // (fonts, icons, styles); from then on the heap must stay where it is.
    window->show();
    timer1->start();
    AutoOperator op(saved);
    QPushButton *load = window->findChild<QPushButton *>(QStringLiteral("OpenFile"));
    QPushButton *save = window->findChild<QPushButton *>(QStringLiteral("Save"));
    auto cycle = [&] {
        load->click();
        save->click();
    };
    load->click(); // names the file
    cycle();
    const size_t before = heapInUse();
    std::printf("platform %s; heap in use (mallinfo2 uordblks) after 1 LOAD+SAVE cycle %zu B\n",
                qPrintable(QGuiApplication::platformName()), before);
    size_t after = before;
    for (int i = 2; i <= cycles + 1; ++i) {
        cycle();
        if (i == 11 || i == 101 || i == cycles + 1) {
            after = heapInUse();
            std::printf("  after %4d more cycles %10zu B   ratio %.4f, %+.1f B per cycle\n", i - 1,
                        after, double(after) / double(before),
                        (double(after) - double(before)) / (i - 1));
        }
    }
    if (op.answered != 2 * (cycles + 1) + 1 || window->findChild<QGroupBox *>(QStringLiteral("Border"))->title() != saved.toUpper())
        fail("the cycles did not run as expected");
    return 0;
}
