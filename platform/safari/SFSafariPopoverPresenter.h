#pragma once

#include "platform/PlistValue.h"
#include "platform/safari/ToolbarProtocol.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// What the extension implements to show its popover, which is a window of
// its own: the browser tells it where its toolbar button is on the screen.
// Called on a global queue, never the main thread.
class SFSafariPopoverPresenter {
public:
    virtual ~SFSafariPopoverPresenter() = default;

    // Shows the popover below its button, inside the browser window where it
    // fits; a rectangle is missing when the browser cannot tell where it is.
    virtual void presentPopover(const toolbar_protocol::PopoverAnchor& anchor) = 0;
    virtual void closePopover() = 0;

    // For tests: presses the named control, chooses entry index of the named
    // popup, describes the popover. False when there is no such control.
    virtual bool clickControl(const std::string&) { return false; }
    virtual bool selectEntry(const std::string&, std::int64_t) { return false; }
    virtual PlistDictionary popoverState() { return {}; }
};

} // namespace platform
