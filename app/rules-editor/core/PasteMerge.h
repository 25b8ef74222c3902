#pragma once

#include "model/CustomRule.h"

#include <map>
#include <string_view>
#include <vector>

namespace qm {

// Where pasted rules go in a profile.
struct PastePlan {
    // New rules of the profile, in clipboard order.
    std::vector<CustomRulePtr> added;
    // The profile's stored website rules that took pasted websites, in
    // action order (allow, block, secure websites).
    std::vector<CustomRulePtr> merged;
};

// Places the pasted rules into the profile: each gets its identifier there;
// a website rule folds its websites into the profile's stored rule of its
// action (given by action, read from the store by the profile's fixed
// identifier), or into the first pasted rule of that action when the profile
// has none. The stored rules are changed in place.
PastePlan planPaste(const std::vector<CustomRulePtr>& pasted,
                    const std::map<BlockerAction, CustomRulePtr>& storedWebsiteRules,
                    std::string_view blockerProfileID);

} // namespace qm
