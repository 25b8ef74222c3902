/*
 * Searches custom rules in three steps: it builds a query from the text, takes matching rule
 * identifiers from the search store, then reads those rules of the profile from the data store,
 * newest first.
 */
#include "app/core/RuleSearch.h"

#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SearchQuery.h"

#include <algorithm>
#include <string>

namespace qm {

std::vector<CustomRulePtr> searchCustomRules(SWSearchDatabase& searchDatabase,
                                             SWDataDatabase& database,
                                             std::string_view blockerProfileID,
                                             std::string_view text)
{
    const auto query = customRuleSearchQuery(text, blockerProfileID);
    // A text that yields no query returns an empty list without touching either store.
    if (!query) {
        return {};
    }
    // The query also matches profiles whose identifiers share its tokens:
    // only the profile's own rows come back.
    auto rules = database.getProfileCustomRulesWithIDs(
        blockerProfileID, searchDatabase.searchCustomRuleIDs(*query, blockerProfileID));
    // A stable sort keeps rules with equal add dates in the order the data store returned them.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const CustomRulePtr& left, const CustomRulePtr& right) {
                         return left->addDate() > right->addDate();
                     });
    return rules;
}

} // namespace qm
