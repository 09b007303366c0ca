#pragma once

#include <QtGlobal>
#include <array>
#include <cstdint>

namespace hitvane {

inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_MODIFY = 1;
inline constexpr std::uint32_t NIM_DELETE = 2;

// The notification-area record, 88 bytes little-endian when laid out.
struct NotifyIconData {
    std::uint32_t cbSize = 0;
    std::uint32_t hWnd = 0;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    std::uint32_t hIcon = 0;
    std::array<std::uint8_t, 64> szTip{};

    std::array<std::uint8_t, 88> bytes() const;
};

// Where tray requests go. The result is never looked at.
class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    virtual bool shellNotifyIcon(std::uint32_t message, const NotifyIconData &data) = 0;
};

// Icon handles name frame pictures: frame f has handle f + 1; 0 is no icon.
inline constexpr std::uint32_t iconHandleOfFrame(int frame) { return std::uint32_t(frame) + 1; }

NotifyIconData makeAddRequest(std::uint32_t hWnd, int unitsFrame);
NotifyIconData makeModifyRequest(std::uint32_t hWnd, int unitsFrame);
NotifyIconData makeDeleteRequest(std::uint32_t hWnd);

} // namespace hitvane
