#include "display/Tray.h"

#include <cstring>

namespace hitvane {

namespace {

constexpr std::uint32_t kRecordSize = 88;
constexpr std::uint32_t kIconId = 1;
// NIF_MESSAGE | NIF_ICON | NIF_TIP, the same in every request.
constexpr std::uint32_t kFlags = 1 | 2 | 4;
// The callback message number the icon is registered with; nothing handles it.
constexpr std::uint32_t kCallbackMessage = 1;

// Every request starts from an all-zero record, so nothing carries over.
NotifyIconData baseRecord(std::uint32_t hWnd)
{
    NotifyIconData data;
    data.cbSize = kRecordSize;
    data.hWnd = hWnd;
    data.uID = kIconId;
    data.uFlags = kFlags;
    data.uCallbackMessage = kCallbackMessage;
    return data;
}

void putLittleEndian(std::uint8_t *out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(value >> (8 * i));
}

} // namespace

std::array<std::uint8_t, 88> NotifyIconData::bytes() const
{
    std::array<std::uint8_t, 88> out{};
    const std::uint32_t fields[] = {cbSize, hWnd, uID, uFlags, uCallbackMessage, hIcon};
    for (int i = 0; i < 6; ++i)
        putLittleEndian(out.data() + 4 * i, fields[i]);
    std::memcpy(out.data() + 24, szTip.data(), szTip.size());
    return out;
}

NotifyIconData makeAddRequest(std::uint32_t hWnd, int unitsFrame)
{
    NotifyIconData data = baseRecord(hWnd);
    data.hIcon = iconHandleOfFrame(unitsFrame);
    return data; // the tip stays empty until the first modify
}

NotifyIconData makeModifyRequest(std::uint32_t hWnd, int unitsFrame)
{
    NotifyIconData data = baseRecord(hWnd);
    data.hIcon = iconHandleOfFrame(unitsFrame);
    // The tip is a 64-character text field given "Ziv Uzivovo" and a NUL:
    // the text stands at the left and the rest of the field is spaces. The
    // text is plain ASCII, so its bytes are the same in every ANSI code page.
    static constexpr char tip[] = "Ziv Uzivovo";
    data.szTip.fill(' ');
    std::memcpy(data.szTip.data(), tip, sizeof tip); // including the NUL
    return data;
}

NotifyIconData makeDeleteRequest(std::uint32_t hWnd)
{
    return baseRecord(hWnd); // no icon, empty tip
}

} // namespace hitvane
