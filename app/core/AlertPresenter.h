#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// The platform's alert styles, by their raw values.
enum class AlertStyle : std::uint64_t {
    warning = 0,
    informational = 1,
    critical = 2,
};

// The button that closed a modal alert, as the platform numbers it.
using ModalResponse = std::int64_t;
inline constexpr ModalResponse kAlertFirstButtonReturn = 1000;
inline constexpr ModalResponse kAlertSecondButtonReturn = 1001;

// One modal alert: its texts (already localised) and its buttons, first
// button first.
struct Alert {
    AlertStyle style = AlertStyle::warning;
    std::string messageText;
    std::optional<std::string> informativeText;
    std::vector<std::string> buttons;
};

// Shows alerts; the window supplies one, tests a recording one.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Runs the alert modally on the main thread; the button pressed.
    virtual ModalResponse runModal(const Alert& alert) = 0;
};

} // namespace qm
