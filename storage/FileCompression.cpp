#include "storage/FileCompression.h"

#include "platform/compression/Lzfse.h"

namespace qm {

std::optional<Bytes> compressedBytes(std::span<const std::uint8_t> input, std::int32_t compression)
{
    if (compression != kCompressionLZFSE) {
        return std::nullopt;
    }
    auto output = platform::lzfseEncode(input);
    // As with an output buffer of the input's size: what does not shrink does not fit.
    if (output.size() > input.size()) {
        return std::nullopt;
    }
    return output;
}

std::optional<Bytes> decompressedBytes(std::span<const std::uint8_t> input,
                                       std::int32_t compression, std::size_t maxSize)
{
    // The output is sized from the stream's block headers, so a stream that
    // unpacks to many times its size is not cut short.
    return compression == kCompressionLZFSE ? platform::lzfseDecode(input, maxSize) : std::nullopt;
}

} // namespace qm
