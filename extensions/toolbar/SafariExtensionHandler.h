#pragma once

#include "extensions/toolbar/SafariExtensionViewController.h"
#include "extensions/toolbar/VisualPicks.h"
#include "platform/safari/SFSafariExtensionHandler.h"

#include <memory>

namespace qm {

// The toolbar extension's principal: the browser's hooks reach the popover's
// controller through it. Hooks run on the browser's threads; whatever touches
// the controller's companion, panels or images runs on the main queue.
// Instances keep nothing of their own beyond the controller.
class SafariExtensionHandler final : public platform::SFSafariExtensionHandler {
public:
    // Works through the process's controller; picks are judged by the browser.
    SafariExtensionHandler();
    explicit SafariExtensionHandler(std::shared_ptr<SafariExtensionViewController> controller,
                                    RuleChecker ruleChecker = browserRuleChecker());

    // "VisualStatus" opens the visual panel (status 1) or the popover's own
    // panel; "VisualData" turns the picks into rules, each checked first
    // (picks that make none end the picking as Cancel does; without picks it
    // does nothing further).
    void messageReceivedWithName(const std::string& messageName, const platform::SFSafariPage& page,
                                 const platform::PlistDictionary& userInfo) override;
    // Consumes the main application's reload request, sets the image of the
    // blocking status and answers, always enabled, with the active page's
    // badge (none below services version 5, with the badge off, or for 0).
    void validateToolbarItemInWindow(const platform::SFSafariWindow& window,
                                     ValidationHandler validationHandler) override;
    void popoverWillShowInWindow(const platform::SFSafariWindow& window) override;
    void popoverDidCloseInWindow(const platform::SFSafariWindow& window) override;
    std::shared_ptr<platform::SFSafariExtensionViewController> popoverViewController() override;
    void contentBlockerWithIdentifier(const std::string& contentBlockerIdentifier,
                                      const std::vector<std::string>& urls,
                                      const platform::SFSafariPage& page) override;
    void pageWillNavigateToURL(const platform::SFSafariPage& page,
                               const std::optional<std::string>& url) override;

    void reloadPage();
    // The active page's badge set afresh when the badge is on.
    void updateBlockingCounter();

    // The popover's controller, which every hook works through.
    const std::shared_ptr<SafariExtensionViewController>& safariExtensionViewController() const
    {
        return m_safariExtensionViewController;
    }

private:
    void handleMessage(const std::string& messageName, const platform::SFSafariPage& page,
                       const std::optional<std::string>& url,
                       const platform::PlistDictionary& userInfo);
    void makeVisualRules(std::vector<SWDataElement> elements);

    std::shared_ptr<SafariExtensionViewController> m_safariExtensionViewController;
    RuleChecker m_ruleChecker;
};

} // namespace qm
