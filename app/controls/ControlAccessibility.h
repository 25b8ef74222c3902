#pragma once

#include <QAccessible>
#include <optional>

namespace qm {

// A control whose accessibility press works it; false when it refused.
class AccessiblePressable {
public:
    virtual bool accessibilityPerformPress() = 0;
    // Whether a control that stays pressed (a page item) is so now; nothing
    // for a plain button.
    virtual std::optional<bool> accessibilityChecked() const { return std::nullopt; }
    // What a screen reader calls the control.
    virtual QAccessible::Role accessibilityRole() const { return QAccessible::Button; }

protected:
    ~AccessiblePressable() = default;
};

// Registers the accessibility of the drawn controls with Qt: the switch as a
// check box with the value 1 or 0 and a toggle, every other pressable control
// in its role (a button unless it says otherwise: a link) with a press
// (checkable when it stays pressed), whose
// description is its tool tip unless that repeats its name; plain scroll areas
// that answer no child past their last; tab bars whose current tab is
// selected (TabBarAccessible); popovers as windows of the
// application, which lists its shown popups among its windows; and announces
// the widget tree's changes (announceStructureChanges). Once per process,
// before the application's interface is first asked for; main thread only.
void installControlAccessibility();

} // namespace qm
