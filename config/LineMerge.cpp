/*
 * Merges the window's 23 lines with a file another program rewrote, each line judged against the
 * base both started from. mergeLines takes the window's side on every conflict, then calls
 * decideConflicts, so conflicts can be shown and decided later without merging again.
 */
#include "config/LineMerge.h"

#include <algorithm>
#include <iterator>

namespace hitvane {

namespace {

// A line's bytes are its text encoded back in its own codec, so equal bytes mean the same thing on
// disk whatever codec each side read.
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
        // The file's side only matters when the window changed; otherwise the file's line wins
        // whatever it holds.
        const bool bothChanged = windowChanged && bytesOf(file[at]) != bytesOf(base[at]);
        QString line = file[at].text;
        if (windowChanged && !bothChanged) {
            line = window[at];
        } else if (windowChanged && window[at] != file[at].text) {
            out.conflicts.append(at); // the window's side until decided
            line = window[at];
        }
        if (line != window[at])
            out.fromFile.append(at);
        out.lines[at] = line;
    }
    decideConflicts(out, file, onConflict);
    return out;
}

void decideConflicts(MergedLines &merged, const KeptLines &file, MergeSide side)
{
    if (side == MergeSide::Window || merged.conflicts.isEmpty())
        return;
    // A conflicting line's two texts differ: the file's is not the window's.
    for (int at : merged.conflicts)
        merged.lines[at] = file[at].text;
    QList<int> fromFile;
    fromFile.reserve(merged.fromFile.size() + merged.conflicts.size());
    // Both lists ascend and never share a line (a conflict held the window's text), so std::merge
    // keeps fromFile in file order.
    std::merge(merged.fromFile.cbegin(), merged.fromFile.cend(), merged.conflicts.cbegin(),
               merged.conflicts.cend(), std::back_inserter(fromFile));
    merged.fromFile = std::move(fromFile);
}

FileEncoding encodingAsRead(const KeptLines &lines, const FileEncoding &encoding)
{
    if (isUtf16(encoding.codec))
        return encoding;
    FileEncoding read{Codec::Utf8, encoding.mark};
    for (const KeptLine &line : lines) {
        // As LOAD decides: one line whose bytes are not UTF-8 makes the whole file Windows-1252.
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
