#pragma once

#include <cstdint>

namespace qm {

// What the rule form opens for.
enum class RuleFormMode : std::int64_t {
    newRule = 1,  // a new rule of the given action
    editRule = 2, // the given rule
};

} // namespace qm
