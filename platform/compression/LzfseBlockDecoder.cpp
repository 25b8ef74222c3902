/*
 * Decodes an LZFSE block's payload in two passes. First the literal bit stream is decoded into the
 * decoder's own literal buffer. Then the L, M, D stream is replayed into the output, each triple
 * placing L literals and then an M-byte match D bytes back. Both streams are read from their ends,
 * and a pass fails if its reader consumed bytes before the start of its payload.
 */
#include "platform/compression/LzfseBlockDecoder.h"

#include <cstring>

namespace platform::lzfse {

bool LzfseBlockDecoder::decode(const LzfseBlockHeader& header,
                               std::span<const std::uint8_t> payload, BlockOutput& out)
{
    // The literal payload comes first and the L, M, D payload follows it. Literals must be decoded
    // first because the match pass copies its literal bytes out of m_literals.
    return decodeLiterals(header, payload.first(header.literalPayloadBytes)) &&
           decodeMatches(header,
                         payload.subspan(header.literalPayloadBytes, header.lmdPayloadBytes), out);
}

bool LzfseBlockDecoder::decodeLiterals(const LzfseBlockHeader& header,
                                       std::span<const std::uint8_t> payload)
{
    FseBitReader reader;
    if (!reader.start(payload, header.literalFinalBits)) {
        return false;
    }
    buildDecoderTable(header.literalFrequencies, m_literalTable);
    // Four interleaved states, literal i decoded by state i % 4.
    std::array<std::uint32_t, 4> states;
    std::copy(header.literalStates.begin(), header.literalStates.end(), states.begin());
    const FseDecoderEntry* table = m_literalTable.data();
    // The loop runs in whole groups of four, so a last partial group lands in the literal buffer's
    // slack. There is one refill per group of four symbols.
    for (std::uint32_t i = 0; i < header.literalCount; i += 4) {
        reader.refill();
        m_literals[i + 0] = decodeSymbol(states[0], table, reader);
        m_literals[i + 1] = decodeSymbol(states[1], table, reader);
        m_literals[i + 2] = decodeSymbol(states[2], table, reader);
        m_literals[i + 3] = decodeSymbol(states[3], table, reader);
    }
    return !reader.overran();
}

bool LzfseBlockDecoder::decodeMatches(const LzfseBlockHeader& header,
                                      std::span<const std::uint8_t> payload, BlockOutput& out)
{
    FseBitReader reader;
    if (!reader.start(payload, header.lmdFinalBits)) {
        return false;
    }
    buildValueDecoderTable(header.lFrequencies, kLExtraBits, kLBaseValues, m_lTable);
    buildValueDecoderTable(header.mFrequencies, kMExtraBits, kMBaseValues, m_mTable);
    buildValueDecoderTable(header.dFrequencies, kDExtraBits, kDBaseValues, m_dTable);
    std::uint32_t lState = header.lState;
    std::uint32_t mState = header.mState;
    std::uint32_t dState = header.dState;
    const std::uint8_t* literal = m_literals.data();
    const std::uint8_t* const literalEnd = literal + header.literalCount;
    std::uint8_t* dst = out.cursor;
    // A match before any nonzero D is rejected below, because distance is still 0.
    std::size_t distance = 0; // a D of 0 repeats the block's previous distance
    for (std::uint32_t i = 0; i < header.matchCount; ++i) {
        reader.refill();
        const std::size_t l = decodeValue(lState, m_lTable.data(), reader);
        const std::size_t m = decodeValue(mState, m_mTable.data(), reader);
        if (const std::size_t d = decodeValue(dState, m_dTable.data(), reader); d != 0) {
            distance = d;
        }
        // Rejects a triple whose literals exceed those left, whose bytes would pass the block's
        // end, or whose distance reaches before the stream's start once its literals are placed.
        if (l > static_cast<std::size_t>(literalEnd - literal) ||
            l + m > static_cast<std::size_t>(out.end - dst) ||
            distance > static_cast<std::size_t>(dst - out.begin) + l || (distance == 0 && m != 0)) {
            return false;
        }
        // Wide copies: the literal buffer and the output have slack.
        for (std::size_t j = 0; j < l; j += 16) {
            std::memcpy(dst + j, literal + j, 16);
        }
        dst += l;
        literal += l;
        copyMatch(dst, distance, m);
        dst += m;
    }
    out.cursor = dst;
    // The block must end exactly at out.end, so decoding fewer bytes than rawBytes fails too.
    return dst == out.end && !reader.overran();
}

} // namespace platform::lzfse
