#pragma once

#include "model/CustomRule.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qmbench {

// Block rules with websites for the profile, named and numbered; one in a
// hundred filters "tracker".
std::vector<qm::CustomRulePtr> makeCustomRules(std::int64_t count,
                                               const std::string& blockerProfileID);

} // namespace qmbench
