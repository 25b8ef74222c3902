#pragma once

#include "model/BlockerTypes.h"

#include <cstdint>
#include <string_view>

namespace qm {

// What the application keeps about each profile's custom rules besides the
// records: the rule selected in the profile's list and the profile's running
// rule number. The profile and rule operations report to it; each report is
// saved before it returns.
class RuleBookkeeping {
public:
    virtual ~RuleBookkeeping() = default;

    // A new profile, with no rule selected.
    virtual void addProfileSelection(std::string_view blockerProfileID) = 0;
    // Forgets the profile's selection; a profile without one (or without an
    // identifier) changes nothing, yet the bookkeeping is saved.
    virtual void removeProfileSelection(const OptString& blockerProfileID) = 0;
    // The profile's running custom-rule number (0 when it has none), counted up.
    virtual std::int64_t nextCustomRuleNumber(std::string_view blockerProfileID) = 0;
};

} // namespace qm
