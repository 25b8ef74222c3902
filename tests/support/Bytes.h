#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qmtest {

// The text's bytes.
std::vector<std::uint8_t> bytesOf(std::string_view text);

} // namespace qmtest
