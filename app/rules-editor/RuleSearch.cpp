#include "app/rules-editor/RuleSearch.h"

#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SearchQuery.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>

namespace qm {
namespace {

// Removes the identifiers met before, in place, keeping the order. The
// places of those kept are found by hash in an open-addressing table.
void keepFirstOfEach(std::vector<std::string>& identifiers)
{
    constexpr std::uint32_t kFree = UINT32_MAX;
    // At most half full.
    std::vector<std::uint32_t> slots(std::bit_ceil(identifiers.size() * 2 + 1), kFree);
    const std::size_t mask = slots.size() - 1;
    std::uint32_t count = 0;
    for (auto& identifier : identifiers) {
        const std::size_t hash = std::hash<std::string>{}(identifier);
        std::size_t place = hash & mask;
        while (slots[place] != kFree && identifiers[slots[place]] != identifier) {
            place = (place + 1) & mask;
        }
        if (slots[place] != kFree) {
            continue;
        }
        // Those before `count` are kept, each in its final place.
        if (&identifier != &identifiers[count]) {
            identifiers[count] = std::move(identifier);
        }
        slots[place] = count++;
    }
    identifiers.resize(count);
}

} // namespace

std::vector<CustomRulePtr> searchCustomRules(SWSearchDatabase& searchDatabase,
                                             SWDataDatabase& database,
                                             std::string_view blockerProfileID,
                                             std::string_view text)
{
    const auto query = customRuleSearchQuery(text, blockerProfileID);
    if (!query) {
        return {};
    }
    // The query also matches profiles whose identifiers share its tokens:
    // only the profile's own rows come back.
    auto ruleIDs = searchDatabase.searchCustomRuleIDs(*query, blockerProfileID);
    keepFirstOfEach(ruleIDs);
    auto rules = database.getProfileCustomRulesWithIDs(blockerProfileID, ruleIDs);
    std::stable_sort(rules.begin(), rules.end(),
                     [](const CustomRulePtr& left, const CustomRulePtr& right) {
                         return left->addDate() > right->addDate();
                     });
    return rules;
}

} // namespace qm
