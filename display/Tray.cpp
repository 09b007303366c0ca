#include "display/Tray.h"

#include <QByteArray>
#include <QStringEncoder>
#include <algorithm>

namespace hitvane {

namespace {

constexpr std::uint32_t kRecordSize = 88;
constexpr std::uint32_t kIconId = 1;
// NIF_MESSAGE | NIF_ICON | NIF_TIP, the same in every request.
constexpr std::uint32_t kFlags = 1 | 2 | 4;
// The callback message number the icon is registered with; nothing handles it.
constexpr std::uint32_t kCallbackMessage = 1;

// Icon handles name frame pictures: frame f has handle f + 1; 0 is no icon.
std::uint32_t iconHandle(const std::optional<int> &frame)
{
    return frame ? std::uint32_t(*frame) + 1 : 0;
}

// The tip field holds a 64-character text: the tip in the system's 8-bit
// code page, a NUL, and spaces to the end. No tip leaves the field all NULs.
// A tip too long for the field loses its end, so that the NUL still fits.
std::array<std::uint8_t, 64> tipField(const QString &tip)
{
    std::array<std::uint8_t, 64> field{};
    if (tip.isEmpty())
        return field;
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray text = encoder(tip);
    const auto length = std::min<qsizetype>(text.size(), qsizetype(field.size()) - 1);
    field.fill(' ');
    std::copy_n(text.constData(), length, field.begin());
    field[size_t(length)] = 0;
    return field;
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
    std::copy(szTip.begin(), szTip.end(), out.begin() + 24);
    return out;
}

// Every record starts all zero, so nothing carries over between requests.
NotifyIconData TrayRequest::record() const
{
    NotifyIconData data;
    data.cbSize = kRecordSize;
    data.hWnd = window;
    data.uID = kIconId;
    data.uFlags = kFlags;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = iconHandle(frame);
    data.szTip = tipField(tip);
    return data;
}

TrayRequest makeAddRequest(std::uint32_t window, int unitsFrame)
{
    return {NIM_ADD, window, unitsFrame, {}}; // no tip until the first modify
}

TrayRequest makeModifyRequest(std::uint32_t window, int unitsFrame)
{
    return {NIM_MODIFY, window, unitsFrame, QStringLiteral("Ziv Uzivovo")};
}

TrayRequest makeDeleteRequest(std::uint32_t window)
{
    return {NIM_DELETE, window, std::nullopt, {}};
}

} // namespace hitvane
