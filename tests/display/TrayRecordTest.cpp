#include "display/Tray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace hitvane;

namespace {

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
const std::string kModifyTip = "5a6976 20 557a69766f766f 00" + [] {
    std::string s;
    for (int i = 0; i < 52; ++i)
        s += "20";
    return s;
}();

constexpr std::uint32_t kWindow = 0x12345678;

} // namespace

TEST(TrayRecords, ExactBytes)
{
    struct Case {
        const char *name;
        TrayRequest request;
        std::string hex;
    };
    // Header: cbSize 88, hWnd, uID 1, uFlags 7, uCallbackMessage 1, hIcon.
    const Case cases[] = {
        {"add frame 5", makeAddRequest(kWindow, 5),
         "58000000 78563412 01000000 07000000 01000000 06000000" + kZeroTip},
        {"modify frame 5", makeModifyRequest(kWindow, 5),
         "58000000 78563412 01000000 07000000 01000000 06000000" + kModifyTip},
        {"modify frame 19", makeModifyRequest(0xfedcba98, 19),
         "58000000 98badcfe 01000000 07000000 01000000 14000000" + kModifyTip},
        {"delete", makeDeleteRequest(kWindow),
         "58000000 78563412 01000000 07000000 01000000 00000000" + kZeroTip},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.record().bytes(), hexBytes(c.hex));
    }
}

// The tip field shows its text up to the first NUL: the text, a NUL, then
// spaces; a text too long for the field is cut so the NUL still fits.
TEST(TrayRecords, TipFieldEndsTheTextWithANul)
{
    struct Case {
        QString tip;
        std::string field; // the 64 bytes, '~' for NUL
    };
    const Case cases[] = {
        {"", std::string(64, '~')},
        {"ab", "ab~" + std::string(61, ' ')},
        {QString(63, u'x'), std::string(63, 'x') + "~"},
        {QString(64, u'x'), std::string(63, 'x') + "~"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tip.toStdString());
        TrayRequest request = makeModifyRequest(kWindow, 0);
        request.tip = c.tip;
        const NotifyIconData record = request.record();
        std::string field(record.szTip.begin(), record.szTip.end());
        std::replace(field.begin(), field.end(), '\0', '~');
        EXPECT_EQ(field, c.field);
    }
}
