/*
 * Checks the FSE table helpers. normalizeFrequencies scales raw symbol counts to a total number of
 * states, and frequenciesFit bounds a frequency table. Encoder and decoder tables built from one
 * set of frequencies must carry symbols through FseBitWriter and FseBitReader unchanged. The
 * round-trip test shares one state variable between encoding and decoding: the encoder leaves it
 * where the decoder must begin, so symbols are pushed last to first.
 */
#include "platform/compression/FseTables.h"

#include <numeric>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace platform::lzfse;

// One normalization input: the raw count of each symbol and the number of states its frequencies
// must add up to.
struct NormalizeCase {
    const char* name;
    std::vector<std::uint32_t> counts;
    int states;
};

TEST(FseTablesTest, NormalizedFrequenciesFillTheTableAndKeepEverySymbol)
{
    // Every other symbol has count 1, so each of the 255 rare symbols still needs at least one
    // state, which leaves symbol 7 at most 1024 - 255 = 769.
    std::vector<std::uint32_t> skewed(256, 1);
    skewed[7] = 1000000; // its share alone would take every state
    std::vector<std::uint32_t> even(256, 5);
    // With "as many symbols as states", each of the 64 symbols gets exactly one state; with "one
    // symbol", symbol 2 must get all 64.
    const std::vector<NormalizeCase> cases = {
        {"one symbol", {0, 0, 9, 0}, 64},
        {"skewed", skewed, 1024},
        {"even", even, 1024},
        {"as many symbols as states", std::vector<std::uint32_t>(64, 3), 64},
        {"uneven", {1, 2, 3, 50, 700, 0, 4}, 256},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<std::uint16_t> frequencies(testCase.counts.size());
        normalizeFrequencies(testCase.counts, testCase.states, frequencies);
        // accumulate sums in int because its initial value is 0; the total must equal the state
        // count exactly.
        EXPECT_EQ(std::accumulate(frequencies.begin(), frequencies.end(), 0), testCase.states);
        for (std::size_t i = 0; i < frequencies.size(); ++i) {
            // A small count may be rounded up but never down to zero, and a zero count must stay
            // zero.
            EXPECT_EQ(frequencies[i] == 0, testCase.counts[i] == 0) << "symbol " << i;
        }
    }
    // The output starts filled with ones, so a sum of 0 shows that all-zero counts overwrote every
    // entry rather than leaving earlier values.
    std::vector<std::uint16_t> none(8, 1);
    normalizeFrequencies(std::vector<std::uint32_t>(8, 0), 64, none);
    EXPECT_EQ(std::accumulate(none.begin(), none.end(), 0), 0);
}

TEST(FseTablesTest, FrequenciesFitUpToTheStateCount)
{
    // Totals up to the state count fit: 64 and 10 here, but not 65. {65535, 2} would wrap to 1 if
    // summed in 16 bits, so that case checks the sum is kept wide.
    EXPECT_TRUE(frequenciesFit(std::vector<std::uint16_t>{32, 32}, 64));
    EXPECT_TRUE(frequenciesFit(std::vector<std::uint16_t>{10, 0}, 64));
    EXPECT_FALSE(frequenciesFit(std::vector<std::uint16_t>{32, 33}, 64));
    EXPECT_FALSE(frequenciesFit(std::vector<std::uint16_t>{65535, 2}, 64));
}

// Symbols encoded back to front come out of the decoder front to back.
TEST(FseTablesTest, EncodedSymbolsDecodeInOrder)
{
    constexpr int kStates = 256;
    std::mt19937 random(5);
    std::vector<std::uint8_t> symbols(5000);
    for (auto& symbol : symbols) {
        // About one draw in seven picks from all 40 values and the rest from 0 to 3, so the tables
        // get both frequent and rare symbols.
        symbol = static_cast<std::uint8_t>(random() % 7 == 0 ? random() % 40 : random() % 4);
    }
    std::vector<std::uint32_t> counts(40);
    for (const auto symbol : symbols) {
        ++counts[symbol];
    }
    std::vector<std::uint16_t> frequencies(40);
    normalizeFrequencies(counts, kStates, frequencies);
    std::vector<FseEncoderEntry> encoderTable(40);
    buildEncoderTable(frequencies, kStates, encoderTable);
    std::vector<FseDecoderEntry> decoderTable(kStates);
    buildDecoderTable(frequencies, decoderTable);

    FseBitWriter writer;
    std::uint32_t state = 0;
    // Symbols are encoded from the last to the first because the decoder hands them back in the
    // opposite order, starting with symbols[0].
    for (std::size_t i = symbols.size(); i-- > 0;) {
        encodeSymbol(state, encoderTable[symbols[i]], writer);
        writer.flush();
    }
    const int finalBits = writer.finish();

    FseBitReader reader;
    // state is deliberately not reset: the value the encoder ended with is where the decoder
    // starts.
    ASSERT_TRUE(reader.start(writer.bytes(), finalBits));
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        reader.refill();
        ASSERT_EQ(decodeSymbol(state, decoderTable.data(), reader), symbols[i]) << i;
    }
    // Decoding exactly as many symbols as were written must not overrun; pulling 8 more bits after
    // that must set overran.
    EXPECT_FALSE(reader.overran());
    reader.refill();
    reader.pull(8);
    EXPECT_TRUE(reader.overran());
}

} // namespace
