#pragma once

#include "platform/compression/BlockOutput.h"
#include "platform/compression/FseTables.h"
#include "platform/compression/LzfseBlockHeader.h"

#include <array>
#include <cstdint>
#include <span>

namespace platform::lzfse {

// Decodes the payload of "bvx1" and "bvx2" blocks. Holds the tables and the
// literal buffer, so one decoder serves all blocks of a stream.
class LzfseBlockDecoder {
public:
    // `header` must be isUsable() and `payload` hold header.payloadBytes().
    // Fills out.cursor..out.end; false when the payload does not decode to
    // exactly header.rawBytes bytes.
    bool decode(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload,
                BlockOutput& out);

private:
    bool decodeLiterals(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload);
    bool decodeMatches(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload,
                       BlockOutput& out);

    // Room for a partial last group of 4 and for 16-byte wide copies.
    static constexpr std::size_t kLiteralSlack = 64;

    std::array<FseDecoderEntry, kLiteralStates> m_literalTable;
    std::array<FseValueDecoderEntry, kLStates> m_lTable;
    std::array<FseValueDecoderEntry, kMStates> m_mTable;
    std::array<FseValueDecoderEntry, kDStates> m_dTable;
    std::array<std::uint8_t, kMaxLiteralsPerBlock + kLiteralSlack> m_literals;
};

} // namespace platform::lzfse
