#pragma once

#include "app/rules-editor/RuleFormMode.h"
#include "model/CustomRule.h"

#include <cstdint>

namespace qm {

// What the rule list asks of the page that holds it: the right-hand column
// shows a rule (or nothing) or the form, and an open form is closed. Main
// thread only.
class CRListViewControllerDelegate {
public:
    // Shows the rule, or nothing for null; `rows` is the number of selected
    // rows.
    virtual void showDetailCustomViewItem(const CustomRulePtr& rule, std::int64_t rows,
                                          bool animated) = 0;
    // Opens the form for a new rule of the action (mode newRule, rule null)
    // or for the rule.
    virtual void showAddCustomViewItem(const CustomRulePtr& rule, RuleFormMode mode,
                                       std::int64_t action) = 0;
    // Cancels the open form as its Cancel button does; the list hears it.
    virtual void cancelAddCustomViewItem() = 0;

protected:
    ~CRListViewControllerDelegate() = default;
};

} // namespace qm
