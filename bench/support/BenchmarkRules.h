#pragma once

#include "model/CustomRule.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qmbench {

// Block rules with websites for the profile, named and numbered; one in a
// hundred filters "tracker". Their identifiers count up from firstRuleID.
std::vector<qm::CustomRulePtr> makeCustomRules(std::int64_t count,
                                               const std::string& blockerProfileID,
                                               std::int64_t firstRuleID = 1'000'000'000);

} // namespace qmbench
