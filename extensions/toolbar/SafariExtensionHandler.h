#pragma once

#include "extensions/toolbar/SafariExtensionViewController.h"
#include "platform/safari/SFSafariExtensionHandler.h"

#include <memory>

namespace qm {

// The toolbar extension's principal: the browser's hooks reach the popover's
// controller through it. Hooks run on the browser's threads; what they ask of
// the controller runs on the main queue.
class SafariExtensionHandler final : public platform::SFSafariExtensionHandler {
public:
    // Works through the process's controller.
    SafariExtensionHandler();
    explicit SafariExtensionHandler(std::shared_ptr<SafariExtensionViewController> controller);

    void popoverWillShowInWindow(const platform::SFSafariWindow& window) override;
    void popoverDidCloseInWindow(const platform::SFSafariWindow& window) override;
    std::shared_ptr<platform::SFSafariExtensionViewController> popoverViewController() override;

private:
    std::shared_ptr<SafariExtensionViewController> m_safariExtensionViewController;
};

} // namespace qm
