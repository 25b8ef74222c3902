#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::lzfse {

// A run of literals followed by a match that copies `matchLength` bytes from
// `distance` back. The last sequence of the data may have no match.
struct Sequence {
    std::size_t literalStart = 0;
    std::size_t literalCount = 0;
    std::size_t matchLength = 0;
    std::size_t distance = 0;
};

// Splits data into sequences. A hash table of buckets keeps, for each hash
// of a 4-byte prefix, the last few positions with their four bytes, so that
// candidates that cannot match are passed over without reading the data; a
// preference for the previous distance and one step of lazy matching. Long
// runs without a match are searched with growing steps, so incompressible
// data goes by quickly. Distances stay within what LZFSE can express.
// Positions are 32-bit, so the data must be shorter than 4 GiB.
class MatchFinder {
public:
    explicit MatchFinder(std::span<const std::uint8_t> data);

    // The next sequence; false once the data is used up.
    bool next(Sequence& sequence);

private:
    static constexpr std::size_t kWays = 4;

    // Half a cache line: the latest position first.
    struct Bucket {
        std::array<std::uint32_t, kWays> positions;
        std::array<std::uint32_t, kWays> prefixes;
    };

    struct Match {
        std::size_t length = 0;
        std::size_t distance = 0;
    };

    Bucket& bucketOf(std::uint32_t prefix);
    static void push(Bucket& bucket, std::size_t position, std::uint32_t prefix);
    void insert(std::size_t position);
    void insertRange(std::size_t begin, std::size_t end);
    // The best match at `position`, which is then inserted.
    Match findAndInsert(std::size_t position);
    std::size_t matchLength(std::size_t position, std::size_t candidate) const;
    bool isWorthIt(const Match& match) const;
    // Moves the start of the match at m_position back over the literals
    // before it that match too.
    void extendBackwards(Match& match);

    std::span<const std::uint8_t> m_data;
    int m_hashBits;
    std::vector<Bucket> m_buckets;
    std::size_t m_position = 0; // where the search goes on
    std::size_t m_anchor = 0;   // first literal not yet handed out
    std::size_t m_lastDistance = 0;
};

} // namespace platform::lzfse
