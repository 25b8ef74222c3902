#pragma once

#include "platform/compression/FseBitStream.h"

#include <cstdint>
#include <span>

// Finite State Entropy tables of LZFSE. A table of N states (a power of two)
// gives each symbol as many consecutive states as its normalised frequency;
// the frequencies add up to at most N.
namespace platform::lzfse {

// Literal decoding: from a state, the symbol and how to reach the next state.
struct FseDecoderEntry {
    std::uint8_t bits;
    std::uint8_t symbol;
    std::int16_t delta;
};

// L, M and D decoding: the symbol's value class is folded into the entry.
struct FseValueDecoderEntry {
    std::uint8_t totalBits; // state bits followed by the value's extra bits
    std::uint8_t valueBits;
    std::int16_t delta;
    std::int32_t valueBase;
};

// Encoding of one symbol: states at or above `threshold` emit `bits` bits.
struct FseEncoderEntry {
    std::int16_t threshold = 0;
    std::int16_t bits = 0;
    std::int16_t deltaHigh = 0;
    std::int16_t deltaLow = 0;
};

// Whether the frequencies fit a table of `stateCount` states.
bool frequenciesFit(std::span<const std::uint16_t> frequencies, int stateCount);

// The builders take frequencies that fit (frequenciesFit) and fill the whole
// table; states no symbol owns decode symbol 0 and lead to state 0.
void buildDecoderTable(std::span<const std::uint16_t> frequencies,
                       std::span<FseDecoderEntry> table);
void buildValueDecoderTable(std::span<const std::uint16_t> frequencies,
                            std::span<const std::uint8_t> extraBits,
                            std::span<const std::int32_t> baseValues,
                            std::span<FseValueDecoderEntry> table);
void buildEncoderTable(std::span<const std::uint16_t> frequencies, int stateCount,
                       std::span<FseEncoderEntry> table);

// Scales symbol counts to frequencies that add up to `stateCount` exactly,
// keeping every counted symbol at least 1. All zero when nothing was counted.
void normalizeFrequencies(std::span<const std::uint32_t> counts, int stateCount,
                          std::span<std::uint16_t> frequencies);

inline std::uint8_t decodeSymbol(std::uint32_t& state, const FseDecoderEntry* table,
                                 FseBitReader& reader)
{
    const FseDecoderEntry entry = table[state];
    state = static_cast<std::uint32_t>(entry.delta +
                                       static_cast<std::int32_t>(reader.pull(entry.bits)));
    return entry.symbol;
}

inline std::uint32_t decodeValue(std::uint32_t& state, const FseValueDecoderEntry* table,
                                 FseBitReader& reader)
{
    const FseValueDecoderEntry entry = table[state];
    const auto bits = static_cast<std::uint32_t>(reader.pull(entry.totalBits));
    state = static_cast<std::uint32_t>(entry.delta +
                                       static_cast<std::int32_t>(bits >> entry.valueBits));
    return static_cast<std::uint32_t>(entry.valueBase) + (bits & ((1u << entry.valueBits) - 1));
}

// Steps the encoder back over one symbol: `state` is the state the decoder
// reaches after it and becomes the state the decoder reads it from.
inline void encodeSymbol(std::uint32_t& state, const FseEncoderEntry& entry, FseBitWriter& writer)
{
    const bool high = static_cast<std::int32_t>(state) >= entry.threshold;
    const int bits = high ? entry.bits : entry.bits - 1;
    writer.push(bits, state & ((1u << bits) - 1));
    state = static_cast<std::uint32_t>((high ? entry.deltaHigh : entry.deltaLow) +
                                       static_cast<std::int32_t>(state >> bits));
}

} // namespace platform::lzfse
