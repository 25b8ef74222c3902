#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

// A number for each identifier, found by hash in one open-addressing array: a
// look-up reads a slot or two of it instead of a node of its own, which counts
// when a search picks among a hundred thousand rules. The index keeps views:
// the identifiers' characters must outlive it, unmoved.
class IdentifierIndex {
public:
    // Never a stored number.
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Room for `count` identifiers before the array grows.
    explicit IdentifierIndex(std::size_t count);

    // The identifier's number, and whether it was stored now as `number`
    // (below kNone; false: it had one, which is left as it was).
    std::pair<std::uint32_t&, bool> insert(std::string_view identifier, std::uint32_t number);
    // The identifier's number, or kNone.
    std::uint32_t find(std::string_view identifier) const;

private:
    struct Slot {
        const char* data = nullptr;
        std::uint32_t size = 0;
        // Compared before the characters, which are elsewhere in memory.
        std::uint32_t hash = 0;
        std::uint32_t number = kNone;
    };

    static std::uint32_t hashOf(std::string_view identifier);
    static bool holds(const Slot& slot, std::string_view identifier, std::uint32_t hash);
    // The identifier's slot, or the free one where it would go.
    std::size_t placeOf(std::string_view identifier, std::uint32_t hash) const;
    void grow();

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

// Removes the identifiers met before, in place, keeping the order.
void keepFirstOfEach(std::vector<std::string>& identifiers);

} // namespace qm
