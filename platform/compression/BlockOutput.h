#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::lzfse {

// Wide copies may write this many bytes past the end of a block.
inline constexpr std::size_t kOutputSlack = 32;

// Where a block decodes to. [begin, cursor) is what the stream produced so
// far, which matches may copy from; the block fills [cursor, end), and
// kOutputSlack writable bytes follow end.
struct BlockOutput {
    std::uint8_t* begin;
    std::uint8_t* cursor;
    std::uint8_t* end;

    std::size_t produced() const { return static_cast<std::size_t>(cursor - begin); }
    std::size_t room() const { return static_cast<std::size_t>(end - cursor); }
};

// Copies `length` (at most room()) bytes from `distance` (1 to produced())
// back, the way LZ matches overlap their own output.
inline void copyMatch(std::uint8_t* dst, std::size_t distance, std::size_t length)
{
    const std::uint8_t* src = dst - distance;
    if (distance >= 16) {
        // Each 16-byte step reads only bytes that are already in place.
        for (std::size_t i = 0; i < length; i += 16) {
            std::memcpy(dst + i, src + i, 16);
        }
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            dst[i] = src[i];
        }
    }
}

} // namespace platform::lzfse
