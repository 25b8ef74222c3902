#pragma once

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

// Splits data into sequences: hash chains over 4-byte prefixes, a bounded
// search, a preference for the previous distance and one step of lazy
// matching. Distances stay within what LZFSE can express. Positions are
// 32-bit, so the data must be shorter than 4 GiB.
class MatchFinder {
public:
    explicit MatchFinder(std::span<const std::uint8_t> data);

    // The next sequence; false once the data is used up.
    bool next(Sequence& sequence);

private:
    struct Match {
        std::size_t length = 0;
        std::size_t distance = 0;
    };

    std::uint32_t hashAt(std::size_t position) const;
    void insertUpTo(std::size_t end);
    Match findMatch(std::size_t position, int candidates) const;
    std::size_t matchLength(std::size_t position, std::size_t candidate) const;
    bool isWorthIt(const Match& match) const;

    std::span<const std::uint8_t> m_data;
    int m_hashBits;
    std::vector<std::uint32_t> m_heads; // by hash: last position + 1, 0 when none
    std::vector<std::uint32_t> m_chain; // by position in the window: previous position + 1
    std::size_t m_inserted = 0;         // positions below are in the chains
    std::size_t m_position = 0;         // where the search goes on
    std::size_t m_anchor = 0;           // first literal not yet handed out
    std::size_t m_lastDistance = 0;
};

} // namespace platform::lzfse
