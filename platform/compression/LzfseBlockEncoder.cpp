/*
 * Encodes one block of literals and L, M, D triples as a "bvx2" block. It counts symbols,
 * normalises the counts into frequencies, and builds encoder tables from them. It then writes the
 * literal and triple bit streams back to front, so the decoder reads them front to back, and
 * stores the final states in the header. If the finished block is not smaller than a stored "bvx-"
 * block of the same raw bytes, the stored block replaces it. The tables and bit writers are
 * members reused from block to block.
 */
#include "platform/compression/LzfseBlockEncoder.h"

#include "platform/compression/LittleEndian.h"

#include <bit>

namespace platform::lzfse {
namespace {

// Builds a value-to-symbol lookup in which each value maps to the last symbol whose base is at or
// below it, given rising bases. For example, with bases {0, 1, 2, 4}, value 3 maps to symbol 2 and
// value 5 maps to symbol 3.
template <std::size_t Symbols, std::size_t Values>
constexpr std::array<std::uint8_t, Values>
symbolsByValue(const std::array<std::int32_t, Symbols>& bases)
{
    std::array<std::uint8_t, Values> symbols{};
    std::size_t symbol = 0;
    for (std::size_t value = 0; value < Values; ++value) {
        while (symbol + 1 < Symbols && static_cast<std::size_t>(bases[symbol + 1]) <= value) {
            ++symbol;
        }
        symbols[value] = static_cast<std::uint8_t>(symbol);
    }
    return symbols;
}

constexpr auto kLSymbolByValue = symbolsByValue<kLSymbols, kMaxLValue + 1>(kLBaseValues);
constexpr auto kMSymbolByValue = symbolsByValue<kMSymbols, kMaxMValue + 1>(kMBaseValues);

// D classes come in fours; the e-th four has e extra bits and starts at
// 4 * (2^e - 1).
std::uint32_t dSymbol(std::uint32_t value)
{
    // Example: value 13 gives (13 >> 2) + 1 = 4, so bit_width is 3 and there are 2 extra bits. The
    // four starts at 4 * (4 - 1) = 12, so the symbol is 8 + ((13 - 12) >> 2) = 8.
    const auto extraBits = static_cast<std::uint32_t>(std::bit_width((value >> 2) + 1) - 1);
    return 4 * extraBits +
           ((value - static_cast<std::uint32_t>(kDBaseValues[4 * extraBits])) >> extraBits);
}

struct ValueClasses {
    std::span<const std::uint8_t> extraBits;
    std::span<const std::int32_t> baseValues;
};

// Pushes the value's extra bits, then the state bits of its symbol, so the
// decoder pulls both in one go.
void encodeValue(std::uint32_t& state, std::uint32_t symbol, std::uint32_t value,
                 std::span<const FseEncoderEntry> table, const ValueClasses& classes,
                 FseBitWriter& writer)
{
    // Pushed before the state bits, the extra bits end up in the low part of the decoder's single
    // pull, and the state bits in the high part.
    writer.push(classes.extraBits[symbol],
                value - static_cast<std::uint32_t>(classes.baseValues[symbol]));
    encodeSymbol(state, table[symbol], writer);
}

void appendRawBlock(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& out)
{
    std::uint8_t header[8];
    // A stored block is an 8-byte header (magic, then the 32-bit byte count) followed by the bytes
    // unchanged.
    storeLittleEndian(header, kRawBlockMagic);
    storeLittleEndian(header + 4, static_cast<std::uint32_t>(raw.size()));
    out.insert(out.end(), header, header + sizeof header);
    out.insert(out.end(), raw.begin(), raw.end());
}

} // namespace

void LzfseBlockEncoder::encode(std::vector<std::uint8_t>& literals, std::span<const Lmd> lmds,
                               std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& out)
{
    // Pads the literals with zeros to a multiple of 4, because both coders work in groups of four.
    // The padding counts in literalCount, and the caller's vector is changed.
    literals.resize((literals.size() + 3) & ~std::size_t{3}, 0);
    // The header is reset so that nothing from the previous block carries over.
    m_header = {};
    m_header.rawBytes = static_cast<std::uint32_t>(raw.size());
    m_header.literalCount = static_cast<std::uint32_t>(literals.size());
    m_header.matchCount = static_cast<std::uint32_t>(lmds.size());
    buildTables(literals, lmds);
    encodeLiterals(literals);
    encodeLmds(lmds);

    const std::size_t start = out.size();
    appendV2Header(m_header, out);
    const auto literalBytes = m_literalWriter.bytes();
    const auto lmdBytes = m_lmdWriter.bytes();
    out.insert(out.end(), literalBytes.begin(), literalBytes.end());
    out.insert(out.end(), lmdBytes.begin(), lmdBytes.end());
    // Compares against 8 header bytes plus the raw bytes, and on a tie the stored block wins. For
    // example, 100 raw bytes that code to 108 bytes or more become a 108-byte stored block.
    if (out.size() - start >= 8 + raw.size()) {
        out.resize(start);
        appendRawBlock(raw, out);
    }
}

void LzfseBlockEncoder::buildTables(std::span<const std::uint8_t> literals,
                                    std::span<const Lmd> lmds)
{
    std::array<std::uint32_t, kLiteralSymbols> literalCounts{};
    std::array<std::uint32_t, kLSymbols> lCounts{};
    std::array<std::uint32_t, kMSymbols> mCounts{};
    std::array<std::uint32_t, kDSymbols> dCounts{};
    for (const std::uint8_t literal : literals) {
        ++literalCounts[literal];
    }
    for (const Lmd& lmd : lmds) {
        // The L and M lookups are sized to their maximum values, so lmd.l must be at most
        // kMaxLValue and lmd.m at most kMaxMValue.
        ++lCounts[kLSymbolByValue[lmd.l]];
        ++mCounts[kMSymbolByValue[lmd.m]];
        ++dCounts[dSymbol(lmd.d)];
    }
    // Every counted symbol keeps at least one state, and a kind with no counts stays all zero.
    normalizeFrequencies(literalCounts, kLiteralStates, m_header.literalFrequencies);
    normalizeFrequencies(lCounts, kLStates, m_header.lFrequencies);
    normalizeFrequencies(mCounts, kMStates, m_header.mFrequencies);
    normalizeFrequencies(dCounts, kDStates, m_header.dFrequencies);
    buildEncoderTable(m_header.literalFrequencies, kLiteralStates, m_literalTable);
    buildEncoderTable(m_header.lFrequencies, kLStates, m_lTable);
    buildEncoderTable(m_header.mFrequencies, kMStates, m_mTable);
    buildEncoderTable(m_header.dFrequencies, kDStates, m_dTable);
}

// The decoder reads literal i with state i % 4, front to back; the encoder
// goes back to front so that its last bits are the decoder's first.
void LzfseBlockEncoder::encodeLiterals(std::span<const std::uint8_t> literals)
{
    m_literalWriter.clear();
    // All four states start at 0. They finish as the states the decoder starts from.
    std::array<std::uint32_t, 4> states{};
    // Steps by four from the end, which relies on the padding done in encode, and flushes after
    // each group of four.
    for (std::size_t i = literals.size(); i > 0; i -= 4) {
        encodeSymbol(states[3], m_literalTable[literals[i - 1]], m_literalWriter);
        encodeSymbol(states[2], m_literalTable[literals[i - 2]], m_literalWriter);
        encodeSymbol(states[1], m_literalTable[literals[i - 3]], m_literalWriter);
        encodeSymbol(states[0], m_literalTable[literals[i - 4]], m_literalWriter);
        m_literalWriter.flush();
    }
    // The final-bits count and payload size let the decoder find the stream's last byte and its
    // padding.
    m_header.literalFinalBits = m_literalWriter.finish();
    m_header.literalPayloadBytes = static_cast<std::uint32_t>(m_literalWriter.bytes().size());
    for (std::size_t i = 0; i < 4; ++i) {
        m_header.literalStates[i] = static_cast<std::uint16_t>(states[i]);
    }
}

// The decoder reads L, M, D of each triple in turn, so they go in as D, M, L.
void LzfseBlockEncoder::encodeLmds(std::span<const Lmd> lmds)
{
    m_lmdWriter.clear();
    std::uint32_t lState = 0;
    std::uint32_t mState = 0;
    std::uint32_t dState = 0;
    const ValueClasses lClasses{kLExtraBits, kLBaseValues};
    const ValueClasses mClasses{kMExtraBits, kMBaseValues};
    const ValueClasses dClasses{kDExtraBits, kDBaseValues};
    // Triples go last to first to match the backward read, each flushed on its own.
    for (std::size_t i = lmds.size(); i-- > 0;) {
        const Lmd& lmd = lmds[i];
        encodeValue(dState, dSymbol(lmd.d), lmd.d, m_dTable, dClasses, m_lmdWriter);
        encodeValue(mState, kMSymbolByValue[lmd.m], lmd.m, m_mTable, mClasses, m_lmdWriter);
        encodeValue(lState, kLSymbolByValue[lmd.l], lmd.l, m_lTable, lClasses, m_lmdWriter);
        m_lmdWriter.flush();
    }
    m_header.lmdFinalBits = m_lmdWriter.finish();
    m_header.lmdPayloadBytes = static_cast<std::uint32_t>(m_lmdWriter.bytes().size());
    // The states left after the first triple are where the decoder's states start.
    m_header.lState = static_cast<std::uint16_t>(lState);
    m_header.mState = static_cast<std::uint16_t>(mState);
    m_header.dState = static_cast<std::uint16_t>(dState);
}

} // namespace platform::lzfse
