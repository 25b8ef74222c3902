#pragma once

#include "model/BlockerTypes.h"

class QWidget;

namespace qm {

// What the detail pane hands to its delegate, the rule list. An operation the
// delegate does not override does nothing.
class CRDetailViewControllerDelegate {
public:
    // The user asked for a new rule of the action.
    virtual void addCustomRuleDetailAction(BlockerAction) {}
    // The user asked to edit the selected rule.
    virtual void editCustomRuleDetailAction() {}
    // The user asked to share the selected rules; the button anchors the
    // sharing choice.
    virtual void shareCustomRuleDetailAction(QWidget*) {}
    // The selected profile's rules could not be read.
    virtual bool rulesUnread() const { return false; }

protected:
    ~CRDetailViewControllerDelegate() = default;
};

} // namespace qm
