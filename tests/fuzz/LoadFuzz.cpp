// Fuzz target for LOAD's reading and SAVE's writing of the text.
//
// 1. The input, taken as a file of any bytes, is read through the host file
//    layer and the file table exactly as LOAD reads it, and assigned to the
//    four sections; what must hold for any file is checked.
// 2. The same file goes through LOAD and SAVE, the commands themselves (an
//    in-memory file system handing it out in small pieces, an operator who
//    answers OK): SAVE must give it back apart from line ends and empty lines
//    at its end exactly when LOAD showed no report, and ask nothing but to
//    replace it.
// 3. A file already in the 23-line layout is made from the input (its bytes
//    as the text of the lines, in one of four encodings) and goes through
//    LOAD and SAVE the same way: no report, and the bytes come back unchanged.

#include "config/Commands.h"
#include "config/LineReading.h"
#include "config/LoadReport.h"
#include "config/Sections.h"
#include "config/TextEncoding.h"
#include "fileaccess/host/HostFileSystem.h"
#include "support/CommandFixture.h"
#include "support/MemoryFileSystem.h"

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
    check(text.cut.count == 0 || input.size() > kMaxLineLength, "only a line over the limit is cut");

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
// taken off the front of each value line; the separators are empty. Any
// bytes at all, with or without a UTF-8 mark, or UTF-16 text with a mark.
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
    // UTF-16 text has no surrogate without its partner (a file with one is
    // not read as UTF-16).
    if (wide) {
        for (QString &piece : pieces) {
            QString whole;
            for (qsizetype i = 0; i < piece.size(); ++i) {
                if (piece[i].isHighSurrogate() && i + 1 < piece.size() && piece[i + 1].isLowSurrogate())
                    whole.append(piece[i++]);
                else if (piece[i].isSurrogate())
                    continue;
                whole.append(piece[i]);
            }
            piece = whole;
        }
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

// The lines of a file, split as LOAD splits them (CR LF, CR or LF; UTF-16
// code units in UTF-16), with the empty lines at its end left out: what
// "the same file apart from line ends" compares.
QList<QByteArray> linesOf(QByteArrayView bytes, Codec codec)
{
    const qsizetype width = codec == Codec::Utf16LE || codec == Codec::Utf16BE ? 2 : 1;
    const int low = codec == Codec::Utf16BE ? 1 : 0;
    auto unitIs = [&](qsizetype i, char c) {
        return width == 1 ? bytes[i] == c : bytes[i + low] == c && bytes[i + 1 - low] == 0;
    };
    QList<QByteArray> lines;
    QByteArray line;
    bool open = false; // a line has begun that no line end closed yet
    const qsizetype end = bytes.size() - bytes.size() % width;
    for (qsizetype i = 0; i < end; i += width) {
        if (unitIs(i, '\r') || unitIs(i, '\n')) {
            if (unitIs(i, '\r') && i + width < end && unitIs(i + width, '\n'))
                i += width;
            lines.append(line);
            line.clear();
            open = false;
        } else {
            line.append(bytes.data() + i, width);
            open = true;
        }
    }
    if (open)
        lines.append(line);
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// One operator's LOAD and SAVE of a file in memory, through the commands.
struct RoundTrip {
    bool reported = false; // LOAD showed its report
    QByteArray saved;      // what SAVE wrote
    FileEncoding encoding; // what LOAD found
};

RoundTrip loadAndSave(const QByteArray &file, qsizetype readChunk)
{
    const QString name = QStringLiteral("C:\\HITS.INI");
    test::CommandFixture<test::MemoryFileSystem> e;
    e.fs.files[name] = file;
    e.fs.readChunk = readChunk;
    e.dialogs.answerInput(name);
    e.dialogs.answerMessage(MessageAnswer::Ok); // the report, should there be one
    runLoad(e.ctx);
    RoundTrip out;
    for (const auto &box : e.dialogs.shown) {
        if (box.kind == test::ShownBox::Message) {
            check(box.title == "Lines Not Loaded" || box.title == "Lines Moved",
                  "LOAD shows its report only");
            out.reported = true;
        }
    }
    check(e.view.border == name && e.state.CurrentFileName == name, "the file is the current one");
    out.encoding = e.state.encoding;

    // SAVE of the untouched window: the file is unchanged and every line is
    // untouched, so the only question is the replace question.
    for (int again = 0; again < 2; ++again) {
        e.dialogs.shown.clear();
        e.dialogs.messages.clear();
        e.dialogs.answerMessage(MessageAnswer::Ok); // "Replace File?"
        runSave(e.ctx);
        check(e.dialogs.shown.size() == 1 && e.dialogs.shown[0].title == "Replace File?",
              "SAVE of an untouched window asks nothing but to replace");
        if (again)
            check(e.fs.files[name] == out.saved, "a second SAVE writes the same bytes");
        out.saved = e.fs.files[name];
    }
    check(e.files.lowestFree() == 1 && e.fs.openFiles == 0, "no file stays open");
    return out;
}

// The mark SAVE wrote back stands where it stood; the rest are the lines.
QByteArrayView afterMark(QByteArrayView bytes, const FileEncoding &encoding)
{
    const QByteArray mark = markBytes(encoding);
    check(bytes.startsWith(mark), "the mark stands first");
    return bytes.sliced(mark.size());
}

// SAVE(LOAD(f)) is f apart from line ends and empty lines at the end, or
// LOAD said what would not come back; and it says so only then.
void anyRoundTrip(const QByteArray &input)
{
    const qsizetype chunk = input.size() < 4096 ? 1 + input.size() % 5 : 4096 - input.size() % 3;
    const RoundTrip r = loadAndSave(input, chunk);
    const bool same = linesOf(afterMark(input, r.encoding), r.encoding.codec)
        == linesOf(afterMark(r.saved, r.encoding), r.encoding.codec);
    if (same == r.reported) {
        std::fprintf(stderr, "file  %s\nsaved %s\nreported %d\n", input.toHex(' ').constData(),
                     r.saved.toHex(' ').constData(), int(r.reported));
        check(false, "LOAD reports exactly when SAVE would not give the file back");
    }
}

// SAVE(LOAD(f)) = f for a file already in the layout, and no report.
void layoutRoundTrip(const QByteArray &input)
{
    const QByteArray file = layoutFile(input);
    const RoundTrip r = loadAndSave(file, 1 << 16);
    check(!r.reported, "a file in the layout loads without a report");
    if (r.saved != file) {
        std::fprintf(stderr, "file  %s\nsaved %s\n", file.toHex(' ').constData(),
                     r.saved.toHex(' ').constData());
        check(false, "SAVE(LOAD(f)) = f for a file in the layout");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    anyFile(input);
    anyRoundTrip(input);
    layoutRoundTrip(input);
    return 0;
}
