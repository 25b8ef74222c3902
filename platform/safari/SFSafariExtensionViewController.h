#pragma once

#include "platform/safari/SFSafariPopoverPresenter.h"

#include <memory>
#include <mutex>

namespace platform {

// The controller of the extension's popover. The extension gives it the
// presenter that shows its window; the browser opens and closes the popover
// through it.
class SFSafariExtensionViewController {
public:
    virtual ~SFSafariExtensionViewController() = default;

    void setPresenter(std::shared_ptr<SFSafariPopoverPresenter> presenter);
    std::shared_ptr<SFSafariPopoverPresenter> presenter() const;

    // Whether the browser lets the extension close its popover.
    bool respondsToDismissPopover() const;
    // Asks the browser to close the popover; it then tells the handler
    // (popoverDidCloseInWindow).
    void dismissPopover() const;
    // The popover closed by itself (the user clicked elsewhere).
    void popoverDidCloseByItself() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<SFSafariPopoverPresenter> m_presenter;
};

} // namespace platform
