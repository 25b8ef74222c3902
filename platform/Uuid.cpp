/*
 * Builds a random version 4 UUID from four random 32-bit words, each laid out low byte first. It
 * then sets the version and variant bits and prints the sixteen bytes as lower-case hex.
 */
#include "platform/Uuid.h"

#include "platform/Random.h"

#include <array>
#include <cstdint>

namespace platform {

std::string randomUuidString()
{
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t index = 0; index < bytes.size(); index += 4) {
        const std::uint32_t word = random32();
        for (std::size_t shift = 0; shift < 4; ++shift) {
            bytes[index + shift] = static_cast<std::uint8_t>(word >> (8 * shift));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant

    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups: 32 digits plus 4 dashes
        // make 36 characters.
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text += '-';
        }
        text += kDigits[bytes[index] >> 4];
        text += kDigits[bytes[index] & 0x0f];
    }
    return text;
}

} // namespace platform
