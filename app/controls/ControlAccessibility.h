#pragma once

namespace qm {

// A control whose accessibility press works it; false when it refused.
class AccessiblePressable {
public:
    virtual bool accessibilityPerformPress() = 0;

protected:
    ~AccessiblePressable() = default;
};

// Registers the accessibility of the drawn controls with Qt: the switch as a
// check box with the value 1 or 0 and a toggle, every other pressable control
// as a button with a press; and announces the widget tree's changes
// (announceStructureChanges). Once per process; main thread only.
void installControlAccessibility();

} // namespace qm
