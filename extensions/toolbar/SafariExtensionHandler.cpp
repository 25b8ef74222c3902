/*
 * Bridges the browser's extension hooks to the process's shared popover controller. A script
 * message first has its page's URL fetched and is then handled. "VisualStatus" opens a popover
 * panel. "VisualData" picks are checked on a global queue, stored by a companion of their own on
 * the main queue, and the content-blocker reload that follows ends the action. Toolbar validation
 * consumes the main application's reload request and sets the image and the badge, while
 * content-blocker reports gather blocked URLs per page until that page navigates. Work on the
 * controller's panels and images is posted to the main queue.
 */
#include "extensions/toolbar/SafariExtensionHandler.h"

#include "compiler/BlockerReload.h"
#include "extensions/toolbar/ActionEndings.h"
#include "extensions/toolbar/PopoverStates.h"
#include "model/UrlText.h"
#include "platform/GlobalQueue.h"
#include "platform/Idna.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/safari/SFSafariApplication.h"
#include "platform/safari/SFSafariToolbarItem.h"
#include "platform/safari/SFSafariWindow.h"

namespace qm {
namespace {

using Controller = std::shared_ptr<SafariExtensionViewController>;

// The log names the page's host and the number of entries, never full
// addresses or what the page sent.
void logMessage(const std::string& messageName, const std::string& host,
                const platform::PlistDictionary& userInfo)
{
    platform::generalLog().debug("The extension received a message (" + messageName +
                                 ") from a script injected into (" + host + ") with " +
                                 std::to_string(userInfo.size()) + " entries");
}

// Picks that make no rule end the picking as Cancel does: the main panel
// comes back.
void endPickingWithoutRules(Controller controller)
{
    // Runs on the main queue, where the panels live. A picking that already left the visual panel,
    // for example because the popover closed, is left as it is.
    platform::mainQueue().async([controller = std::move(controller)] {
        if (controller->visiblePanel() == PopoverPanel::visual) {
            controller->showExtensionView(PopoverPanel::main, true);
        }
    });
}

// Validation up to the badge (main thread): the shared status read afresh,
// the main application's reload request consumed, and the image set. A
// request that could not be cleared reloads nothing now: it stays, and a
// later validation takes it.
void consumeReloadRequest(SafariExtensionViewController& controller)
{
    auto& companion = controller.companionController();
    // The request is taken before the status is read, so the taking happens whatever the status
    // turns out to be; only `taken` can lead to a reload below.
    const auto request = companion.takeReloadRequest();
    // No shared data yet: the shared database is reconnected and the status set up again. If it is
    // still missing, `on` below is false.
    if (!companion.sharedData()) {
        companion.sharedDatabase().reconnectDatabase();
        companion.setupStatus();
    }
    // Blocking counts as on only for status exactly 1; missing shared data counts as off.
    const bool on = companion.sharedData() && companion.sharedData()->status() == 1;
    if (request == SWCompanionController::ReloadRequest::taken) {
        auto& state = controller.extensionState();
        // With blocking on, every taken request reloads the page. With blocking off, only the
        // request that finds statusUpdated unset reloads, and this code only ever sets that flag.
        if (on) {
            controller.reloadPage();
        } else if (!state.statusUpdated()) {
            // While blocking stays off the page reloads once.
            state.setStatusUpdated(true);
            (void)state.saveData(); // a failure is logged
            controller.reloadPage();
        }
    }
    // The image follows the status read here, whether or not a request was taken.
    controller.changeToolbarImage(on ? ToolbarImageState::blockingOn
                                     : ToolbarImageState::blockingOff);
}

} // namespace

// Uses the process-wide controller and, by the header's default argument, the browser's rule
// checker.
SafariExtensionHandler::SafariExtensionHandler()
    : SafariExtensionHandler(SafariExtensionViewController::sharedInstance())
{
}

SafariExtensionHandler::SafariExtensionHandler(Controller controller, RuleChecker ruleChecker)
    : m_safariExtensionViewController(std::move(controller))
    , m_ruleChecker(std::move(ruleChecker))
{
}

void SafariExtensionHandler::messageReceivedWithName(const std::string& messageName,
                                                     const platform::SFSafariPage& page,
                                                     const platform::PlistDictionary& userInfo)
{
    // The completion holds a new handler that shares the controller and the checker, so the answer
    // does not need this instance to still exist.
    auto self =
        std::make_shared<SafariExtensionHandler>(safariExtensionViewController(), m_ruleChecker);
    page.getPropertiesWithCompletionHandler(
        [self, messageName, page,
         userInfo](std::optional<platform::SFSafariPageProperties> properties) {
            // Without properties, or without a URL in them, the message is handled with no URL.
            self->handleMessage(messageName, page, properties ? properties->url : std::nullopt,
                                userInfo);
        });
}

void SafariExtensionHandler::handleMessage(const std::string& messageName,
                                           const platform::SFSafariPage&,
                                           const std::optional<std::string>& url,
                                           const platform::PlistDictionary& userInfo)
{
    // The host is converted to its ASCII form for the log and the picks. No URL, or a URL without
    // a host, gives the empty string.
    const std::string host = platform::idnaToAscii(url ? hostFromURL(*url).value_or("") : "");
    logMessage(messageName, host, userInfo);
    if (messageName == "VisualStatus") {
        const auto* status = userInfo.find("status");
        // A missing or non-integer status counts as 0. Only the low eight bits are kept, so 257
        // becomes 1 and 256 becomes 0.
        const auto flag = (status ? status->integerValue().value_or(0) : 0) & 0xff;
        platform::mainQueue().async([controller = safariExtensionViewController(), flag] {
            // An answer after the popover closed opens nothing.
            if (controller->popoverVisible()) {
                // The masked status is passed as the visual status; per the header, 1 asks for the
                // visual panel.
                controller->popoverWillShowInWindow(flag);
            }
        });
    } else if (messageName == "VisualData") {
        const auto* data = userInfo.find("data");
        // The host is passed along with the data, so the elements are built for the page that sent
        // them.
        auto elements = data ? SWDataElement::elementsFromMessageData(*data, host)
                             : std::vector<SWDataElement>{};
        // No picks at all: nothing further.
        if (!elements.empty()) {
            makeVisualRules(std::move(elements));
        }
    }
}

// Three hops: the check on a global queue, the store on the main queue, then the companion's and
// the reload's completions.
void SafariExtensionHandler::makeVisualRules(std::vector<SWDataElement> elements)
{
    // WebKit judges each rule before any is stored; that takes a process.
    platform::globalQueue().async([controller = safariExtensionViewController(),
                                   check = m_ruleChecker, elements = std::move(elements)] {
        // Only picks the checker accepts are kept. All rejected gives an empty list.
        auto kept = checkedPicks(elements, check);
        if (kept.empty()) {
            // Rejected picks end the picking as Cancel would: no rules are stored and the image
            // stays as it was.
            endPickingWithoutRules(controller);
            return;
        }
        platform::mainQueue().async([controller, kept = std::move(kept)] {
            // A companion of its own, held until its reload completed.
            auto companion = std::make_shared<SWCompanionController>();
            // The image shows reloading before the rules are stored, and stays so until the
            // reload's ending resets it.
            controller->changeToolbarImage(ToolbarImageState::reloading);
            companion->createVisualCustomRules(
                kept, [controller, companion](std::optional<platform::Error> makeError) {
                    if (makeError) {
                        // A store that failed reloads nothing. The controller logs it, resets the
                        // image and shows the error panel.
                        controller->endUnchangedAction(*makeError);
                        return;
                    }
                    // The active profile read from this companion's shared data decides which
                    // rules are reloaded.
                    BlockerReload::reloadBlockerRules(
                        companion->sharedData()->activeProfileID(), companion->activeDatabase(),
                        [controller, companion](std::optional<platform::Error> error) {
                            // The image and badge are restored and the popover closed first.
                            // endAfterReload then opens the main application or reloads the page,
                            // and receives the reload's error, if any.
                            controller->processCompletedAction();
                            controller->endAfterReload(ReloadedAction::visualRules, error);
                        });
                });
        });
    });
}

void SafariExtensionHandler::validateToolbarItemInWindow(const platform::SFSafariWindow&,
                                                         ValidationHandler validationHandler)
{
    // Everything runs on the main queue. Every path answers enabled; only the badge text varies.
    platform::mainQueue().async(
        [controller = safariExtensionViewController(), answer = std::move(validationHandler)] {
            // The request and image come first, so the image is set even when no badge follows.
            consumeReloadRequest(*controller);
            // Below the badge services version, no badge text is given.
            if (!ExtensionState::isSafariVersionAvailable(ExtensionState::kBadgeServicesVersion)) {
                answer(true, std::nullopt);
                return;
            }
            const bool badgeOn = controller->extensionState().blockingCounter();
            // The page lists get the badge setting, both when it is on and when it is off.
            controller->blockingStatController().cleanupPages(badgeOn);
            if (!badgeOn) {
                answer(true, std::nullopt);
                return;
            }
            // The count is read for the active page. Without an active window, tab or page, the
            // answer carries no badge.
            SafariExtensionViewController::withActivePage(
                [controller, answer](const platform::SFSafariPage& page) {
                    const auto count = controller->blockingStatController().URLsCountForPage(page);
                    answer(true, badgeText(static_cast<std::int64_t>(count)));
                },
                [answer] { answer(true, std::nullopt); });
        });
}

void SafariExtensionHandler::popoverWillShowInWindow(const platform::SFSafariWindow&)
{
    // Queued before the page is asked, so its answer finds the popover open.
    platform::mainQueue().async(
        [controller = safariExtensionViewController()] { controller->popoverWillShowInWindow(0); });
    // The page's script answers with its own "VisualStatus" message, which reaches handleMessage
    // with the status.
    SafariExtensionViewController::withActivePage([](const platform::SFSafariPage& page) {
        page.dispatchMessageToScriptWithName("VisualStatus");
    });
}

void SafariExtensionHandler::popoverDidCloseInWindow(const platform::SFSafariWindow&)
{
    // Closing reaches the controller on the main queue, in order after any opening already queued.
    platform::mainQueue().async(
        [controller = safariExtensionViewController()] { controller->popoverWillCloseInWindow(); });
}

std::shared_ptr<platform::SFSafariExtensionViewController>
SafariExtensionHandler::popoverViewController()
{
    // The same controller every hook uses, so the popover shown is the one the handlers update.
    return safariExtensionViewController();
}

void SafariExtensionHandler::contentBlockerWithIdentifier(const std::string&,
                                                          const std::vector<std::string>& urls,
                                                          const platform::SFSafariPage& page)
{
    // Each report adds that page's blocked URLs; the badge is then refreshed for the active page.
    safariExtensionViewController()->blockingStatController().addURLsForPage(urls, page);
    updateBlockingCounter();
}

void SafariExtensionHandler::pageWillNavigateToURL(const platform::SFSafariPage& page,
                                                   const std::optional<std::string>& url)
{
    // Cleared as the navigation arrives: reports of the new load may follow
    // at once, and a round trip to the page first would erase them.
    if (url) {
        // A navigation without a URL keeps the page's list.
        safariExtensionViewController()->blockingStatController().removeURLsForPage(page);
    }
}

void SafariExtensionHandler::reloadPage()
{
    safariExtensionViewController()->reloadPage();
}

void SafariExtensionHandler::updateBlockingCounter()
{
    const auto controller = safariExtensionViewController();
    // Does nothing when the badge is unavailable in this browser or turned off.
    if (!ExtensionState::isSafariVersionAvailable(ExtensionState::kBadgeServicesVersion) ||
        !controller->extensionState().blockingCounter()) {
        return;
    }
    // A chain of browser queries: active window, active page, toolbar item, then page properties.
    // A missing answer at any step ends it silently.
    platform::SFSafariApplication::getActiveWindowWithCompletionHandler(
        [controller](std::optional<platform::SFSafariWindow> window) {
            if (!window) {
                return;
            }
            SafariExtensionViewController::withActivePage([controller, window = *window](
                                                              const platform::SFSafariPage& page) {
                window.getToolbarItemWithCompletionHandler(
                    [controller, page](std::optional<platform::SFSafariToolbarItem> item) {
                        if (!item) {
                            return;
                        }
                        page.getPropertiesWithCompletionHandler(
                            [controller, page, item = *item](
                                std::optional<platform::SFSafariPageProperties> properties) {
                                // Only an active page with a URL gets its count. A background page
                                // that reported blocks leaves the badge as it is.
                                if (!properties || !properties->url || !properties->active) {
                                    return;
                                }
                                // The count is read and the badge set on the main queue.
                                platform::mainQueue().async([controller, page, item] {
                                    const auto count =
                                        controller->blockingStatController().URLsCountForPage(page);
                                    item.setBadgeText(badgeText(static_cast<std::int64_t>(count)));
                                });
                            });
                    });
            });
        });
}

} // namespace qm
