#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Constants of the LZFSE stream: block magics, symbol alphabets, FSE table
// sizes and the value classes of the L (literal run), M (match length) and
// D (match distance) fields.
namespace platform::lzfse {

// Block magics, read as little-endian 32-bit words.
inline constexpr std::uint32_t kEndOfStreamMagic = 0x24787662; // "bvx$"
inline constexpr std::uint32_t kRawBlockMagic = 0x2d787662;    // "bvx-"
inline constexpr std::uint32_t kV1BlockMagic = 0x31787662;     // "bvx1"
inline constexpr std::uint32_t kV2BlockMagic = 0x32787662;     // "bvx2"
inline constexpr std::uint32_t kLzvnBlockMagic = 0x6e787662;   // "bvxn"

inline constexpr int kLiteralSymbols = 256;
inline constexpr int kLSymbols = 20;
inline constexpr int kMSymbols = 20;
inline constexpr int kDSymbols = 64;

inline constexpr int kLiteralStates = 1024;
inline constexpr int kLStates = 64;
inline constexpr int kMStates = 64;
inline constexpr int kDStates = 256;

inline constexpr std::uint32_t kMaxMatchesPerBlock = 10000;
inline constexpr std::uint32_t kMaxLiteralsPerBlock = 4 * kMaxMatchesPerBlock;

inline constexpr std::uint32_t kMaxLValue = 315;
inline constexpr std::uint32_t kMaxMValue = 2359;
inline constexpr std::uint32_t kMaxDValue = 262139;

// Each symbol of L, M and D stands for a value class: a base value plus as
// many extra bits as the class needs.
inline constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
inline constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
inline constexpr std::array<std::uint8_t, kDSymbols> kDExtraBits = {
    0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,
    5,  5,  6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};

// The classes are contiguous: each base is the previous base plus the
// previous class's span.
template <std::size_t N>
constexpr std::array<std::int32_t, N> baseValues(const std::array<std::uint8_t, N>& extraBits)
{
    std::array<std::int32_t, N> bases{};
    for (std::size_t i = 1; i < N; ++i) {
        bases[i] = bases[i - 1] + (std::int32_t{1} << extraBits[i - 1]);
    }
    return bases;
}

inline constexpr auto kLBaseValues = baseValues(kLExtraBits);
inline constexpr auto kMBaseValues = baseValues(kMExtraBits);
inline constexpr auto kDBaseValues = baseValues(kDExtraBits);

static_assert(kLBaseValues.back() + (1 << kLExtraBits.back()) - 1 == kMaxLValue);
static_assert(kMBaseValues.back() + (1 << kMExtraBits.back()) - 1 == kMaxMValue);
static_assert(kDBaseValues.back() + (1 << kDExtraBits.back()) - 1 == kMaxDValue);

} // namespace platform::lzfse
