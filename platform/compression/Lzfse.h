#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Decodes a whole stream. Every block header is checked before any payload
// is decoded; the output is sized from the headers' sizes (each bounded by
// what its block can hold, and reserved up front only up to 256 times the
// stream's length), so a stream may unpack to any multiple of its size but
// a damaged one never makes the decoder allocate much beyond what it can
// really produce. Bytes after the end marker are ignored.
// Nothing when the stream is truncated, damaged, lacks its end marker or would
// decode to more than `maxDecodedSize` bytes.
std::optional<std::vector<std::uint8_t>>
lzfseDecode(std::span<const std::uint8_t> stream, std::size_t maxDecodedSize = kNoDecodedSizeLimit);

// Encodes `data` as a stream of "bvx2" blocks, each written as a stored
// "bvx-" block instead when that is not larger, then the end marker. Always
// succeeds; incompressible data grows by 8 bytes per block of about 40 KB,
// plus the 4 bytes of the end marker.
std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> data);

// Takes one piece of a stream; false stops the encoding.
using LzfseStreamSink = std::function<bool(std::span<const std::uint8_t>)>;

// The same stream handed to `sink` a block at a time as it is made, the end
// marker last, so that it is never held whole. Whether `sink` took every
// piece: the encoding stops at the first it refuses.
//
// The functions keep no state between calls and may run on any thread.
bool lzfseEncode(std::span<const std::uint8_t> data, const LzfseStreamSink& sink);

} // namespace platform
