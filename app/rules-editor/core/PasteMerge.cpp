/*
 * Splits the rules returned by CustomRule::pasteCustomRules into new rules and stored website
 * rules. The stored rules are recognised by pointer identity with the map's values, and the merged
 * ones are then ordered by action.
 */
#include "app/rules-editor/core/PasteMerge.h"

#include <algorithm>

namespace qm {

PastePlan planPaste(const std::vector<CustomRulePtr>& pasted,
                    const std::map<BlockerAction, CustomRulePtr>& storedWebsiteRules,
                    std::string_view blockerProfileID)
{
    PastePlan plan;
    for (auto& rule : CustomRule::pasteCustomRules(pasted, storedWebsiteRules, blockerProfileID)) {
        const bool stored = std::ranges::any_of(
            storedWebsiteRules, [&rule](const auto& entry) { return entry.second == rule; });
        (stored ? plan.merged : plan.added).push_back(std::move(rule));
    }
    std::ranges::sort(plan.merged, {}, [](const CustomRulePtr& rule) { return rule->action(); });
    return plan;
}

} // namespace qm
