// Feeds arbitrary bytes to the LZFSE decoder. What decodes must encode and
// decode back to the same bytes.

#include "platform/compression/Lzfse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kMostDecodedBytes = std::size_t{64} << 20;
constexpr std::size_t kMostRoundTripBytes = std::size_t{256} << 10;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto decoded = platform::lzfseDecode({data, size}, kMostDecodedBytes);
    if (decoded && decoded->size() <= kMostRoundTripBytes) {
        if (platform::lzfseDecode(platform::lzfseEncode(*decoded)) != decoded) {
            std::abort();
        }
    }
    return 0;
}
