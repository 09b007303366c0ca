// LOAD and SAVE: time against a same-run baseline, and memory over many
// cycles in the real window.
//
//   hitvane_load_save_bench [rounds] [cycles]    (defaults 101 and 1000)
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
//   - the heap in use (mallinfo2) after one LOAD and SAVE cycle and after
//     `cycles` more, in the real window with the real Qt dialogs answered by
//     a timer. Qt's X11 platform shows what grows there (run.sh runs it under
//     Xvfb when it can), and glibc's per-thread cache of freed blocks, which
//     mallinfo counts as in use, is best turned off for the figure
//     (GLIBC_TUNABLES=glibc.malloc.tcache_count=0, as run.sh does).

#include "app/Program.h"
#include "config/Commands.h"
#include "config/Defaults.h"
#include "fileaccess/HostFileSystem.h"
#include "support/CommandFixture.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;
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
