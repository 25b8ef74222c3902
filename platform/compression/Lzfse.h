#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

// Codec of the plain LZFSE stream: the blocks "bvx-" (stored), "bvx1" and
// "bvx2" (LZFSE), "bvxn" (LZVN) and the end marker "bvx$", nothing else
// around them. This is the stream that the platform's buffer compression
// reads and writes with its LZFSE algorithm (code 2049).
namespace platform {

inline constexpr std::size_t kNoDecodedSizeLimit = std::numeric_limits<std::size_t>::max();

// Decodes a whole stream. The output grows block by block from the sizes in
// the block headers, each checked against what its block can produce, so a
// damaged header never allocates more than one block's worth. Bytes after the
// end marker are ignored.
// Nothing when the stream is truncated, damaged, lacks its end marker or would
// decode to more than `maxDecodedSize` bytes.
std::optional<std::vector<std::uint8_t>>
lzfseDecode(std::span<const std::uint8_t> stream, std::size_t maxDecodedSize = kNoDecodedSizeLimit);

// Encodes `data` as a stream of "bvx2" blocks, each stored as "bvx-" instead
// when it does not shrink, followed by the end marker. Always succeeds; the
// result may be larger than the input (by 12 bytes at most per block of
// incompressible data, 4 for an empty input).
std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> data);

} // namespace platform
