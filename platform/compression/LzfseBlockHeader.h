#pragma once

#include "platform/compression/LzfseFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::lzfse {

// The fields of an LZFSE block header, whichever form ("bvx1" spells them
// out, "bvx2" packs them). The payload follows the header: the literal
// stream, then the L/M/D stream.
struct LzfseBlockHeader {
    std::uint32_t rawBytes = 0;
    std::uint32_t literalCount = 0; // a multiple of 4 from our encoder
    std::uint32_t matchCount = 0;   // number of L/M/D triples
    std::uint32_t literalPayloadBytes = 0;
    std::uint32_t lmdPayloadBytes = 0;
    int literalFinalBits = 0; // see FseBitReader::start
    int lmdFinalBits = 0;
    std::array<std::uint16_t, 4> literalStates{};
    std::uint16_t lState = 0;
    std::uint16_t mState = 0;
    std::uint16_t dState = 0;
    std::array<std::uint16_t, kLSymbols> lFrequencies{};
    std::array<std::uint16_t, kMSymbols> mFrequencies{};
    std::array<std::uint16_t, kDSymbols> dFrequencies{};
    std::array<std::uint16_t, kLiteralSymbols> literalFrequencies{};

    std::size_t payloadBytes() const { return std::size_t{literalPayloadBytes} + lmdPayloadBytes; }
};

struct ParsedBlockHeader {
    LzfseBlockHeader header;
    std::size_t size; // bytes of the header in the stream
};

inline constexpr std::size_t kV1HeaderSize = 772;
inline constexpr std::size_t kV2FixedHeaderSize = 32;

// Parse the header at the start of `block` (which begins with the magic).
// Nothing when it is truncated or does not decode; the values still need
// isUsable().
std::optional<ParsedBlockHeader> parseV1Header(std::span<const std::uint8_t> block);
std::optional<ParsedBlockHeader> parseV2Header(std::span<const std::uint8_t> block);

// Whether counts, states and frequencies lie within what a block can hold,
// so that decoding stays inside its tables and buffers.
bool isUsable(const LzfseBlockHeader& header);

// Appends the "bvx2" form of the header, magic included.
void appendV2Header(const LzfseBlockHeader& header, std::vector<std::uint8_t>& out);

} // namespace platform::lzfse
