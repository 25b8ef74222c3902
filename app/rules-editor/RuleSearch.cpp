#include "app/rules-editor/RuleSearch.h"

#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SearchQuery.h"

#include <algorithm>
#include <unordered_set>

namespace qm {

std::vector<CustomRulePtr> searchCustomRules(SWSearchDatabase& searchDatabase,
                                             SWDataDatabase& database,
                                             std::string_view blockerProfileID,
                                             std::string_view text)
{
    const auto query = customRuleSearchQuery(text, blockerProfileID);
    if (!query) {
        return {};
    }
    std::vector<std::string> ruleIDs;
    std::unordered_set<std::string> seen;
    // The query also matches profiles whose identifiers share its tokens:
    // only the profile's own rows come back.
    for (auto& ruleID : searchDatabase.searchCustomRuleIDs(*query, blockerProfileID)) {
        if (seen.insert(ruleID).second) {
            ruleIDs.push_back(std::move(ruleID));
        }
    }
    auto rules = database.getProfileCustomRulesWithIDs(blockerProfileID, ruleIDs);
    std::stable_sort(rules.begin(), rules.end(),
                     [](const CustomRulePtr& left, const CustomRulePtr& right) {
                         return left->addDate() > right->addDate();
                     });
    return rules;
}

} // namespace qm
