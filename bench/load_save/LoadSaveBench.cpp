// LOAD of a 1 GiB file (sparse, all NUL bytes, no line end) against LOAD of
// a 1 KiB counter file, measured in the same run and interleaved; prints the
// medians and their ratio, and the median of SAVE.
//
//   hitvane_load_save_bench [rounds]     (default 301)

#include "config/Commands.h"
#include "config/Defaults.h"
#include "fileaccess/HostFileSystem.h"
#include "support/CommandFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace hitvane;

namespace {

using Editor = test::CommandFixture<HostFileSystem>;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One LOAD of the named file, in microseconds.
double timeLoad(Editor &e, const QString &name)
{
    e.dialogs.shown.clear();
    e.dialogs.answerInput(name);
    const auto start = std::chrono::steady_clock::now();
    runLoad(e.ctx);
    const auto stop = std::chrono::steady_clock::now();
    if (!e.dialogs.allAnswersUsed() || e.dialogs.shown.size() != 1 || e.state.FileNumber != 1) {
        std::fprintf(stderr, "LOAD of %s did not run as expected\n", qPrintable(name));
        std::exit(1);
    }
    return std::chrono::duration<double, std::micro>(stop - start).count();
}

double timeSave(Editor &e)
{
    e.dialogs.shown.clear();
    e.dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
    const auto start = std::chrono::steady_clock::now();
    runSave(e.ctx);
    const auto stop = std::chrono::steady_clock::now();
    if (!e.dialogs.allAnswersUsed() || e.dialogs.shown.size() != 1) {
        std::fprintf(stderr, "SAVE did not run as expected\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::micro>(stop - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 301;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString small = dir.filePath("SMALL.INI");
    const QString big = dir.filePath("BIG.INI");
    const QString saved = dir.filePath("SAVED.INI");
    {
        // The default file, its first value line padded so that the file is
        // exactly 1 KiB.
        Sections s = defaultSections(QDateTime(QDate(1996, 7, 4), QTime(14, 5, 9)));
        QByteArray bytes;
        for (const QString &l : fileLines(s))
            bytes += l.toUtf8() + "\r\n";
        s[Server].values[0] += QString(1024 - bytes.size(), u'x');
        bytes.clear();
        for (const QString &l : fileLines(s))
            bytes += l.toUtf8() + "\r\n";
        QFile f(small);
        if (bytes.size() != 1024 || !f.open(QIODevice::WriteOnly) || f.write(bytes) != 1024)
            return 1;
        QFile g(big);
        if (!g.open(QIODevice::WriteOnly) || !g.resize(qint64(1) << 30))
            return 1;
        QFile h(saved);
        if (!h.open(QIODevice::WriteOnly))
            return 1;
    }

    Editor e;
    std::vector<double> loadSmall, loadBig, save;
    for (int i = 0; i < 20; ++i) { // warm up caches and the allocator
        timeLoad(e, small);
        timeLoad(e, big);
    }
    for (int i = 0; i < rounds; ++i) {
        // Alternate the order so that neither file always runs second.
        if (i % 2 == 0) {
            loadSmall.push_back(timeLoad(e, small));
            loadBig.push_back(timeLoad(e, big));
        } else {
            loadBig.push_back(timeLoad(e, big));
            loadSmall.push_back(timeLoad(e, small));
        }
    }
    e.state.CurrentFileName = saved;
    runDefault(e.ctx);
    for (int i = 0; i < std::min(rounds, 101); ++i)
        save.push_back(timeSave(e));

    const double s = median(loadSmall), b = median(loadBig);
    std::printf("rounds                      %d\n", rounds);
    std::printf("LOAD 1 KiB file, median     %.1f us\n", s);
    std::printf("LOAD 1 GiB sparse, median   %.1f us\n", b);
    std::printf("ratio 1 GiB / 1 KiB         %.2f (goal: at most 1.2)\n", b / s);
    std::printf("SAVE default file, median   %.1f us (%zu runs, includes flushing to disk)\n",
                median(save), save.size());
    return 0;
}
