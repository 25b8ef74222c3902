#pragma once

#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <optional>

namespace qm {

// Disables controls while work runs behind them, and gives the keyboard focus
// back when it ends. Qt hands the focus of a control it disables on to the
// next one of the window (from the rule list, the profile list, where Delete
// offers to delete the profile); so while the guard lives the focus is held by
// nobody, and at its end it goes back to the widget that had it, or to
// `fallback` when that one can no longer take it (hidden, disabled, gone). A
// focus that someone put elsewhere meanwhile stays there. The owner enables
// the controls again, by its own rules, before the guard ends. The window made
// active again meanwhile (an alert or a panel closed) does not count as
// someone's focus: Qt then gives it to the window's first control, and the
// guard still gives it back. Main thread only.
class BusyWhile {
public:
    explicit BusyWhile(QWidget* fallback = nullptr);
    ~BusyWhile();
    BusyWhile(const BusyWhile&) = delete;
    BusyWhile& operator=(const BusyWhile&) = delete;

    // Disables the controls, holding the focus when one of them has it.
    void disable(std::initializer_list<QWidget*> controls);

private:
    class ActivationFocus;

    QPointer<QWidget> m_window;
    // The widget that had the focus in one of the controls.
    QPointer<QWidget> m_focus;
    QPointer<QWidget> m_fallback;
    // The control Qt gave the focus to as the window became active again.
    std::unique_ptr<ActivationFocus> m_activationFocus;
};

// Whether a guard holds the focus of `window` for work that still runs: the
// focus is then nobody's only until the guard gives it back.
bool focusHeldForWork(const QWidget* window);

// Disables the controls under the guard that runs, or under a new one.
void disableWhileBusy(std::optional<BusyWhile>& busy, std::initializer_list<QWidget*> controls,
                      QWidget* fallback = nullptr);

} // namespace qm
