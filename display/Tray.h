#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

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

// One request to the tray, as values: what to do, for which window, the
// units frame the icon shows and the tip. record() lays it out as the
// notification-area record.
struct TrayRequest {
    std::uint32_t message = NIM_ADD; // NIM_ADD, NIM_MODIFY or NIM_DELETE
    std::uint32_t window = 0;        // the handle of the window the icon belongs to
    std::optional<int> frame;        // 0..19; none: no icon
    QString tip;                     // empty: no tip

    NotifyIconData record() const;
};

TrayRequest makeAddRequest(std::uint32_t window, int unitsFrame);
TrayRequest makeModifyRequest(std::uint32_t window, int unitsFrame);
TrayRequest makeDeleteRequest(std::uint32_t window);

// Where tray requests go. Nothing is answered: a request that cannot be
// carried out has no effect.
class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    virtual void shellNotifyIcon(const TrayRequest &request) = 0;
};

} // namespace hitvane
