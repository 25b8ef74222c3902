#pragma once

#include "model/CustomRule.h"

namespace qm {

// What the rule form reports to its delegate, the rule list, always from the
// main queue. An operation the delegate does not override does nothing.
class CRAddViewControllerDelegate {
public:
    // A new rule was stored.
    virtual void customRuleAdded(const CustomRulePtr&) {}
    // The edited rule as saved (also when nothing changed).
    virtual void customRuleUpdated(const CustomRulePtr&) {}
    virtual void customRuleCancelled() {}

protected:
    ~CRAddViewControllerDelegate() = default;
};

} // namespace qm
