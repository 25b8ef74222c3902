/*
 * Converts between bytes and hexadecimal text, two digits per byte with the high digit first.
 * Encoding writes lower case; decoding accepts either case and rejects odd lengths and non-digits.
 */
#include "platform/cloudkit/HexText.h"

namespace platform::ck {
namespace {

// Returns 0 to 15 for a hexadecimal digit, or -1 for any other character, which bytesFromHex
// treats as failure.
int digitValue(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string hexFromBytes(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        // Byte 0xa7 gives kDigits[10] = 'a', then kDigits[7] = '7'.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view text)
{
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t index = 0; index < text.size(); index += 2) {
        const int high = digitValue(text[index]);
        const int low = digitValue(text[index + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "7F" gives 7 * 16 + 15 = 127.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

} // namespace platform::ck
