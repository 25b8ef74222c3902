#include "platform/compression/MatchFinder.h"

#include "platform/compression/LittleEndian.h"
#include "platform/compression/LzfseFormat.h"

#include <algorithm>
#include <bit>

namespace platform::lzfse {
namespace {

constexpr int kMostHashBits = 17; // fewer for short data, which then starts faster
constexpr std::size_t kWindowSize = std::size_t{1} << 18; // above kMaxDValue
constexpr std::size_t kMinMatch = 4;
constexpr int kMaxCandidates = 16;
constexpr std::size_t kGoodEnoughLength = 128; // stop searching, no lazy step
constexpr std::size_t kDecentLength = 8;       // the lazy step searches less

static_assert(kWindowSize > kMaxDValue);

} // namespace

MatchFinder::MatchFinder(std::span<const std::uint8_t> data)
    : m_data(data)
    , m_hashBits(std::clamp(static_cast<int>(std::bit_width(data.size())), 8, kMostHashBits))
    , m_heads(std::size_t{1} << m_hashBits, 0)
    , m_chain(std::min(kWindowSize, std::bit_ceil(std::max<std::size_t>(data.size(), 1))), 0)
{
}

std::uint32_t MatchFinder::hashAt(std::size_t position) const
{
    return (loadLittleEndian<std::uint32_t>(m_data.data() + position) * 2654435761u) >>
           (32 - m_hashBits);
}

void MatchFinder::insertUpTo(std::size_t end)
{
    const std::size_t last =
        std::min(end, m_data.size() < kMinMatch ? 0 : m_data.size() - kMinMatch + 1);
    const std::size_t mask = m_chain.size() - 1;
    for (; m_inserted < last; ++m_inserted) {
        std::uint32_t& head = m_heads[hashAt(m_inserted)];
        m_chain[m_inserted & mask] = head;
        head = static_cast<std::uint32_t>(m_inserted + 1);
    }
}

std::size_t MatchFinder::matchLength(std::size_t position, std::size_t candidate) const
{
    const std::uint8_t* a = m_data.data() + position;
    const std::uint8_t* b = m_data.data() + candidate;
    const std::size_t limit = m_data.size() - position;
    std::size_t length = 0;
    while (length + 8 <= limit) {
        const std::uint64_t difference = loadLittleEndian<std::uint64_t>(a + length) ^
                                         loadLittleEndian<std::uint64_t>(b + length);
        if (difference != 0) {
            return length + static_cast<std::size_t>(std::countr_zero(difference)) / 8;
        }
        length += 8;
    }
    while (length < limit && a[length] == b[length]) {
        ++length;
    }
    return length;
}

MatchFinder::Match MatchFinder::findMatch(std::size_t position, int candidates) const
{
    Match repeat;
    if (m_lastDistance != 0 && m_lastDistance <= position) {
        repeat = {matchLength(position, position - m_lastDistance), m_lastDistance};
        if (repeat.length >= kGoodEnoughLength) {
            return repeat;
        }
    }
    const std::size_t mask = m_chain.size() - 1;
    const std::size_t limit = m_data.size() - position;
    Match best;
    std::uint32_t next = m_heads[hashAt(position)];
    for (int tries = candidates; next != 0 && tries > 0 && best.length < limit; --tries) {
        const std::size_t candidate = next - 1;
        if (position - candidate > kMaxDValue) {
            break;
        }
        next = m_chain[candidate & mask];
        if (m_data[candidate + best.length] != m_data[position + best.length]) {
            continue;
        }
        const std::size_t length = matchLength(position, candidate);
        if (length > best.length) {
            best = {length, position - candidate};
            if (length >= kGoodEnoughLength) {
                break;
            }
        }
    }
    // The previous distance costs next to nothing to repeat: a new one has to
    // be longer by two bytes to win.
    return repeat.length >= 3 && repeat.length + 2 > best.length ? repeat : best;
}

bool MatchFinder::isWorthIt(const Match& match) const
{
    if (match.distance == m_lastDistance) {
        return match.length >= 3;
    }
    // A short match far back costs about as much as its literals.
    return match.length > kMinMatch || (match.length == kMinMatch && match.distance <= 8192);
}

bool MatchFinder::next(Sequence& sequence)
{
    const std::size_t size = m_data.size();
    while (m_position + kMinMatch <= size) {
        insertUpTo(m_position);
        Match match = findMatch(m_position, kMaxCandidates);
        if (!isWorthIt(match)) {
            ++m_position;
            continue;
        }
        // One step of lazy matching: a longer match one byte on wins.
        while (match.length < kGoodEnoughLength && m_position + 1 + kMinMatch <= size) {
            insertUpTo(m_position + 1);
            const Match later =
                findMatch(m_position + 1,
                          match.length >= kDecentLength ? kMaxCandidates / 2 : kMaxCandidates);
            if (later.length <= match.length || !isWorthIt(later)) {
                break;
            }
            ++m_position;
            match = later;
        }
        sequence = {m_anchor, m_position - m_anchor, match.length, match.distance};
        m_position += match.length;
        m_anchor = m_position;
        m_lastDistance = match.distance;
        return true;
    }
    if (m_anchor < size) {
        sequence = {m_anchor, size - m_anchor, 0, 0};
        m_anchor = m_position = size;
        return true;
    }
    return false;
}

} // namespace platform::lzfse
