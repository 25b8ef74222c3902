#pragma once

namespace qm {

// What the core asks of the main window's controller, which hands itself to
// the hub when the main window loads.
class WindowController {
public:
    virtual ~WindowController() = default;

    // Brings the main window to the front and makes it the key window.
    virtual void showMainWindow() = 0;
};

} // namespace qm
