// Fuzz target for LOAD's reading and SAVE's writing of the text.
//
// 1. The input, taken as a file of any bytes, is read through the host file
//    layer and the file table exactly as LOAD reads it, and assigned to the
//    four sections; what must hold for any file is checked.
// 2. A file already in the 23-line layout is made from the input (its bytes
//    as the text of the lines, in one of four encodings), loaded the same way
//    and written back as SAVE writes it: the bytes must come back unchanged.

#include "config/LineReading.h"
#include "config/Sections.h"
#include "config/TextEncoding.h"
#include "fileaccess/HostFileSystem.h"

#include <QByteArray>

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

// Reads the file as LOAD does.
LoadedText readBack(const QString &name)
{
    HostFileSystem fs;
    FileTable files;
    std::unique_ptr<OpenFile> file;
    check(fs.open(name, ModeRead, file) == FileError::None, "the file opens");
    files.attach(1, std::move(file));
    LoadedText text;
    check(readLoadedText(files, 1, text) == FileError::None, "a regular file reads without failure");
    check(files.close(1) == FileError::None, "the file closes");
    return text;
}

// Any bytes as a file: what LOAD makes of them.
void anyFile(const QByteArray &input)
{
    const QString name = scratchFile();
    check(writeFile(name, input), "the input is written");
    const LoadedText text = readBack(name);

    qsizetype taken = 0;
    for (const QString &line : text.lines) {
        check(!line.contains(u'\r') && !line.contains(u'\n'), "no line end inside a line");
        check(line.size() <= kMaxLineLength, "no line over the limit");
        taken += line.size();
    }
    check(taken <= input.size(), "no more characters than bytes in the file");
    check(text.cutLine == 0 || input.size() > kMaxLineLength, "only a line over the limit is cut");

    const Sections sections = assignSections(text.lines);
    for (const ConfigSection &s : sections) {
        check(s.header.isEmpty() || s.header.startsWith(u'['), "headers begin with [");
        for (const QString &v : s.values) {
            check(!v.startsWith(u'['), "no value line is a header");
            check(s.header.startsWith(u'[') || v.isEmpty(), "values only under a header");
        }
    }
}

// The input's bytes as the 23 lines of the layout: split at LF, CR and LF
// bytes (or UTF-16 units) taken out, "[" put before each header line and
// taken off the front of each value line; the separators are empty.
QByteArray layoutFile(const QByteArray &input)
{
    const int variant = input.isEmpty() ? 0 : static_cast<unsigned char>(input[0]) % 4;
    const QByteArray body = input.mid(1);
    const FileEncoding encoding = variant == 0   ? FileEncoding{Codec::Utf8, false}
                                  : variant == 1 ? FileEncoding{Codec::Utf8, true}
                                  : variant == 2 ? FileEncoding{Codec::Utf16LE, true}
                                                 : FileEncoding{Codec::Utf16BE, true};
    const bool wide = variant >= 2;

    // The pieces of text, as UTF-16 units for a UTF-16 file and as bytes
    // (one unit each) otherwise.
    QList<QString> pieces{QString()};
    const qsizetype step = wide ? 2 : 1;
    for (qsizetype i = 0; i + step <= body.size(); i += step) {
        const char16_t u = wide ? char16_t(static_cast<unsigned char>(body[i]) << 8
                                           | static_cast<unsigned char>(body[i + 1]))
                                : char16_t(static_cast<unsigned char>(body[i]));
        if (u == u'\n')
            pieces.append(QString());
        else if (u != u'\r')
            pieces.back().append(QChar(u));
    }

    QByteArray out = markBytes(encoding);
    const QByteArray end = wide ? lineEnd(encoding.codec) : QByteArray("\r\n");
    auto encode = [&](const QString &units) {
        if (wide)
            return encodeText(units, encoding.codec);
        QByteArray bytes;
        for (const QChar c : units)
            bytes.append(char(c.unicode()));
        return bytes;
    };
    int next = 0;
    for (int line = 0; line < kFileLineCount; ++line) {
        QString text;
        if (line % 6 != 5)
            text = next < pieces.size() ? pieces[next++] : QString();
        if (line % 6 == 0)
            text.prepend(u'[');
        else
            while (text.startsWith(u'['))
                text.remove(0, 1);
        out += encode(text) + end;
    }
    return out;
}

// SAVE(LOAD(f)) = f for a file already in the layout.
void layoutRoundTrip(const QByteArray &input)
{
    const QByteArray file = layoutFile(input);
    const QString name = scratchFile();
    check(writeFile(name, file), "the layout file is written");
    const LoadedText text = readBack(name);
    check(text.cutLine == 0, "no line of a short file is cut");

    const FileLines lines = fileLines(assignSections(text.lines));
    QByteArray saved;
    for (const QByteArray &bytes : fileBytes(lines, encodingForSave(text.encoding, lines)))
        saved += bytes;
    if (saved != file) {
        std::fprintf(stderr, "file  %s\nsaved %s\n", file.toHex(' ').constData(),
                     saved.toHex(' ').constData());
        check(false, "SAVE(LOAD(f)) = f for a file in the layout");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    anyFile(input);
    layoutRoundTrip(input);
    return 0;
}
