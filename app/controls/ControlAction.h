#pragma once

#include <functional>

class QKeyEvent;
class QWidget;

namespace qm {

// What a control sends when it acts: the target's action, bound by the caller
// (a control without one ignores what would send it).
using ControlAction = std::function<void()>;

// The action of a drawn control and the ways it is sent.
class ControlTarget {
public:
    const ControlAction& action() const { return m_action; }
    void setAction(ControlAction action) { m_action = std::move(action); }

protected:
    ~ControlTarget() = default;

    // Sends the action when one is set.
    void sendAction() const;
    // The space bar works the control that has the focus: sends the action and
    // answers true for it; any other key is left to the control.
    bool sendActionOnSpaceBar(const QWidget& control, QKeyEvent* event) const;

private:
    ControlAction m_action;
};

} // namespace qm
