#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ck {

// Bytes as lower-case hexadecimal digits, two per byte.
std::string hexFromBytes(std::span<const std::uint8_t> bytes);
// Nothing unless the text is an even number of hexadecimal digits.
std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view text);

} // namespace platform::ck
