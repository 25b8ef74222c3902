#pragma once

#include "tools/rules-db/RuleRow.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// The built-in rule group (1 ads, 2 ad hiding, 3 tracking, 4 social widgets,
// 5 social-widget hiding, 6 privacy banners, 7 banner hiding) that selects the
// rule; nothing for a rule that no group selects.
std::optional<int> ruleGroupOf(const RuleRow& rule);

// The number of English rules in each group, group 1 first.
std::array<std::int64_t, 7> englishRuleCounts(const std::vector<RuleRow>& rules);

// The C++ header that hands the counts to the application as
// `qm::kBuiltInRuleCounts`.
std::string ruleStatsHeader(const std::array<std::int64_t, 7>& counts);

} // namespace qm
