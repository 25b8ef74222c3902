#pragma once

#include "model/BlockerTypes.h"

#include <optional>
#include <span>

namespace qm {

// A group of built-in rules, 1 to 7: the rules that one switch of a profile
// takes from the built-in rules store, by their blocker and actions.
struct RuleGroup {
    BlockerType blocker;
    // The actions of the group's rules, in the order their compiled rows are
    // removed.
    std::span<const BlockerAction> actions;
};

// The group of this number; none outside 1 to 7.
std::optional<RuleGroup> ruleGroup(int group);

} // namespace qm
