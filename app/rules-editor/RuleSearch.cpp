#include "app/rules-editor/RuleSearch.h"

#include "storage/IdentifierIndex.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SearchQuery.h"

#include <algorithm>
#include <string>

namespace qm {
namespace {

// Removes the identifiers met before, in place, keeping the order.
void keepFirstOfEach(std::vector<std::string>& identifiers)
{
    // Which to keep is settled before any moves: the index views the
    // identifiers where they are.
    std::vector<bool> firstOfItsKind(identifiers.size());
    IdentifierIndex met(identifiers.size());
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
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
