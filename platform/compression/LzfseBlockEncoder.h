#pragma once

#include "platform/compression/FseBitStream.h"
#include "platform/compression/FseTables.h"
#include "platform/compression/LzfseBlockHeader.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::lzfse {

// One L/M/D triple of a block: take `l` literals, then copy `m` bytes from
// `d` back; a `d` of 0 repeats the block's previous distance.
struct Lmd {
    std::uint32_t l;
    std::uint32_t m;
    std::uint32_t d;
};

// Writes one block. Keeps its tables and bit writers between blocks.
class LzfseBlockEncoder {
public:
    // Appends the block as "bvx2", or as "bvx-" holding `raw` (the bytes the
    // block stands for) when that is not larger. At most kMaxLiteralsPerBlock
    // literals and kMaxMatchesPerBlock triples; the literals are padded in
    // place to a multiple of 4.
    void encode(std::vector<std::uint8_t>& literals, std::span<const Lmd> lmds,
                std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& out);

private:
    void buildTables(std::span<const std::uint8_t> literals, std::span<const Lmd> lmds);
    void encodeLiterals(std::span<const std::uint8_t> literals);
    void encodeLmds(std::span<const Lmd> lmds);

    LzfseBlockHeader m_header;
    std::array<FseEncoderEntry, kLiteralSymbols> m_literalTable;
    std::array<FseEncoderEntry, kLSymbols> m_lTable;
    std::array<FseEncoderEntry, kMSymbols> m_mTable;
    std::array<FseEncoderEntry, kDSymbols> m_dTable;
    FseBitWriter m_literalWriter;
    FseBitWriter m_lmdWriter;
};

} // namespace platform::lzfse
