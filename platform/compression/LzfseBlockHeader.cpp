/*
 * Converts LZFSE block headers between stream bytes and LzfseBlockHeader. parseV1Header reads the
 * spelled-out form at fixed offsets. parseV2Header unpacks three 64-bit words and then a
 * variable-length section of prefix-coded frequencies. appendV2Header writes that packed form back
 * out. isUsable range-checks a parsed header before any decoding relies on it. All three walk the
 * frequency tables through frequencyTables, so readers and the writer agree on the order L, M, D,
 * literal.
 */
#include "platform/compression/LzfseBlockHeader.h"

#include "platform/compression/FseTables.h"
#include "platform/compression/LittleEndian.h"

#include <type_traits>

namespace platform::lzfse {
namespace {

// The four frequency tables in stream order.
template <typename Header> auto frequencyTables(Header& header)
{
    using Table = std::conditional_t<std::is_const_v<Header>, std::span<const std::uint16_t>,
                                     std::span<std::uint16_t>>;
    // A const header yields read-only spans, so appendV2Header can walk a const header with the
    // same code the parsers use to fill one.
    return std::array<Table, 4>{Table(header.lFrequencies), Table(header.mFrequencies),
                                Table(header.dFrequencies), Table(header.literalFrequencies)};
}

// "bvx2" headers store each frequency in a fixed prefix code, read from the
// low bits: 0 and 1 in 2 bits, 2-3 in 3, 4-7 in 5, 8-23 in 8, 24-1047 in 14.
struct FrequencyCode {
    // When decoding, the frequency; when encoding, the code laid out low bit first, ready to be
    // shifted into the stream.
    std::uint32_t value;
    // Length of the code, from 2 to 14 bits.
    int bits;
};

// Only the low 14 bits are looked at; the run of low one-bits picks the class. Example: bits 27
// (binary 11011) has bit 2 clear, so it is 4 + ((27 >> 3) & 3) = 7 in 5 bits.
FrequencyCode decodeFrequency(std::uint32_t bits)
{
    if ((bits & 1) == 0) {
        return {(bits >> 1) & 1, 2};
    }
    if ((bits & 2) == 0) {
        return {2 + ((bits >> 2) & 1), 3};
    }
    if ((bits & 4) == 0) {
        return {4 + ((bits >> 3) & 3), 5};
    }
    if ((bits & 8) == 0) {
        return {8 + ((bits >> 4) & 0xf), 8};
    }
    return {24 + ((bits >> 4) & 0x3ff), 14};
}

// Example: 10 falls in 8-23, giving 7 | 2 << 4 = 39 in 8 bits, which decodeFrequency turns back
// into 8 + ((39 >> 4) & 0xf) = 10.
FrequencyCode encodeFrequency(std::uint32_t value)
{
    if (value < 2) {
        return {value << 1, 2};
    }
    if (value < 4) {
        return {1 | (value - 2) << 2, 3};
    }
    if (value < 8) {
        return {3 | (value - 4) << 3, 5};
    }
    if (value < 24) {
        return {7 | (value - 8) << 4, 8};
    }
    return {15 | (value - 24) << 4, 14};
}

// Takes `width` bits starting at bit `offset`; width must stay below 64 for the mask shift.
std::uint64_t field(std::uint64_t word, int offset, int width)
{
    return (word >> offset) & ((std::uint64_t{1} << width) - 1);
}

bool decodeFrequencies(std::span<const std::uint8_t> bytes, LzfseBlockHeader& header)
{
    if (bytes.empty()) {
        return true; // all tables left out: every frequency is 0
    }
    std::size_t next = 0;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const auto table : frequencyTables(header)) {
        for (auto& frequency : table) {
            // Refill whole bytes while a byte still fits in the 32-bit accumulator, so at least 25
            // bits are held unless input ran out, enough for the longest 14-bit code.
            while (next < bytes.size() && bitCount + 8 <= 32) {
                bits |= std::uint32_t{bytes[next++]} << bitCount;
                bitCount += 8;
            }
            const FrequencyCode code = decodeFrequency(bits);
            // The code needs more bits than are left, so the section ended inside a frequency.
            if (code.bits > bitCount) {
                return false;
            }
            frequency = static_cast<std::uint16_t>(code.value);
            bits >>= code.bits;
            bitCount -= code.bits;
        }
    }
    // Every byte must be used, and what remains must be less than one byte of padding; a spare
    // whole byte is rejected.
    return next == bytes.size() && bitCount < 8;
}

} // namespace

// Every field sits at a fixed offset, so only the overall size is checked before the reads.
std::optional<ParsedBlockHeader> parseV1Header(std::span<const std::uint8_t> block)
{
    if (block.size() < kV1HeaderSize) {
        return std::nullopt;
    }
    const std::uint8_t* p = block.data();
    const auto u16 = [p](std::size_t offset) {
        return loadLittleEndian<std::uint16_t>(p + offset);
    };
    const auto u32 = [p](std::size_t offset) {
        return loadLittleEndian<std::uint32_t>(p + offset);
    };
    LzfseBlockHeader header;
    header.rawBytes = u32(4);
    // Offset 8 holds the payload size, the sum of the two sizes below.
    header.literalCount = u32(12);
    header.matchCount = u32(16);
    header.literalPayloadBytes = u32(20);
    header.lmdPayloadBytes = u32(24);
    // Stored as an unsigned word; the cast reinterprets it as the signed bit count.
    header.literalFinalBits = static_cast<std::int32_t>(u32(28));
    for (std::size_t i = 0; i < 4; ++i) {
        header.literalStates[i] = u16(32 + 2 * i);
    }
    header.lmdFinalBits = static_cast<std::int32_t>(u32(40));
    header.lState = u16(44);
    header.mState = u16(46);
    header.dState = u16(48);
    std::size_t offset = 50;
    // Frequencies follow from offset 50 as consecutive 16-bit values, in the order given by
    // frequencyTables.
    for (const auto table : frequencyTables(header)) {
        for (auto& frequency : table) {
            frequency = u16(offset);
            offset += 2;
        }
    }
    return ParsedBlockHeader{header, kV1HeaderSize};
}

std::optional<ParsedBlockHeader> parseV2Header(std::span<const std::uint8_t> block)
{
    if (block.size() < kV2FixedHeaderSize) {
        return std::nullopt;
    }
    const std::uint8_t* p = block.data();
    const auto v0 = loadLittleEndian<std::uint64_t>(p + 8);
    const auto v1 = loadLittleEndian<std::uint64_t>(p + 16);
    const auto v2 = loadLittleEndian<std::uint64_t>(p + 24);
    // The low half of the third word is the whole header's size, fixed part plus frequency
    // section.
    const auto size = static_cast<std::size_t>(field(v2, 0, 32));
    // Checked before the subspan below, which needs size to lie within the fixed part and the
    // block.
    if (size < kV2FixedHeaderSize || size > block.size()) {
        return std::nullopt;
    }
    LzfseBlockHeader header;
    header.rawBytes = loadLittleEndian<std::uint32_t>(p + 4);
    header.literalCount = static_cast<std::uint32_t>(field(v0, 0, 20));
    header.literalPayloadBytes = static_cast<std::uint32_t>(field(v0, 20, 20));
    header.matchCount = static_cast<std::uint32_t>(field(v0, 40, 20));
    // The 3-bit field stores finalBits + 7, so its values 0 to 7 map to -7 to 0.
    header.literalFinalBits = static_cast<int>(field(v0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) {
        // The four literal states share the low 40 bits of the second word, 10 bits each.
        header.literalStates[i] = static_cast<std::uint16_t>(field(v1, 10 * i, 10));
    }
    header.lmdPayloadBytes = static_cast<std::uint32_t>(field(v1, 40, 20));
    header.lmdFinalBits = static_cast<int>(field(v1, 60, 3)) - 7;
    header.lState = static_cast<std::uint16_t>(field(v2, 32, 10));
    header.mState = static_cast<std::uint16_t>(field(v2, 42, 10));
    header.dState = static_cast<std::uint16_t>(field(v2, 52, 10));
    if (!decodeFrequencies(block.subspan(kV2FixedHeaderSize, size - kV2FixedHeaderSize), header)) {
        return std::nullopt;
    }
    return ParsedBlockHeader{header, size};
}

bool isUsable(const LzfseBlockHeader& header)
{
    const auto finalBitsFit = [](int bits) { return bits >= -7 && bits <= 0; };
    if (header.literalCount > kMaxLiteralsPerBlock || header.matchCount > kMaxMatchesPerBlock ||
        !finalBitsFit(header.literalFinalBits) || !finalBitsFit(header.lmdFinalBits) ||
        header.lState >= kLStates || header.mState >= kMStates || header.dState >= kDStates) {
        return false;
    }
    for (const std::uint16_t state : header.literalStates) {
        if (state >= kLiteralStates) {
            return false;
        }
    }
    // Each literal yields one byte and each triple at most kMaxMValue; 64-bit math keeps 10000
    // triples times 2359 from wrapping.
    const std::uint64_t mostBytes =
        header.literalCount + std::uint64_t{header.matchCount} * kMaxMValue;
    return header.rawBytes <= mostBytes && frequenciesFit(header.lFrequencies, kLStates) &&
           frequenciesFit(header.mFrequencies, kMStates) &&
           frequenciesFit(header.dFrequencies, kDStates) &&
           frequenciesFit(header.literalFrequencies, kLiteralStates);
}

void appendV2Header(const LzfseBlockHeader& header, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> frequencyBytes;
    // Codes are packed low bit first; whole bytes leave as soon as they are complete, so fewer
    // than 8 bits wait before a code of up to 14 is added.
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const auto table : frequencyTables(header)) {
        for (const std::uint16_t frequency : table) {
            const FrequencyCode code = encodeFrequency(frequency);
            bits |= code.value << bitCount;
            bitCount += code.bits;
            for (; bitCount >= 8; bitCount -= 8, bits >>= 8) {
                frequencyBytes.push_back(static_cast<std::uint8_t>(bits));
            }
        }
    }
    // The last partial byte goes out with zero high bits, the padding decodeFrequencies accepts.
    if (bitCount > 0) {
        frequencyBytes.push_back(static_cast<std::uint8_t>(bits));
    }
    // Stored in the low half of the third word; parseV2Header reads it to find where the frequency
    // section ends.
    const std::uint64_t size = kV2FixedHeaderSize + frequencyBytes.size();
    const auto finalBitsField = [](int finalBits) {
        // Undoes the -7 that parseV2Header applies.
        return static_cast<std::uint64_t>(finalBits + 7);
    };
    const std::uint64_t v0 = header.literalCount | std::uint64_t{header.literalPayloadBytes} << 20 |
                             std::uint64_t{header.matchCount} << 40 |
                             finalBitsField(header.literalFinalBits) << 60;
    std::uint64_t v1 =
        std::uint64_t{header.lmdPayloadBytes} << 40 | finalBitsField(header.lmdFinalBits) << 60;
    for (int i = 0; i < 4; ++i) {
        v1 |= std::uint64_t{header.literalStates[i]} << (10 * i);
    }
    const std::uint64_t v2 = size | std::uint64_t{header.lState} << 32 |
                             std::uint64_t{header.mState} << 42 |
                             std::uint64_t{header.dState} << 52;

    // Magic at 0, raw size at 4, then the three packed words at 8, 16 and 24.
    std::uint8_t fixed[kV2FixedHeaderSize];
    storeLittleEndian(fixed, kV2BlockMagic);
    storeLittleEndian(fixed + 4, header.rawBytes);
    storeLittleEndian(fixed + 8, v0);
    storeLittleEndian(fixed + 16, v1);
    storeLittleEndian(fixed + 24, v2);
    out.insert(out.end(), fixed, fixed + kV2FixedHeaderSize);
    out.insert(out.end(), frequencyBytes.begin(), frequencyBytes.end());
}

} // namespace platform::lzfse
