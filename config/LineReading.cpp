#include "config/LineReading.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace hitvane {

namespace {

constexpr qsizetype kReadBlock = 64 * 1024;

// The open file's bytes, read in blocks as they are needed.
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
            if (m_pos > 0) {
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

private:
    FileTable &m_files;
    qint16 m_number;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_done = false;
    FileError m_error = FileError::None;
};

// Splits the bytes into lines at CR LF, LF or CR, taken as code units of the
// codec (one byte, or two in UTF-16).
class LineSplitter {
public:
    enum Result { Line, NoMore, Failed };

    LineSplitter(ByteSource &source, Codec codec)
        : m_src(source), m_width(codec == Codec::Utf16LE || codec == Codec::Utf16BE ? 2 : 1),
          m_low(codec == Codec::Utf16BE ? 1 : 0)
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
                return m_src.error() == FileError::None ? Line : Failed;
            const qsizetype room = kMaxLineBytes - line.size();
            const qsizetype whole = m_src.available() - m_src.available() % m_width;
            const qsizetype limit = std::min(whole, room);
            const char *p = m_src.data();
            qsizetype e = 0;
            while (e < limit && !isEnd(p + e))
                e += m_width;
            line.append(p, e);
            m_src.skip(e);
            if (e < limit) {
                skipLineEnd();
                return Line;
            }
            if (line.size() == kMaxLineBytes) {
                // A line of exactly the limit keeps its line end.
                if (!m_src.have(m_width))
                    return m_src.error() == FileError::None ? Line : Failed;
                if (isEnd(m_src.data()))
                    skipLineEnd();
                else
                    over = true;
                return Line;
            }
        }
    }

private:
    Result ended() const { return m_src.error() == FileError::None ? NoMore : Failed; }

    // The code unit at p is CR (c = '\r') or LF.
    bool is(const char *p, char c) const
    {
        if (m_width == 1)
            return *p == c;
        return p[m_low] == c && p[1 - m_low] == 0;
    }
    bool isEnd(const char *p) const { return is(p, '\r') || is(p, '\n'); }

    void skipLineEnd()
    {
        const bool cr = is(m_src.data(), '\r');
        m_src.skip(m_width);
        if (cr && m_src.have(m_width) && is(m_src.data(), '\n'))
            m_src.skip(m_width);
    }

    ByteSource &m_src;
    const qsizetype m_width;
    const int m_low; // which byte of a UTF-16 unit holds the low eight bits
};

// Valid UTF-8 as text. A byte-order mark is the file's business and was taken
// off before; at the start of a line it is an ordinary character and stays
// (QString::fromUtf8 would drop it).
QString decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless
                               | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// The decoded lines, in the codec the bytes call for.
void decodeLines(const std::array<QByteArray, kFileLineCount> &raw, int count, bool lastCut,
                 LoadedText &out)
{
    const Codec codec = out.encoding.codec;
    if (codec == Codec::Utf16LE || codec == Codec::Utf16BE) {
        for (int i = 0; i < count; ++i)
            out.lines[i] = decodeUtf16(raw[i], codec);
        return;
    }
    bool utf8 = true;
    for (int i = 0; i < count && utf8; ++i)
        utf8 = isValidUtf8(raw[i], lastCut && i == count - 1);
    if (!utf8)
        out.encoding.codec = Codec::Windows1252;
    for (int i = 0; i < count; ++i) {
        if (!utf8)
            out.lines[i] = decodeWindows1252(raw[i]);
        else if (lastCut && i == count - 1)
            out.lines[i] = decodeUtf8(withoutCutSequence(raw[i]));
        else
            out.lines[i] = decodeUtf8(raw[i]);
    }
}

// Cuts the first line over the limit and drops every line after it.
void cutOverLongLine(int count, bool lastCut, LoadedText &out)
{
    for (int i = 0; i < count; ++i) {
        QString &line = out.lines[i];
        if (line.size() <= kMaxLineLength && !(lastCut && i == count - 1))
            continue;
        qsizetype keep = std::min<qsizetype>(line.size(), kMaxLineLength);
        if (keep < line.size() && keep > 0 && line.at(keep - 1).isHighSurrogate()
            && line.at(keep).isLowSurrogate())
            --keep; // never half a character
        line.truncate(keep);
        out.cutLine = i + 1;
        for (int j = i + 1; j < count; ++j)
            out.lines[j].clear();
        return;
    }
}

} // namespace

FileError readLoadedText(FileTable &files, qint16 number, LoadedText &out)
{
    out = LoadedText{};
    ByteSource source(files, number);
    source.have(3); // as much of a mark as the file holds
    source.skip(detectMark(QByteArrayView(source.data(), source.available()), out.encoding));

    LineSplitter splitter(source, out.encoding.codec);
    std::array<QByteArray, kFileLineCount> raw;
    int count = 0;
    bool over = false;
    while (count < kFileLineCount && !over
           && splitter.next(raw[count], over) == LineSplitter::Line)
        ++count;

    decodeLines(raw, count, over, out);
    cutOverLongLine(count, over, out);
    return source.error();
}

} // namespace hitvane
