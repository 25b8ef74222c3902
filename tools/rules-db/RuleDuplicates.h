#pragma once

#include "tools/rules-db/RuleRow.h"

#include <string>
#include <vector>

namespace qm {

// Messages ("file:line: message") for every rule that repeats an identifier
// already used, or repeats a rule of its family in the same language or in
// English, which every language set includes. `rules` are in source order.
std::vector<std::string> duplicateRuleErrors(const std::vector<RuleRow>& rules);

} // namespace qm
