#include "platform/compression/FseTables.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <vector>

namespace platform::lzfse {
namespace {

// A symbol of frequency f owns states that the decoder leaves with k or k-1
// bits, k being the shift that brings f into [N, 2N).
int stateShift(int frequency, int stateCount)
{
    return std::bit_width(static_cast<unsigned>(stateCount)) -
           std::bit_width(static_cast<unsigned>(frequency));
}

// Calls visit(state, bits, delta) for each of the symbol's states in order.
template <typename Visit>
void forEachState(int frequency, int stateCount, int firstState, Visit&& visit)
{
    const int k = stateShift(frequency, stateCount);
    const int lowBitsFrom = ((2 * stateCount) >> k) - frequency; // first state using k-1 bits
    for (int j = 0; j < frequency; ++j) {
        if (j < lowBitsFrom) {
            visit(firstState + j, k, ((frequency + j) << k) - stateCount);
        } else {
            visit(firstState + j, k - 1, (j - lowBitsFrom) << (k - 1));
        }
    }
}

} // namespace

bool frequenciesFit(std::span<const std::uint16_t> frequencies, int stateCount)
{
    int sum = 0;
    for (const std::uint16_t frequency : frequencies) {
        sum += frequency;
        if (sum > stateCount) {
            return false;
        }
    }
    return true;
}

void buildDecoderTable(std::span<const std::uint16_t> frequencies, std::span<FseDecoderEntry> table)
{
    const int stateCount = static_cast<int>(table.size());
    std::fill(table.begin(), table.end(), FseDecoderEntry{0, 0, 0});
    int firstState = 0;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        const int frequency = frequencies[symbol];
        if (frequency == 0) {
            continue;
        }
        forEachState(frequency, stateCount, firstState, [&](int state, int bits, int delta) {
            table[state] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(symbol),
                            static_cast<std::int16_t>(delta)};
        });
        firstState += frequency;
    }
}

void buildValueDecoderTable(std::span<const std::uint16_t> frequencies,
                            std::span<const std::uint8_t> extraBits,
                            std::span<const std::int32_t> baseValues,
                            std::span<FseValueDecoderEntry> table)
{
    const int stateCount = static_cast<int>(table.size());
    std::fill(table.begin(), table.end(), FseValueDecoderEntry{0, 0, 0, 0});
    int firstState = 0;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        const int frequency = frequencies[symbol];
        if (frequency == 0) {
            continue;
        }
        const std::uint8_t valueBits = extraBits[symbol];
        forEachState(frequency, stateCount, firstState, [&](int state, int bits, int delta) {
            table[state] = {static_cast<std::uint8_t>(bits + valueBits), valueBits,
                            static_cast<std::int16_t>(delta), baseValues[symbol]};
        });
        firstState += frequency;
    }
}

void buildEncoderTable(std::span<const std::uint16_t> frequencies, int stateCount,
                       std::span<FseEncoderEntry> table)
{
    int firstState = 0;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        const int frequency = frequencies[symbol];
        table[symbol] = {};
        if (frequency == 0) {
            continue;
        }
        // Inverse of forEachState: a decoder state reached with k bits came
        // from j = (state + N) >> k - f, one reached with k-1 bits from
        // j = lowBitsFrom + (state >> (k-1)).
        const int k = stateShift(frequency, stateCount);
        auto& entry = table[symbol];
        entry.threshold = static_cast<std::int16_t>((frequency << k) - stateCount);
        entry.bits = static_cast<std::int16_t>(k);
        entry.deltaHigh = static_cast<std::int16_t>(firstState - frequency + (stateCount >> k));
        entry.deltaLow =
            k > 0 ? static_cast<std::int16_t>(firstState - frequency + (stateCount >> (k - 1))) : 0;
        firstState += frequency;
    }
}

void normalizeFrequencies(std::span<const std::uint32_t> counts, int stateCount,
                          std::span<std::uint16_t> frequencies)
{
    const std::uint64_t total = std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
    std::fill(frequencies.begin(), frequencies.end(), std::uint16_t{0});
    if (total == 0) {
        return;
    }
    // Floor of the exact share, at least 1; the states left over go to the
    // largest remainders.
    struct Share {
        std::size_t symbol;
        std::uint64_t remainder;
    };
    std::vector<Share> shares;
    int assigned = 0;
    for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
        if (counts[symbol] == 0) {
            continue;
        }
        const std::uint64_t scaled =
            std::uint64_t{counts[symbol]} * static_cast<std::uint64_t>(stateCount);
        const auto frequency = static_cast<int>(std::max<std::uint64_t>(1, scaled / total));
        frequencies[symbol] = static_cast<std::uint16_t>(frequency);
        assigned += frequency;
        shares.push_back({symbol, scaled % total});
    }
    std::stable_sort(shares.begin(), shares.end(),
                     [](const Share& a, const Share& b) { return a.remainder > b.remainder; });
    for (std::size_t i = 0; assigned < stateCount; i = (i + 1) % shares.size()) {
        ++frequencies[shares[i].symbol];
        ++assigned;
    }
    // Rare symbols raised to 1 may overshoot: take the excess from the
    // largest frequencies, one state at a time.
    while (assigned > stateCount) {
        const auto largest = std::max_element(frequencies.begin(), frequencies.end());
        --*largest;
        --assigned;
    }
}

} // namespace platform::lzfse
