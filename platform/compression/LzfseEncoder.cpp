#include "platform/compression/LittleEndian.h"
#include "platform/compression/Lzfse.h"
#include "platform/compression/LzfseBlockEncoder.h"
#include "platform/compression/MatchFinder.h"

#include <algorithm>

namespace platform {
namespace {

using namespace lzfse;

// The match finder works on pieces of this size; matches do not cross them.
constexpr std::size_t kPieceSize = std::size_t{1} << 30;

// Cuts sequences into L/M/D triples within the value limits and groups them
// into blocks within the block limits.
class StreamEncoder {
public:
    StreamEncoder(std::span<const std::uint8_t> data, const LzfseStreamSink& sink)
        : m_data(data)
        , m_sink(sink)
    {
    }

    bool run()
    {
        for (std::size_t piece = 0; piece < m_data.size() && !m_refused; piece += kPieceSize) {
            MatchFinder finder(m_data.subspan(piece, std::min(kPieceSize, m_data.size() - piece)));
            Sequence sequence;
            while (!m_refused && finder.next(sequence)) {
                add(m_data.subspan(piece + sequence.literalStart, sequence.literalCount),
                    sequence.matchLength, sequence.distance);
            }
        }
        if (m_refused) {
            return false;
        }
        flushBlock();
        std::uint8_t end[4];
        storeLittleEndian(end, kEndOfStreamMagic);
        m_out.insert(m_out.end(), end, end + sizeof end);
        handOut();
        return !m_refused;
    }

private:
    void add(std::span<const std::uint8_t> literals, std::size_t matchLength, std::size_t distance)
    {
        while (literals.size() > kMaxLValue) {
            addTriple(literals.first(kMaxLValue), 0, 0);
            literals = literals.subspan(kMaxLValue);
        }
        std::size_t length = std::min<std::size_t>(matchLength, kMaxMValue);
        addTriple(literals, length, distance);
        for (matchLength -= length; matchLength > 0; matchLength -= length) {
            length = std::min<std::size_t>(matchLength, kMaxMValue);
            addTriple({}, length, distance);
        }
    }

    void addTriple(std::span<const std::uint8_t> literals, std::size_t matchLength,
                   std::size_t distance)
    {
        if (literals.empty() && matchLength == 0) {
            return;
        }
        if (m_lmds.size() == kMaxMatchesPerBlock ||
            m_literals.size() + literals.size() > kMaxLiteralsPerBlock) {
            flushBlock();
        }
        // The distance of a triple without match still has to lie within
        // the output; 1 does, as such a triple has literals.
        if (matchLength == 0) {
            distance = m_blockDistance != 0 ? m_blockDistance : 1;
        }
        const std::uint32_t d =
            distance == m_blockDistance ? 0 : static_cast<std::uint32_t>(distance);
        m_blockDistance = distance;
        m_lmds.push_back({static_cast<std::uint32_t>(literals.size()),
                          static_cast<std::uint32_t>(matchLength), d});
        m_literals.insert(m_literals.end(), literals.begin(), literals.end());
        m_blockBytes += literals.size() + matchLength;
    }

    void flushBlock()
    {
        if (m_lmds.empty()) {
            return;
        }
        m_blockEncoder.encode(m_literals, m_lmds, m_data.subspan(m_blockStart, m_blockBytes),
                              m_out);
        handOut();
        m_blockStart += m_blockBytes;
        m_blockBytes = 0;
        m_blockDistance = 0; // a block's first distance is always spelled out
        m_literals.clear();
        m_lmds.clear();
    }

    // The stream made so far goes to the sink, unless it refused a piece.
    void handOut()
    {
        if (!m_refused) {
            m_refused = !m_sink(m_out);
        }
        m_out.clear();
    }

    std::span<const std::uint8_t> m_data;
    const LzfseStreamSink& m_sink;
    bool m_refused = false;
    std::vector<std::uint8_t> m_out; // the block being handed out
    LzfseBlockEncoder m_blockEncoder;
    std::vector<std::uint8_t> m_literals;
    std::vector<Lmd> m_lmds;
    std::size_t m_blockStart = 0;
    std::size_t m_blockBytes = 0;
    std::size_t m_blockDistance = 0;
};

} // namespace

bool lzfseEncode(std::span<const std::uint8_t> data, const LzfseStreamSink& sink)
{
    return StreamEncoder(data, sink).run();
}

std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> stream;
    lzfseEncode(data, [&stream](std::span<const std::uint8_t> piece) {
        stream.insert(stream.end(), piece.begin(), piece.end());
        return true;
    });
    return stream;
}

} // namespace platform
