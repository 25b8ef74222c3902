#pragma once

#include "platform/compression/BlockOutput.h"

#include <cstdint>
#include <span>

namespace platform::lzfse {

// Decodes the payload of a "bvxn" block into out.cursor..out.end. True when
// it ends with its end-of-stream opcode having filled exactly that range.
bool decodeLzvnBlock(std::span<const std::uint8_t> payload, BlockOutput& out);

} // namespace platform::lzfse
