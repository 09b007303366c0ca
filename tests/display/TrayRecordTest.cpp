// The tray icons the window hands on, laid out as the notification-area
// records a Windows shell takes: 88 bytes, little-endian, with the request
// code beside them. The layout lives here, beside its only reader.
#include "display/Tray.h"

#include <QByteArray>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace hitvane;

namespace {

constexpr std::uint32_t NIM_ADD = 0;
constexpr std::uint32_t NIM_MODIFY = 1;
constexpr std::uint32_t NIM_DELETE = 2;

// The tip field holds a 64-character text: the tip in the system's 8-bit
// code page, a NUL, and spaces to the end. No tip leaves the field all NULs.
std::array<std::uint8_t, 64> tipField(const QString &tip)
{
    std::array<std::uint8_t, 64> field{};
    if (tip.isEmpty())
        return field;
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray text = encoder(tip);
    EXPECT_LT(text.size(), 64) << "a tip the field cannot hold";
    field.fill(' ');
    std::copy_n(text.constData(), std::min<qsizetype>(text.size(), 63), field.begin());
    field[size_t(std::min<qsizetype>(text.size(), 63))] = 0;
    return field;
}

// One record, starting all zero: cbSize 88, hWnd, uID 1, uFlags 7
// (NIF_MESSAGE | NIF_ICON | NIF_TIP), uCallbackMessage 1, hIcon (frame + 1,
// 0 for none) and the tip field.
std::array<std::uint8_t, 88> record(std::uint32_t hWnd, const std::optional<TrayIcon> &icon)
{
    const std::uint32_t header[] = {88, hWnd, 1, 7, 1, icon ? std::uint32_t(icon->frame) + 1 : 0};
    std::array<std::uint8_t, 88> out{};
    for (int field = 0; field < 6; ++field)
        for (int byte = 0; byte < 4; ++byte)
            out[size_t(4 * field + byte)] = std::uint8_t(header[field] >> (8 * byte));
    const auto tip = tipField(icon ? icon->tip : QString());
    std::copy(tip.begin(), tip.end(), out.begin() + 24);
    return out;
}

// The shell's side of the tray: each call as its request code and record.
struct ShellCall {
    std::uint32_t message;
    std::array<std::uint8_t, 88> bytes;
};

class ShellTray : public TrayBackend {
public:
    explicit ShellTray(std::uint32_t hWnd) : m_hWnd(hWnd) {}

    void show(const TrayIcon &icon) override { calls.push_back({NIM_ADD, record(m_hWnd, icon)}); }
    void update(const TrayIcon &icon) override
    {
        calls.push_back({NIM_MODIFY, record(m_hWnd, icon)});
    }
    void remove() override { calls.push_back({NIM_DELETE, record(m_hWnd, std::nullopt)}); }

    std::vector<ShellCall> calls;

private:
    std::uint32_t m_hWnd;
};

// Hex text (spaces ignored) to bytes.
std::array<std::uint8_t, 88> hexBytes(const std::string &hex)
{
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    EXPECT_EQ(digits.size(), 176u);
    std::array<std::uint8_t, 88> out{};
    for (size_t i = 0; i < out.size() && 2 * i + 1 < digits.size(); ++i)
        out[i] = std::uint8_t(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
    return out;
}

const std::string kZeroTip(128, '0');
// "Ziv Uzivovo", one NUL, then 52 spaces.
const std::string kTickTip = "5a6976 20 557a69766f766f 00" + [] {
    std::string s;
    for (int i = 0; i < 52; ++i)
        s += "20";
    return s;
}();

} // namespace

TEST(TrayRecords, ExactBytes)
{
    struct Case {
        const char *name;
        std::uint32_t hWnd;
        std::function<void(TrayBackend &)> call;
        std::uint32_t message;
        std::string hex;
    };
    // Header: cbSize 88, hWnd, uID 1, uFlags 7, uCallbackMessage 1, hIcon.
    const Case cases[] = {
        {"start-up icon of frame 5", 0x12345678,
         [](TrayBackend &t) { t.show(TrayIcon::atStartUp(5)); }, NIM_ADD,
         "58000000 78563412 01000000 07000000 01000000 06000000" + kZeroTip},
        {"tick icon of frame 5", 0x12345678,
         [](TrayBackend &t) { t.update(TrayIcon::onTick(5)); }, NIM_MODIFY,
         "58000000 78563412 01000000 07000000 01000000 06000000" + kTickTip},
        {"tick icon of frame 19", 0xfedcba98,
         [](TrayBackend &t) { t.update(TrayIcon::onTick(19)); }, NIM_MODIFY,
         "58000000 98badcfe 01000000 07000000 01000000 14000000" + kTickTip},
        {"removal", 0x12345678, [](TrayBackend &t) { t.remove(); }, NIM_DELETE,
         "58000000 78563412 01000000 07000000 01000000 00000000" + kZeroTip},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShellTray shell(c.hWnd);
        c.call(shell);
        ASSERT_EQ(shell.calls.size(), 1u);
        EXPECT_EQ(shell.calls[0].message, c.message);
        EXPECT_EQ(shell.calls[0].bytes, hexBytes(c.hex));
    }
}
