#pragma once

#include "model/CustomRule.h"

#include <string_view>

namespace qm {

// Whether the rule can be duplicated: a website rule cannot, as a profile's
// rule of each website action has the profile's fixed identifier.
bool duplicable(const CustomRule& rule);

// The copy the list puts on top: every field (the dates too, so that it
// stands next to the rule after a reload), the name made by the format from
// the rule's name (each "%@" stands for it) and a new identifier in the
// profile.
CustomRulePtr duplicateOf(const CustomRule& rule, std::string_view nameFormat,
                          std::string_view blockerProfileID);

} // namespace qm
