#include "config/LineMerge.h"

namespace hitvane {

namespace {

QByteArray bytesOf(const KeptLine &line)
{
    return encodeText(line.text, line.codec);
}

bool isUtf16(Codec codec)
{
    return codec == Codec::Utf16LE || codec == Codec::Utf16BE;
}

} // namespace

MergedLines mergeLines(const KeptLines &base, const FileLines &window, const KeptLines &file,
                       MergeSide onConflict)
{
    MergedLines out;
    for (int at = 0; at < kFileLineCount; ++at) {
        const bool windowChanged = window[at] != base[at].text;
        const bool fileChanged = windowChanged && bytesOf(file[at]) != bytesOf(base[at]);
        QString line = file[at].text;
        if (windowChanged && !fileChanged) {
            line = window[at];
        } else if (windowChanged && window[at] != file[at].text) {
            out.conflicts.append(at);
            if (onConflict == MergeSide::Window)
                line = window[at];
        }
        if (line != window[at])
            out.fromFile.append(at);
        out.lines[at] = line;
    }
    return out;
}

FileEncoding encodingAsRead(const KeptLines &lines, const FileEncoding &encoding)
{
    if (isUtf16(encoding.codec))
        return encoding;
    FileEncoding read{Codec::Utf8, encoding.mark};
    for (const KeptLine &line : lines) {
        if (line.codec != Codec::Utf8 && !isValidUtf8(bytesOf(line))) {
            read.codec = Codec::Windows1252;
            break;
        }
    }
    return read;
}

bool canMergeLines(bool baseInLayout, const KeptLines &base, const FileEncoding &baseEncoding,
                   bool fileInLayout, const FileEncoding &fileEncoding)
{
    return baseInLayout && fileInLayout && encodingAsRead(base, baseEncoding) == fileEncoding;
}

} // namespace hitvane
