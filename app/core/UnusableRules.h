#pragma once

#include "compiler/RuleChecker.h"
#include "model/CustomRule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The alert of rules that arrived by import or paste and were stored off:
// "%ld" their number, "%@" their names; of one rule, "%@" its name.
inline constexpr std::string_view kRulesTurnedOffFormat =
    "%ld rules the browser can't use were added turned off: %@";
inline constexpr std::string_view kRuleTurnedOffFormat =
    "One rule the browser can't use was added turned off: %@";

// Turns off the enabled rules of a batch, before it is stored, that the
// browser cannot use: those with a filter, selector or website longer than
// kMaxRuleFieldLength, those with a resource or load type it does not know,
// and those it refuses when it judges the others (`check`: in one go for the
// whole batch).
// The rules turned off, in the batch's order. When the browser cannot judge
// them, the others are kept as they are (logged), as the rule form saves a
// rule it could not have checked. Blocks while the browser judges.
std::vector<CustomRulePtr> turnOffUnusableRules(const std::vector<CustomRulePtr>& rules,
                                                const RuleChecker& check);

// The rules of `rules` that `added` holds, in order: those stored as rules of
// their own, not merged into a website rule of their action.
std::vector<CustomRulePtr> addedAlone(const std::vector<CustomRulePtr>& rules,
                                      const std::vector<CustomRulePtr>& added);

// The alert's text, localised, naming the first rules and marking the others
// with "…"; nothing without rules.
std::optional<std::string> rulesTurnedOffMessage(const std::vector<CustomRulePtr>& rules);

} // namespace qm
