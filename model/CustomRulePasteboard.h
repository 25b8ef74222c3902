#pragma once

#include "model/CustomRule.h"
#include "platform/PlistValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm {

// The clipboard payload of copied custom rules, held under
// CustomRule::kPasteboardType: a binary property list whose array holds one
// item per rule, each the rule's keyed archive
// (pasteboardPropertyListForType).

// The most rules one copy carries.
inline constexpr std::size_t kMaxPasteboardCustomRules = 999;

// The payload of the rules in order; nothing for more than
// kMaxPasteboardCustomRules or a rule that cannot be archived.
std::optional<platform::PlistData>
customRulesPasteboardData(const std::vector<CustomRulePtr>& customRules);

// The rules of a payload, in order. The clipboard is outside input: a payload
// that is not an array of data items, or holds more than
// kMaxPasteboardCustomRules items, gives none; an item that is not exactly
// one rule's archive, a rule whose action is not one of 1 to 8, and a rule
// whose filter (other than ".*") does not compile as a regular expression are
// left out, the last logged.
std::vector<CustomRulePtr> customRulesFromPasteboardData(std::span<const std::uint8_t> payload);

} // namespace qm
