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
    // Where the keyboard focus goes when the pane's control that had it went
    // with the work it started (the examples' button, once they are added).
    virtual QWidget* focusAfterPaneWork() const { return nullptr; }

protected:
    ~CRDetailViewControllerDelegate() = default;
};

} // namespace qm
