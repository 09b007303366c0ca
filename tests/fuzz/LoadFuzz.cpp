// Fuzz target for LOAD's reading: the input is written to a file, read back
// through the host file layer and the file table exactly as LOAD reads it, and
// assigned to the four sections. Checks what must hold for any file.

#include "config/LineReading.h"
#include "config/Sections.h"
#include "fileaccess/HostFileSystem.h"

#include <QByteArray>
#include <QStringEncoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace hitvane;

namespace {

QString scratchFile()
{
    static QString name = [] {
        QByteArray dir = qgetenv("TMPDIR");
        if (dir.isEmpty())
            dir = "/tmp";
        dir += "/hitvane-fuzz-XXXXXX";
        if (!::mkdtemp(dir.data()))
            std::abort();
        return QString::fromLocal8Bit(dir) + QStringLiteral("/INPUT.INI");
    }();
    return name;
}

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool writeFile(const QString &name, const QByteArray &bytes)
{
    FILE *f = std::fopen(name.toLocal8Bit().constData(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) == size_t(bytes.size());
    return std::fclose(f) == 0 && ok;
}

// Reads the file as LOAD does; false when it could not be opened.
bool readBack(HostFileSystem &fs, FileTable &files, const QString &name, LineTable &table,
              FileError &error)
{
    std::unique_ptr<OpenFile> file;
    if (fs.open(name, ModeRead, file) != FileError::None)
        return false;
    const qint16 number = files.lowestFree();
    files.attach(number, std::move(file));
    error = readLineTable(files, number, table);
    files.close(number);
    return true;
}

qsizetype encodedSize(const QString &s)
{
    QStringEncoder e(QStringConverter::System, QStringConverter::Flag::Stateless);
    return QByteArray(e.encode(s)).size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = scratchFile();
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!writeFile(name, input))
        std::abort();

    HostFileSystem fs;
    FileTable files;
    LineTable table;
    FileError error = FileError::None;
    check(readBack(fs, files, name, table, error), "the file opens");
    check(error == FileError::None, "a regular file reads without failure");
    check(files.lowestFree() == 1, "nothing stays open");

    qsizetype taken = 0;
    for (const QString &line : table) {
        check(!line.contains(QChar(0)), "no NUL reaches a line");
        check(!line.contains(u'\r') && !line.contains(u'\n'), "no line end inside a line");
        taken += line.size();
    }
    check(taken <= qsizetype(size), "no more characters than bytes in the file");
    check(taken <= kLoadByteBudget, "within the byte budget");

    const Sections sections = assignSections(table);
    for (const ConfigSection &s : sections) {
        check(s.header.isEmpty() || s.header.startsWith(u'['), "headers begin with [");
        for (const QString &v : s.values) {
            check(!v.startsWith(u'['), "no value line is a header");
            check(s.header.startsWith(u'[') || v.isEmpty(), "values only under a header");
        }
    }

    // What SAVE would write of these sections loads back unchanged when every
    // section has its header and the whole stays within the budget.
    bool allHeaders = true;
    qsizetype saved = 0;
    for (const QString &line : fileLines(sections)) {
        saved += encodedSize(line) + 2;
    }
    for (const ConfigSection &s : sections)
        allHeaders = allHeaders && !s.header.isEmpty();
    if (allHeaders && saved < kLoadByteBudget) {
        QByteArray bytes;
        QStringEncoder e(QStringConverter::System, QStringConverter::Flag::Stateless);
        for (const QString &line : fileLines(sections))
            bytes += QByteArray(e.encode(line)) + "\r\n";
        if (!writeFile(name, bytes))
            std::abort();
        LineTable again;
        check(readBack(fs, files, name, again, error) && error == FileError::None, "the saved file reads");
        check(assignSections(again) == sections, "saved sections load back unchanged");
    }
    return 0;
}
