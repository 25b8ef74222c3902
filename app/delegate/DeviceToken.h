#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qm {

// A push device token as text: every byte, in order, as two lower-case hex
// digits (32 bytes give 64 digits).
std::string deviceTokenText(std::span<const std::uint8_t> deviceToken);

} // namespace qm
