#include "platform/compression/BlockOutput.h"
#include "platform/compression/LittleEndian.h"
#include "platform/compression/Lzfse.h"
#include "platform/compression/LzfseBlockDecoder.h"
#include "platform/compression/LzfseBlockHeader.h"
#include "platform/compression/LzvnDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform {
namespace {

using namespace lzfse;

constexpr std::size_t kRawHeaderSize = 8;
constexpr std::size_t kLzvnHeaderSize = 12;

// An LZVN opcode of 2 bytes copies at most 271 bytes.
constexpr std::uint64_t kMostLzvnBytesPerPayloadByte = 136;

// The output is reserved up front from the block headers, but never beyond
// this multiple of the stream's size; past it, it grows as blocks decode.
constexpr std::uint64_t kMostReservedBytesPerStreamByte = 256;

// What the stream says of one block before its payload is decoded. Sizes
// are checked against the stream and against what the block can produce.
struct BlockInfo {
    std::uint32_t magic = 0;
    std::size_t rawBytes = 0;
    std::size_t headerBytes = 0;
    std::size_t payloadBytes = 0;
    LzfseBlockHeader lzfseHeader; // "bvx1" and "bvx2" only

    std::size_t streamBytes() const { return headerBytes + payloadBytes; }
};

std::optional<BlockInfo> readLzfseBlockInfo(const std::optional<ParsedBlockHeader>& parsed,
                                            std::span<const std::uint8_t> block)
{
    if (!parsed || !isUsable(parsed->header) ||
        parsed->header.payloadBytes() > block.size() - parsed->size) {
        return std::nullopt;
    }
    BlockInfo info;
    info.rawBytes = parsed->header.rawBytes;
    info.headerBytes = parsed->size;
    info.payloadBytes = parsed->header.payloadBytes();
    info.lzfseHeader = parsed->header;
    return info;
}

// The block at the start of `block`; nothing when it is cut short, damaged
// or of no known kind. The end marker is a block of no bytes.
std::optional<BlockInfo> readBlockInfo(std::span<const std::uint8_t> block)
{
    if (block.size() < 4) {
        return std::nullopt;
    }
    const auto magic = loadLittleEndian<std::uint32_t>(block.data());
    std::optional<BlockInfo> info;
    switch (magic) {
    case kEndOfStreamMagic:
        info = BlockInfo{};
        info->headerBytes = 4;
        break;
    case kRawBlockMagic:
        if (block.size() >= kRawHeaderSize) {
            info = BlockInfo{};
            info->headerBytes = kRawHeaderSize;
            info->rawBytes = info->payloadBytes = loadLittleEndian<std::uint32_t>(block.data() + 4);
        }
        break;
    case kLzvnBlockMagic:
        if (block.size() >= kLzvnHeaderSize) {
            info = BlockInfo{};
            info->headerBytes = kLzvnHeaderSize;
            info->rawBytes = loadLittleEndian<std::uint32_t>(block.data() + 4);
            info->payloadBytes = loadLittleEndian<std::uint32_t>(block.data() + 8);
            if (info->rawBytes > info->payloadBytes * kMostLzvnBytesPerPayloadByte) {
                info.reset();
            }
        }
        break;
    case kV1BlockMagic:
        info = readLzfseBlockInfo(parseV1Header(block), block);
        break;
    case kV2BlockMagic:
        info = readLzfseBlockInfo(parseV2Header(block), block);
        break;
    default:
        break;
    }
    if (!info || info->payloadBytes > block.size() - info->headerBytes) {
        return std::nullopt;
    }
    info->magic = magic;
    return info;
}

// Runs through the blocks of a stream twice: first their headers, to check
// them and to learn the decoded size, then their payloads.
class StreamDecoder {
public:
    StreamDecoder(std::span<const std::uint8_t> stream, std::size_t maxDecodedSize)
        : m_stream(stream)
        , m_maxDecodedSize(maxDecodedSize)
    {
    }

    std::optional<std::vector<std::uint8_t>> run()
    {
        const auto decodedSize = announcedSize();
        if (!decodedSize || *decodedSize > m_maxDecodedSize) {
            return std::nullopt;
        }
        m_out.reserve(std::min<std::uint64_t>(*decodedSize + kOutputSlack,
                                              kMostReservedBytesPerStreamByte * m_stream.size()));
        for (std::size_t position = 0;;) {
            const auto block = m_stream.subspan(position);
            const auto info = readBlockInfo(block); // read before, so present
            if (info->magic == kEndOfStreamMagic) {
                m_out.resize(m_size);
                return std::move(m_out);
            }
            if (!decodeBlock(*info, block.subspan(info->headerBytes, info->payloadBytes))) {
                return std::nullopt;
            }
            position += info->streamBytes();
        }
    }

private:
    // The sum of the blocks' sizes; nothing when a header is damaged or the
    // end marker missing.
    std::optional<std::uint64_t> announcedSize() const
    {
        std::uint64_t size = 0;
        for (std::size_t position = 0;;) {
            const auto info = readBlockInfo(m_stream.subspan(position));
            if (!info) {
                return std::nullopt;
            }
            if (info->magic == kEndOfStreamMagic) {
                return size;
            }
            size += info->rawBytes;
            position += info->streamBytes();
        }
    }

    bool decodeBlock(const BlockInfo& info, std::span<const std::uint8_t> payload)
    {
        m_out.resize(m_size + info.rawBytes + kOutputSlack);
        std::uint8_t* begin = m_out.data();
        BlockOutput out{begin, begin + m_size, begin + m_size + info.rawBytes};
        m_size += info.rawBytes;
        switch (info.magic) {
        case kRawBlockMagic:
            std::memcpy(out.cursor, payload.data(), info.rawBytes);
            return true;
        case kLzvnBlockMagic:
            return decodeLzvnBlock(payload, out);
        default:
            if (!m_lzfseDecoder) {
                m_lzfseDecoder = std::make_unique<LzfseBlockDecoder>();
            }
            return m_lzfseDecoder->decode(info.lzfseHeader, payload, out);
        }
    }

    std::span<const std::uint8_t> m_stream;
    std::size_t m_maxDecodedSize;
    std::vector<std::uint8_t> m_out;
    std::size_t m_size = 0; // bytes of m_out decoded; the rest is slack
    std::unique_ptr<LzfseBlockDecoder> m_lzfseDecoder;
};

} // namespace

std::optional<std::vector<std::uint8_t>> lzfseDecode(std::span<const std::uint8_t> stream,
                                                     std::size_t maxDecodedSize)
{
    return StreamDecoder(stream, maxDecodedSize).run();
}

} // namespace platform
