/*
 * Maps identifiers to numbers in a linear-probing hash table whose size is a power of two, kept at
 * most half full by doubling. `keepFirstOfEach` uses the table to drop repeated identifiers in one
 * pass while keeping their order.
 */
#include "storage/IdentifierIndex.h"

#include <bit>
#include <functional>

namespace qm {
namespace {

// At most half the slots hold an identifier: probes stay short.
std::size_t slotCountFor(std::size_t count)
{
    // A power of two lets the hash be masked instead of divided; e.g. count 5 gives bit_ceil(12) =
    // 16 slots, and count 0 still gives 2.
    return std::bit_ceil(count * 2 + 2);
}

} // namespace

void keepFirstOfEach(std::vector<std::string>& identifiers)
{
    // Which to keep is settled before any moves: the index views the
    // identifiers where they are.
    std::vector<bool> firstOfItsKind(identifiers.size());
    IdentifierIndex met(identifiers.size());
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        // insert reports true only for the first occurrence; the stored number 0 is never read
        // back.
        firstOfItsKind[index] = met.insert(identifiers[index], 0).second;
    }
    std::size_t kept = 0;
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        if (firstOfItsKind[index]) {
            if (kept != index) {
                identifiers[kept] = std::move(identifiers[index]);
            }
            ++kept;
        }
    }
    identifiers.resize(kept);
}

IdentifierIndex::IdentifierIndex(std::size_t count)
    : m_slots(slotCountFor(count))
{
}

std::uint32_t IdentifierIndex::hashOf(std::string_view identifier)
{
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(identifier));
}

bool IdentifierIndex::holds(const Slot& slot, std::string_view identifier, std::uint32_t hash)
{
    return slot.hash == hash && std::string_view(slot.data, slot.size) == identifier;
}

std::size_t IdentifierIndex::placeOf(std::string_view identifier, std::uint32_t hash) const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t place = hash & mask;
    // The loop ends because the table is never full: insert grows before used slots pass half.
    while (m_slots[place].number != kNone && !holds(m_slots[place], identifier, hash)) {
        place = (place + 1) & mask;
    }
    return place;
}

std::pair<std::uint32_t&, bool> IdentifierIndex::insert(std::string_view identifier,
                                                        std::uint32_t number)
{
    const auto hash = hashOf(identifier);
    auto place = placeOf(identifier, hash);
    if (m_slots[place].number != kNone) {
        return {m_slots[place].number, false};
    }
    // Grows before more than half the slots would be used; e.g. 8 slots take a fourth identifier,
    // and a fifth doubles them to 16.
    if ((m_used + 1) * 2 > m_slots.size()) {
        grow();
        // Doubling rehashes every slot, so the free place must be found again in the new array.
        place = placeOf(identifier, hash);
    }
    m_slots[place] = {identifier.data(), static_cast<std::uint32_t>(identifier.size()), hash,
                      number};
    ++m_used;
    return {m_slots[place].number, true};
}

std::uint32_t IdentifierIndex::find(std::string_view identifier) const
{
    return m_slots[placeOf(identifier, hashOf(identifier))].number;
}

void IdentifierIndex::grow()
{
    auto slots = std::exchange(m_slots, std::vector<Slot>(m_slots.size() * 2));
    for (const auto& slot : slots) {
        if (slot.number != kNone) {
            m_slots[placeOf({slot.data, slot.size}, slot.hash)] = slot;
        }
    }
}

} // namespace qm
