#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm::test {

// Binary property lists built to hurt a parser that recurses without a limit
// or copies an object each time it is referenced. Each is a dictionary
// {"payload": X}, so it reaches every reader that wants a dictionary (user
// defaults, keyed archives, notification user info) before X is looked at.

// X is `levels` arrays, each holding the next; the innermost holds 1.
std::vector<std::uint8_t> deeplyNestedPlist(std::size_t levels);
// X is `levels` arrays, each holding the next one twice: 2^levels leaves.
std::vector<std::uint8_t> selfMultiplyingPlist(std::size_t levels);
// X is one array referring `references` times to one data object of
// `leafSize` bytes.
std::vector<std::uint8_t> repeatedLeafPlist(std::size_t leafSize, std::size_t references);

} // namespace qm::test
