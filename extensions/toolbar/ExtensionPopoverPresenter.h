#pragma once

#include "platform/safari/SFSafariPopoverPresenter.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace qm {

class ExtensionPopover;

// The browser's way to the popover window: what it asks on its threads is
// done on the main thread. Its test hooks find controls by objectName.
class ExtensionPopoverPresenter final
    : public platform::SFSafariPopoverPresenter,
      public std::enable_shared_from_this<ExtensionPopoverPresenter> {
public:
    // Main thread.
    explicit ExtensionPopoverPresenter(ExtensionPopover& popover);
    ~ExtensionPopoverPresenter() override;

    void presentPopover(const platform::toolbar_protocol::PopoverAnchor& anchor) override;
    void closePopover() override;

    // A visible and enabled button pressed as the pointer would, or a popup's
    // entry chosen; false when there is no such control to work.
    bool clickControl(const std::string& control) override;
    bool selectEntry(const std::string& control, std::int64_t index) override;
    // Whether it is open, its frame, the point of its arrow, its window, and
    // every control with a name of its own: text, visible, enabled, and per
    // kind the shown image, the entries and the chosen one, the animation.
    platform::PlistDictionary popoverState() override;

private:
    // The work on the main thread with the popover, waited for; whenGone
    // when the popover is gone or the main thread does not answer in time.
    template <class Result>
    Result onMainThread(std::function<Result(ExtensionPopover&)> work, Result whenGone);

    QPointer<ExtensionPopover> m_popover; // read on the main thread only
};

} // namespace qm
