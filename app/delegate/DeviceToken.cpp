/*
 * Spells each byte of the token as two lower-case hex digits, high half first, so 0x1f gives "1f".
 */
#include "app/delegate/DeviceToken.h"

namespace qm {

std::string deviceTokenText(std::span<const std::uint8_t> deviceToken)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(deviceToken.size() * 2);
    for (const auto byte : deviceToken) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

} // namespace qm
