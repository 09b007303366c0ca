// A SAVE that rewrites a file in place, against baselines of the same run.
//
//   hitvane_rewrite_bench [rounds]    (default 51)
//
// Prints:
//   - the SAVE of a 23-line file with a second name (written in place: its
//     journal, the marks of its steps, each synced), median, against the
//     SAVE of the same bytes over a file with one name (replaced through a
//     temporary file), in the same folder, the two in turns. The marks are
//     two more syncs of the journal: on this project's machines the ratio
//     was about 1.5 without them and 2 to 2.8 with them;
//   - the growth of the process's peak resident memory (VmHWM, reset before
//     each through /proc/self/clear_refs) over an in-place SAVE of 1 MiB and
//     of 16 MiB (the largest rewritten in place), against the file's size:
//     the old bytes, and the journal that holds the old and the new ones
//     (the new bytes handed in are shared, not copied), about 3;
//   - the same over a SAVE over a 1 GiB file that must be written in place
//     (a hole after its first line): refused before anything is read, so its
//     growth against the file's size is near nothing.

#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/RewriteJournal.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace hitvane;
using Steady = std::chrono::steady_clock;

namespace {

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

bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

QByteArray lines(char fill, int count, int width)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(width, fill) + "\r\n";
    return out;
}

void put(const QString &path, const QByteArray &bytes, qint64 size = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()
        || (size >= 0 && !f.resize(size)))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// One SAVE of bytes over path; its time in microseconds, and its result.
double save(const QString &path, const QByteArray &bytes, FileError &result)
{
    HostFileSystem fs;
    const auto start = Steady::now();
    std::unique_ptr<OpenFile> file;
    result = fs.open(path, ModeWrite, file);
    if (result == FileError::None)
        result = file->write(bytes);
    if (result == FileError::None)
        result = file->close();
    return std::chrono::duration<double, std::micro>(Steady::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The growth of the peak resident memory over a SAVE of fresh over a file of
// oldSize bytes with a second name; -1 when it cannot be measured.
double peakGrowth(const QTemporaryDir &dir, const QByteArray &head, qint64 oldSize, const QByteArray &fresh,
                  FileError &result)
{
    const QString path = dir.filePath("big.ini"), link = dir.filePath("big.link");
    QFile::remove(link);
    put(path, head, oldSize);
    ::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData());
    const qint64 before = statusBytes("VmRSS:");
    const bool reset = resetPeakMemory();
    save(path, fresh, result);
    const qint64 peak = statusBytes("VmHWM:");
    QFile::remove(link);
    QFile::remove(path);
    return reset && before > 0 && peak > 0 ? double(peak - before) : -1.0;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QByteArray old = lines('o', 23, 40), fresh = lines('n', 23, 40);

    const QString inPlace = dir.filePath("a.ini"), replaced = dir.filePath("b.ini");
    put(inPlace, old);
    ::link(QFile::encodeName(inPlace).constData(), QFile::encodeName(dir.filePath("a.link")).constData());
    put(replaced, old);
    std::vector<double> tIn, tRe;
    FileError err = FileError::None;
    for (int i = 0; i < rounds; ++i) { // in turns, so that both meet the same disk
        tIn.push_back(save(inPlace, i % 2 ? old : fresh, err));
        if (err != FileError::None)
            std::fprintf(stderr, "in place: error %d\n", int(err));
        tRe.push_back(save(replaced, i % 2 ? old : fresh, err));
        if (err != FileError::None)
            std::fprintf(stderr, "replaced: error %d\n", int(err));
    }
    const double in = median(tIn), re = median(tRe);
    std::printf("SAVE in place, 23 lines, median          %10.1f us   ratio %.2f to a replacement (%.1f us)\n",
                in, re > 0 ? in / re : 0.0, re);

    const qint64 mib = qint64(1) << 20;
    for (qint64 size : {mib, kLargestRewrite}) {
        const double g = peakGrowth(dir, lines('o', 1, 40), size, QByteArray(size, 'n'), err);
        if (g < 0)
            std::printf("peak memory growth: VmHWM cannot be reset here\n");
        else
            std::printf("SAVE in place of %5.1f MiB: peak memory growth %7.1f MiB   ratio %.2f to the file (error %d)\n",
                        double(size) / mib, g / mib, g / double(size), int(err));
    }
    const qint64 gib = qint64(1) << 30;
    const double g = peakGrowth(dir, lines('o', 1, 40), gib, fresh, err);
    if (g >= 0)
        std::printf("SAVE over 1 GiB in place (refused):   peak memory growth %7.1f MiB   ratio %.5f to the file (error %d)\n",
                    g / mib, g / double(gib), int(err));
    return 0;
}
