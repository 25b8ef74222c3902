#pragma once

#include "platform/PlistValue.h"
#include "platform/safari/SFSafariExtensionViewController.h"
#include "platform/safari/SFSafariPage.h"
#include "platform/safari/SFSafariWindow.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The toolbar extension's principal class. The browser makes an instance
// for each hook it calls; hooks run one after another, in the browser's
// order, on a global queue (never the main thread).
class SFSafariExtensionHandler {
public:
    using ValidationHandler = std::function<void(bool enabled, std::optional<std::string> badge)>;

    virtual ~SFSafariExtensionHandler() = default;

    // The extension's page script posted a message.
    virtual void messageReceivedWithName(const std::string& /*messageName*/,
                                         const SFSafariPage& /*page*/,
                                         const PlistDictionary& /*userInfo*/)
    {
    }
    // Answer once; without an answer in time the item counts as enabled, no badge.
    virtual void validateToolbarItemInWindow(const SFSafariWindow& /*window*/,
                                             ValidationHandler validationHandler)
    {
        validationHandler(true, std::nullopt);
    }
    virtual void popoverWillShowInWindow(const SFSafariWindow& /*window*/) {}
    virtual void popoverDidCloseInWindow(const SFSafariWindow& /*window*/) {}
    // The controller whose presenter shows the popover; none shows nothing.
    virtual std::shared_ptr<SFSafariExtensionViewController> popoverViewController()
    {
        return nullptr;
    }
    // Loads a content blocker blocked on the page.
    virtual void contentBlockerWithIdentifier(const std::string& /*contentBlockerIdentifier*/,
                                              const std::vector<std::string>& /*urls*/,
                                              const SFSafariPage& /*page*/)
    {
    }
    virtual void pageWillNavigateToURL(const SFSafariPage& /*page*/,
                                       const std::optional<std::string>& /*url*/)
    {
    }
};

} // namespace platform
