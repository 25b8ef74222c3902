#pragma once

#include "app/rules-editor/core/ListMenuValidation.h"
#include "model/CustomRule.h"
#include "model/ReloadOperation.h"

#include <vector>

namespace qm {

// Enabling or disabling rules of the custom-rule list: which rules change,
// to which state, and how the profile is recompiled for them. The rules are
// changed in place, as the list shares them.
class RuleStatusChange {
public:
    // With one selected row the clicked rule flips (none: nothing changes).
    // With several, the selected rules not yet in the command's state change:
    // compiling an enabled rule again would add its compiled rows twice.
    RuleStatusChange(ListCommand command, const std::vector<CustomRulePtr>& selected,
                     const CustomRulePtr& clicked);

    // The rules that change, in the order given.
    const std::vector<CustomRulePtr>& rules() const { return m_rules; }
    // Whether they become enabled.
    bool enables() const { return m_enables; }
    // Add for enabled rules, remove for disabled ones.
    ReloadOperation operation() const;

    // Gives the rules their new state.
    void apply() const;
    // Gives them their old state back (the store did not take the new one).
    void undo() const;

private:
    void setState(bool active) const;

    std::vector<CustomRulePtr> m_rules;
    bool m_enables = false;
};

} // namespace qm
