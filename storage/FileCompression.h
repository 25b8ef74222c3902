#pragma once

#include "model/BlockerTypes.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

// Whole-buffer compression as the platform's buffer compression does it, and
// the names of the packed built-in rules, shared by both file services.
namespace qm {

// The LZFSE algorithm code of the platform's buffer compression.
inline constexpr std::int32_t kCompressionLZFSE = 2049;

// The bundle resource of the packed built-in rules, the file it is unpacked
// into, and the packed copy that unpacking goes through.
inline constexpr std::string_view kRulesResource = "rules";
inline constexpr std::string_view kRulesFile = "rules";
inline constexpr std::string_view kPackedRulesFile = "rules_enc";

// The input packed with the algorithm; nothing for another algorithm or when
// the result would not be smaller than the input (it would not fit a buffer
// of the input's size).
std::optional<Bytes> compressedBytes(std::span<const std::uint8_t> input, std::int32_t compression);
// The input unpacked with the algorithm, sized from the stream; nothing for
// another algorithm, a damaged stream or one that unpacks to more than
// maxSize bytes.
std::optional<Bytes>
decompressedBytes(std::span<const std::uint8_t> input, std::int32_t compression,
                  std::size_t maxSize = std::numeric_limits<std::size_t>::max());

} // namespace qm
