#include "platform/compression/MatchFinder.h"

#include "platform/compression/LittleEndian.h"
#include "platform/compression/LzfseFormat.h"

#include <algorithm>
#include <bit>

namespace platform::lzfse {
namespace {

constexpr int kMostHashBits = 15;
constexpr std::size_t kMinMatch = 4;
constexpr std::size_t kGoodEnoughLength = 128; // stop searching
constexpr std::size_t kLazyLength = 64;        // a shorter match looks one byte on
// Positions inside a long match go into the table only near its ends.
constexpr std::size_t kInsertedMatchEnds = 16;
// After 2^kMissShift positions without a match the search steps two bytes,
// then three, and so on until a match is found.
constexpr int kMissShift = 6;

std::uint32_t prefixAt(const std::uint8_t* bytes)
{
    return loadLittleEndian<std::uint32_t>(bytes);
}

// Puts the value first and moves the others one way on, the last dropped.
// Element by element: a call to memmove would cost more than the copy.
template <std::size_t N> void pushFront(std::array<std::uint32_t, N>& ways, std::uint32_t value)
{
    const auto old = ways;
    ways[0] = value;
    for (std::size_t way = 1; way < N; ++way) {
        ways[way] = old[way - 1];
    }
}

// A bucket for every 8 bytes of short data, up to 2^13 buckets; then one
// for every 256 bytes, up to 2^kMostHashBits. A smaller table is cleared
// sooner and stays in nearer caches.
int hashBitsFor(std::size_t size)
{
    const int bits = static_cast<int>(std::bit_width(size));
    return std::clamp(std::max(std::min(bits - 3, 13), bits - 8), 6, kMostHashBits);
}

} // namespace

MatchFinder::MatchFinder(std::span<const std::uint8_t> data)
    : m_data(data)
    , m_hashBits(hashBitsFor(data.size()))
    , m_buckets(std::size_t{1} << m_hashBits, Bucket{})
{
}

MatchFinder::Bucket& MatchFinder::bucketOf(std::uint32_t prefix)
{
    return m_buckets[(prefix * 2654435761u) >> (32 - m_hashBits)];
}

void MatchFinder::push(Bucket& bucket, std::size_t position, std::uint32_t prefix)
{
    pushFront(bucket.positions, static_cast<std::uint32_t>(position + 1));
    pushFront(bucket.prefixes, prefix);
}

void MatchFinder::insert(std::size_t position)
{
    const std::uint32_t prefix = prefixAt(m_data.data() + position);
    push(bucketOf(prefix), position, prefix);
}

void MatchFinder::insertRange(std::size_t begin, std::size_t end)
{
    end = std::min(end, m_data.size() - kMinMatch + 1);
    if (end - std::min(begin, end) > 2 * kInsertedMatchEnds) {
        for (std::size_t position = begin; position < begin + kInsertedMatchEnds; ++position) {
            insert(position);
        }
        begin = end - kInsertedMatchEnds;
    }
    for (std::size_t position = begin; position < end; ++position) {
        insert(position);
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

MatchFinder::Match MatchFinder::findAndInsert(std::size_t position)
{
    const std::uint32_t prefix = prefixAt(m_data.data() + position);
    // The table is larger than the nearer caches: the bucket the search two
    // bytes on reads is fetched ahead.
    if (position + 2 + kMinMatch <= m_data.size()) {
        __builtin_prefetch(&bucketOf(prefixAt(m_data.data() + position + 2)));
    }
    Match repeat;
    if (m_lastDistance != 0 && m_lastDistance <= position) {
        // Only a repeat of three bytes or more counts; fewer are passed over
        // without measuring.
        const std::uint32_t earlier = prefixAt(m_data.data() + position - m_lastDistance);
        if (((prefix ^ earlier) & 0xFFFFFFu) == 0) {
            repeat = {matchLength(position, position - m_lastDistance), m_lastDistance};
        }
    }
    Bucket& bucket = bucketOf(prefix);
    unsigned same = 0;
    for (std::size_t way = 0; way < kWays; ++way) {
        same |= static_cast<unsigned>(bucket.prefixes[way] == prefix && bucket.positions[way] != 0)
                << way;
    }
    Match best;
    const std::size_t limit = m_data.size() - position;
    for (; same != 0 && best.length < kGoodEnoughLength && best.length < limit; same &= same - 1) {
        const std::size_t candidate = bucket.positions[std::countr_zero(same)] - 1;
        const std::size_t distance = position - candidate;
        if (distance > kMaxDValue) {
            break; // the ways further on are older still
        }
        if (m_data[candidate + best.length] != m_data[position + best.length]) {
            continue;
        }
        const std::size_t length =
            kMinMatch + matchLength(position + kMinMatch, candidate + kMinMatch);
        if (length > best.length) {
            best = {length, distance};
        }
    }
    push(bucket, position, prefix);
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

void MatchFinder::extendBackwards(Match& match)
{
    while (m_position > m_anchor && m_position > match.distance &&
           m_data[m_position - 1] == m_data[m_position - 1 - match.distance]) {
        --m_position;
        ++match.length;
    }
}

bool MatchFinder::next(Sequence& sequence)
{
    const std::size_t size = m_data.size();
    std::size_t misses = 0;
    while (m_position + kMinMatch <= size) {
        Match match = findAndInsert(m_position);
        if (!isWorthIt(match)) {
            m_position += 1 + (++misses >> kMissShift);
            continue;
        }
        // One step of lazy matching: a longer match one byte on wins.
        std::size_t inserted = m_position + 1;
        while (match.length < kLazyLength && m_position + 1 + kMinMatch <= size) {
            const Match later = findAndInsert(m_position + 1);
            inserted = m_position + 2;
            if (later.length <= match.length || !isWorthIt(later)) {
                break;
            }
            ++m_position;
            match = later;
        }
        extendBackwards(match);
        sequence = {m_anchor, m_position - m_anchor, match.length, match.distance};
        m_position += match.length;
        insertRange(inserted, m_position);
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
