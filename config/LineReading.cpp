#include "config/LineReading.h"

#include <algorithm>
#include <array>

namespace hitvane {

namespace {

constexpr qsizetype kReadBlock = 64 * 1024;

// The open file's bytes, read in blocks as they are needed. While keeping,
// nothing read is let go of, so the reading can start over from the
// beginning: a UTF-16 mark is only believed once the text after it was seen.
class ByteSource {
public:
    ByteSource(FileTable &files, qint16 number) : m_files(files), m_number(number) {}

    // Makes at least n bytes available; false when the file ends or a read
    // fails first.
    bool have(qsizetype n)
    {
        while (available() < n) {
            if (m_done)
                return false;
            QByteArray more;
            if (const FileError e = m_files.read(m_number, more, kReadBlock); e != FileError::None) {
                m_done = true;
                if (e != FileError::PastEnd)
                    m_error = e;
                return false;
            }
            if (m_pos > 0 && !m_keeping) {
                m_buffer.remove(0, m_pos);
                m_pos = 0;
            }
            if (m_buffer.isEmpty())
                m_buffer = std::move(more);
            else
                m_buffer.append(more);
        }
        return true;
    }
    const char *data() const { return m_buffer.constData() + m_pos; }
    qsizetype available() const { return m_buffer.size() - m_pos; }
    void skip(qsizetype n) { m_pos += n; }
    FileError error() const { return m_error; }
    // The whole file was read, without a failure.
    bool whole() const { return m_done && m_error == FileError::None; }

    // Keeps every byte from the start of the file (call before any skip).
    void keep() { m_keeping = true; }
    // Everything read so far, from the start of the file, while keeping.
    QByteArrayView kept() const { return m_buffer; }
    // Goes back to the start of the file and lets go of bytes once used again.
    void startOver()
    {
        m_keeping = false;
        m_pos = 0;
    }

private:
    FileTable &m_files;
    qint16 m_number;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_done = false;
    bool m_keeping = false;
    FileError m_error = FileError::None;
};

// Splits the bytes into lines at CR LF, LF or CR, taken as code units of one
// byte, or of two in UTF-16.
class LineSplitter {
public:
    enum Result { Line, NoMore, Failed, OutOfBudget };

    LineSplitter(ByteSource &source, Codec codec)
        : m_src(source), m_width(isUtf16(codec) ? 2 : 1), m_low(codec == Codec::Utf16BE ? 1 : 0)
    {
    }

    // The next line's bytes, without its line end. over: the line goes on
    // past kMaxLineBytes; line holds its first kMaxLineBytes bytes and the
    // rest stays unread. A line cut short by a failed read is no line.
    Result next(QByteArray &line, bool &over)
    {
        line.clear();
        over = false;
        if (!m_src.have(m_width))
            return ended();
        for (;;) {
            if (!m_src.have(m_width))
                return endOfFile();
            const qsizetype room = kMaxLineBytes - line.size();
            const qsizetype e = toLineEnd(room);
            line.append(m_src.data(), e);
            m_src.skip(e);
            if (m_src.available() >= m_width && e < room) {
                skipLineEnd();
                return Line;
            }
            if (line.size() == kMaxLineBytes) {
                // A line of exactly the limit keeps its line end.
                if (!m_src.have(m_width))
                    return endOfFile();
                if (isEnd(m_src.data()))
                    skipLineEnd();
                else
                    over = true;
                return Line;
            }
        }
    }

    // Passes over the next line, taking at most budget bytes (its line end
    // included) off the budget; withText tells whether it holds any. Stops
    // with OutOfBudget when the budget runs out and the file goes on.
    Result skip(qsizetype &budget, bool &withText)
    {
        withText = false;
        if (!m_src.have(m_width))
            return ended();
        for (;;) {
            if (!m_src.have(m_width))
                return endOfFile();
            if (budget < m_width)
                return OutOfBudget;
            const qsizetype e = toLineEnd(budget - budget % m_width);
            withText = withText || e > 0;
            m_src.skip(e);
            budget -= e;
            if (m_src.available() >= m_width && budget >= m_width) {
                budget -= skipLineEnd();
                return Line;
            }
        }
    }

    // Whether a line end was met: in UTF-16, whether the text has any CR or
    // LF code unit.
    bool metLineEnd() const { return m_metLineEnd; }

private:
    static bool isUtf16(Codec codec) { return codec == Codec::Utf16LE || codec == Codec::Utf16BE; }

    // Before a line: no more lines. Within one: the file's end closes it.
    Result ended() const { return m_src.error() == FileError::None ? NoMore : Failed; }
    Result endOfFile() const { return m_src.error() == FileError::None ? Line : Failed; }

    // The number of bytes at hand before the next line end, at most limit;
    // whole code units only.
    qsizetype toLineEnd(qsizetype limit) const
    {
        const qsizetype whole = m_src.available() - m_src.available() % m_width;
        const qsizetype n = std::min(whole, limit);
        const char *p = m_src.data();
        qsizetype e = 0;
        if (m_width == 1) {
            while (e < n && p[e] != '\r' && p[e] != '\n')
                ++e;
        } else {
            while (e < n && !isEnd(p + e))
                e += 2;
        }
        return e;
    }

    // The code unit at p is CR (c = '\r') or LF.
    bool is(const char *p, char c) const
    {
        if (m_width == 1)
            return *p == c;
        return p[m_low] == c && p[1 - m_low] == 0;
    }
    bool isEnd(const char *p) const { return is(p, '\r') || is(p, '\n'); }

    // Passes over the line end at hand; returns its length in bytes.
    qsizetype skipLineEnd()
    {
        m_metLineEnd = true;
        const bool cr = is(m_src.data(), '\r');
        m_src.skip(m_width);
        if (cr && m_src.have(m_width) && is(m_src.data(), '\n')) {
            m_src.skip(m_width);
            return 2 * m_width;
        }
        return m_width;
    }

    ByteSource &m_src;
    const qsizetype m_width;
    const int m_low; // which byte of a UTF-16 unit holds the low eight bits
    bool m_metLineEnd = false;
};

// Counts the lines after the layout's, noting those that hold text, as far
// as kLaterBytes reach.
void countLater(LineSplitter &splitter, LaterLines &later)
{
    qsizetype budget = kLaterBytes;
    for (int number = kFileLineCount + 1;; ++number) {
        bool withText = false;
        const LineSplitter::Result r = splitter.skip(budget, withText);
        if (r == LineSplitter::NoMore || r == LineSplitter::Failed)
            return;
        if (withText)
            later.withText.add(number);
        if (r == LineSplitter::OutOfBudget) {
            later.unread = true;
            return;
        }
    }
}

// Which of the layout's lines went on past kMaxLineBytes.
using OverLines = std::array<bool, kFileLineCount>;

// Reads the layout's lines and what follows them into out: each line's bytes
// go to decode(bytes, cut, index) as soon as the line is read, so LOAD holds
// one line's bytes at a time besides the texts. A line that goes on past
// kMaxLineBytes is passed over to its end, up to kLaterBytes more; one that
// goes on further ends the reading (endlessLine). Sets out's count, endless
// line and later lines, and returns the lines that went on past the limit.
template <typename Decode>
OverLines readLines(LineSplitter &splitter, LoadedText &out, Decode decode)
{
    OverLines overLines{};
    QByteArray bytes;
    bool over = false;
    while (out.count < kFileLineCount && splitter.next(bytes, over) == LineSplitter::Line) {
        decode(bytes, over, out.count);
        overLines[out.count] = over;
        ++out.count;
        if (over) {
            qsizetype budget = kLaterBytes;
            bool withText = false;
            if (splitter.skip(budget, withText) == LineSplitter::OutOfBudget) {
                out.endlessLine = out.count;
                return overLines;
            }
        }
    }
    if (out.count == kFileLineCount)
        countLater(splitter, out.later);
    return overLines;
}

// See LoadedText: whether the bytes after a UTF-16 mark read as UTF-16.
// whole: they are the rest of the file, not only its first part.
bool readsAsUtf16(QByteArrayView bytes, Codec codec, bool whole, bool metLineEnd)
{
    if (whole && bytes.size() % 2 != 0)
        return false;
    if (!metLineEnd && (bytes.contains('\r') || bytes.contains('\n')))
        return false;
    // The code units are looked at where they stand: the lines were decoded
    // already, and the whole file once more as text would cost its size again.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const bool le = codec == Codec::Utf16LE;
    const auto unit = [&](qsizetype i) {
        const unsigned a = p[2 * i], b = p[2 * i + 1];
        return QChar(char16_t(le ? a | b << 8 : a << 8 | b));
    };
    const qsizetype n = bytes.size() / 2; // an odd last byte is no unit
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = unit(i);
        if (c.isHighSurrogate() && i + 1 < n && unit(i + 1).isLowSurrogate())
            ++i;
        else if (c.isHighSurrogate() && i + 1 == n && !whole)
            break; // its partner is in the part not read
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// A line of a file read as bytes: valid UTF-8 is read as UTF-8, anything
// else as Windows-1252, which makes the file a code-page file.
void decodeLine(QByteArrayView bytes, bool cut, int at, LoadedText &out)
{
    const bool utf8 = isValidUtf8(bytes, cut);
    out.codecs[at] = utf8 ? Codec::Utf8 : Codec::Windows1252;
    if (!utf8)
        out.encoding.codec = Codec::Windows1252;
    out.lines[at] = decodeText(utf8 && cut ? withoutCutSequence(bytes) : bytes, out.codecs[at]);
}

// Cuts each line over the limit to kMaxLineLength characters, never between
// the halves of a surrogate pair.
void cutOverLongLines(const OverLines &over, LoadedText &out)
{
    for (int i = 0; i < out.count; ++i) {
        QString &line = out.lines[i];
        if (line.size() <= kMaxLineLength && !over[i])
            continue;
        qsizetype keep = std::min<qsizetype>(line.size(), kMaxLineLength);
        if (keep < line.size() && keep > 0 && line.at(keep - 1).isHighSurrogate()
            && line.at(keep).isLowSurrogate())
            --keep; // never half a character
        line.truncate(keep);
        out.cut.add(i + 1);
    }
}

} // namespace

FileError readLoadedText(FileTable &files, qint16 number, LoadedText &out)
{
    out = LoadedText{};
    ByteSource source(files, number);
    source.have(3); // as much of a mark as the file holds
    const QByteArray start(source.data(), std::min<qsizetype>(source.available(), 3));

    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF")) {
        const Codec codec = start.at(0) == '\xFF' ? Codec::Utf16LE : Codec::Utf16BE;
        source.keep();
        source.skip(2);
        LineSplitter splitter(source, codec);
        const OverLines over = readLines(splitter, out, [&](QByteArrayView bytes, bool, int at) {
            out.lines[at] = decodeText(bytes, codec);
            out.codecs[at] = codec;
        });
        if (source.error() != FileError::None)
            return source.error();
        if (readsAsUtf16(source.kept().sliced(2), codec, source.whole(), splitter.metLineEnd())) {
            out.encoding = {codec, true};
            cutOverLongLines(over, out);
            return FileError::None;
        }
        out = LoadedText{};
        source.startOver(); // bytes after all, the mark's among them
    }

    if (start.startsWith(kUtf8Mark)) {
        out.encoding.mark = true;
        source.skip(kUtf8Mark.size());
    }
    LineSplitter splitter(source, Codec::Windows1252);
    const OverLines over = readLines(splitter, out, [&](QByteArrayView bytes, bool cut, int at) {
        decodeLine(bytes, cut, at, out);
    });
    if (source.error() != FileError::None)
        return source.error();
    cutOverLongLines(over, out);
    return FileError::None;
}

} // namespace hitvane
