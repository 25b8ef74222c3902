#pragma once

#include "model/CustomRule.h"
#include "model/SWSharedCustomRule.h"

#include <optional>
#include <vector>

namespace qm {

class SWDataDatabase;

// The custom rules that the toolbar extension's pending rows become.
struct SharedRuleTakeover {
    // New rules, in the order of the rows that made them.
    std::vector<CustomRulePtr> added;
    // Stored website rules with the rows' websites merged in.
    std::vector<CustomRulePtr> updated;

    bool empty() const { return added.empty() && updated.empty(); }
};

// Turns pending rows (newest first) into custom rules named "New Custom Rule".
// A content rule (actions 1, 2) becomes a rule of its own under its own
// identifier; a later row of the same identifier replaces it. A website row
// (actions 3, 5, 7) adds its websites to the one rule of that action in its
// profile: the stored one (updated) or a new one. Rows of a profile the store
// lacks, rows without the text their action needs (filter, selector,
// websites) and rows of other actions are left out. Nothing when a profile
// or a stored website rule could not be read: no row is taken for one of a
// missing profile, nor a second rule of an action made.
std::optional<SharedRuleTakeover> takeOverSharedRules(const std::vector<SWSharedCustomRule>& rows,
                                                      SWDataDatabase& database);

} // namespace qm
