// The popover's actions: blocking and the badge on and off, the visual
// selection, the active profile, the website rules and the application.

#include "app/shell/ApplicationLanguage.h"
#include "compiler/BlockerReload.h"
#include "extensions/toolbar/ExtensionButton.h"
#include "extensions/toolbar/ExtensionPopover.h"
#include "extensions/toolbar/PopoverStates.h"
#include "extensions/toolbar/SafariExtensionViewController.h"
#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/System.h"
#include "platform/safari/SFSafariApplication.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace qm {
namespace {

// The URL fallbacks apply below services version 2.
constexpr std::int64_t kReloadServicesVersion = 2;
// How long the page waits for the browser to apply the reloaded rules.
constexpr double kPageReloadDelay = 4;

// The browser showed no window, tab or page to make a website rule for.
platform::Error noActivePageError()
{
    // This error uses code 1 in the toolbar's own domain. sendToActivePage, startVisualSelection
    // and websiteDoneAction report it through endUnchangedAction when getActivePage finds no page.
    return {"QuillmereToolbarErrorDomain", 1, "There is no active page."};
}

// The companion's operation that makes a website rule of the action.
void createWebsiteRule(SWCompanionController& companion, BlockerAction action, std::string_view url,
                       SWCompanionController::Completion completion)
{
    // Each of the three website actions maps to its own companion call. Any other action only logs
    // a fault and never calls the completion, so nothing chained after it runs.
    switch (action) {
    case BlockerAction::blockWebsites:
        companion.createBlockWebsiteCustomRule(url, std::move(completion));
        break;
    case BlockerAction::secureWebsites:
        companion.createSecureWebsiteCustomRule(url, std::move(completion));
        break;
    case BlockerAction::allowWebsites:
        companion.createAllowWebsiteCustomRule(url, std::move(completion));
        break;
    default:
        platform::generalLog().fault("A website question names no website rule.");
        break;
    }
}

} // namespace

// Each table name must match an objectName given in buildView, because the control is found by
// searching m_view. Q_ASSERT checks the lookup only in debug builds. Row buttons get the bound
// member through setAction, and plain push buttons get it through clicked. A control of any other
// type gets nothing bound.
void SafariExtensionViewController::wireActions()
{
    using Action = void (SafariExtensionViewController::*)();
    // Pairs each control's objectName with the member function its click runs. Built once, because
    // it is static.
    static const std::pair<const char*, Action> kActions[] = {
        {"statusButton", &SafariExtensionViewController::changeStatusAction},
        {"counterButton", &SafariExtensionViewController::changeCounterAction},
        {"visualBlockButton", &SafariExtensionViewController::visualBlockAction},
        {"visualCancelButton", &SafariExtensionViewController::visualCancelAction},
        {"visualDoneButton", &SafariExtensionViewController::visualDoneAction},
        {"profileButton", &SafariExtensionViewController::changeActiveProfile},
        {"profileCancelButton", &SafariExtensionViewController::profileCancelAction},
        {"profileDoneButton", &SafariExtensionViewController::profileDoneAction},
        {"blockButton", &SafariExtensionViewController::blockWebsiteAction},
        {"secureButton", &SafariExtensionViewController::secureWebsiteAction},
        {"whitelistButton", &SafariExtensionViewController::whitelistWebsiteAction},
        {"websiteCancelButton", &SafariExtensionViewController::websiteCancelAction},
        {"websiteDoneButton", &SafariExtensionViewController::websiteDoneAction},
        {"errorDoneButton", &SafariExtensionViewController::errorDoneAction},
        {"appButton", &SafariExtensionViewController::openAppAction},
    };
    for (const auto& [name, action] : kActions) {
        QWidget* control = m_view->findChild<QWidget*>(QString::fromLatin1(name));
        Q_ASSERT(control);
        // The member pointer is copied into the lambda, so the lambda does not hold a reference to
        // the loop variable.
        const auto send = [this, action = action] { (this->*action)(); };
        if (auto* row = qobject_cast<ExtensionButton*>(control)) {
            row->setAction(send);
        } else if (auto* push = qobject_cast<QPushButton*>(control)) {
            // m_view is the context object, so Qt drops the connection when the view is destroyed.
            QObject::connect(push, &QPushButton::clicked, m_view, send);
        }
    }
    // While the user picks, the popover is no popup that Escape closes:
    // there Escape is the panel's Cancel.
    new QShortcut(
        QKeySequence::Cancel, m_outlets.visualStackView, [this] { visualCancelAction(); },
        Qt::WidgetWithChildrenShortcut);
}

// openAppAction and endAfterReload dereference m_urlOpener, so an opener must be set before either
// of them runs.
void SafariExtensionViewController::setURLOpener(std::shared_ptr<platform::URLOpener> opener)
{
    m_urlOpener = std::move(opener);
}

// The rules are rebuilt from the companion's active database as it stands at call time. The weak
// copy of m_alive lets a late answer find the controller's token gone, and then the completion is
// dropped without being called.
void SafariExtensionViewController::reloadActiveRules(
    const std::string& profileID, std::function<void(std::optional<platform::Error>)> completion)
{
    const std::weak_ptr<int> alive = m_alive;
    BlockerReload::reloadBlockerRules(
        profileID, m_companionController->activeDatabase(),
        [alive, completion = std::move(completion)](std::optional<platform::Error> error) {
            if (!alive.expired()) {
                completion(std::move(error));
            }
        });
}

// The status row is refreshed before and after the companion toggles blocking. A failed toggle
// shows the error panel and reloads nothing. A successful toggle sets the reloading icon, reloads
// the active profile's rules, and then settles the icon, the statistics, the badge and the
// popover.
void SafariExtensionViewController::changeStatusAction()
{
    if (!onMainThread("blocking switch")) {
        return;
    }
    updateStatus();
    auto& companion = *m_companionController;
    companion.changeStatus([this, &companion](std::optional<platform::Error> changeError) {
        if (changeError) {
            endUnchangedAction(*changeError);
            return;
        }
        // Only a stored status of 1 counts as on; every other value counts as off.
        const bool on = companion.sharedData()->status() == 1;
        // Turning blocking off clears the status-updated flag and persists it. Turning it on
        // leaves that flag as it was.
        if (!on) {
            m_extensionState.setStatusUpdated(false);
            // A failed write is logged; the process goes on with the new value.
            (void)m_extensionState.saveData();
        }
        changeToolbarImage(ToolbarImageState::reloading);
        updateStatus();
        reloadActiveRules(companion.sharedData()->activeProfileID(),
                          [this, on](std::optional<platform::Error> error) {
                              changeToolbarImage(blockingImageState(on));
                              // Clears the recorded blocked URLs after every reload, whether
                              // blocking ended on or off.
                              m_blockingStatController->removeAllURLs();
                              // The toolbar is asked to redraw only while the badge counter is
                              // enabled.
                              if (m_extensionState.blockingCounter()) {
                                  platform::SFSafariApplication::setToolbarItemsNeedUpdate();
                              }
                              dismissMainPopover();
                              endAfterReload(ReloadedAction::blockingSwitch, error);
                          });
    });
}

// On a browser below the badge services version, the counter is left as it was and the error panel
// explains why. Otherwise the counter flag is flipped and saved, and the toolbar redraws so the
// badge appears or disappears.
void SafariExtensionViewController::changeCounterAction()
{
    if (!onMainThread("badge switch")) {
        return;
    }
    if (!ExtensionState::isSafariVersionAvailable(ExtensionState::kBadgeServicesVersion)) {
        m_outlets.errorTitleLabel->setText(localized(kBadgeUnavailable.title));
        m_outlets.errorMessageLabel->setText(localized(kBadgeUnavailable.message));
        m_outlets.errorDoneButton->setText(localized(kBadgeUnavailable.button));
        showExtensionView(PopoverPanel::error, false);
        return;
    }
    // Toggles the stored flag, so two clicks return it to where it started.
    m_extensionState.setBlockingCounter(!m_extensionState.blockingCounter());
    (void)m_extensionState.saveData(); // a failure is logged
    updateCounterStatus();
    platform::SFSafariApplication::setToolbarItemsNeedUpdate();
    dismissMainPopover();
}

// The message name is copied into the lambda, so the caller's string need not outlive the
// asynchronous page lookup.
void SafariExtensionViewController::sendToActivePage(const std::string& messageName)
{
    getActivePage(
        [messageName](const platform::SFSafariPage& page) {
            page.dispatchMessageToScriptWithName(messageName);
        },
        [this] { endUnchangedAction(noActivePageError()); });
}

// The model is marked as selecting before any page is found. When no page is found, the mark is
// undone before the error panel shows, so a failed lookup never leaves a selection open.
void SafariExtensionViewController::startVisualSelection(std::int64_t visualAction)
{
    if (!onMainThread("visual selection")) {
        return;
    }
    m_model.startVisualSelection(visualAction);
    const std::weak_ptr<int> alive = m_alive;
    getActivePage(
        [this, alive](const platform::SFSafariPage& page) {
            page.dispatchMessageToScriptWithName(kBlockVisuallyMessage, {});
            m_model.visualSelectionStarted();
            // The panel follows once the page answered.
            page.getPropertiesWithCompletionHandler(
                [this, alive](std::optional<platform::SFSafariPageProperties>) {
                    // The panel change is posted to the main queue and skipped if the controller's
                    // token expired in the meantime.
                    platform::mainQueue().async([this, alive] {
                        if (!alive.expired()) {
                            showExtensionView(PopoverPanel::visual, true);
                        }
                    });
                });
        },
        [this] {
            m_model.endVisualSelection();
            endUnchangedAction(noActivePageError());
        });
}

void SafariExtensionViewController::visualBlockAction()
{
    startVisualSelection(VisualAction::block);
}

void SafariExtensionViewController::visualHideAction()
{
    startVisualSelection(VisualAction::hide);
}

// Returns to the main panel at once, without waiting for the page to acknowledge the cancel
// message.
void SafariExtensionViewController::visualCancelAction()
{
    if (!onMainThread("visual cancel")) {
        return;
    }
    m_model.endVisualSelection();
    sendToActivePage(kVisualCancelMessage);
    showExtensionView(PopoverPanel::main, true);
}

// The visual panel stays up here. Only the model's selection state ends before the page is told to
// finish.
void SafariExtensionViewController::visualDoneAction()
{
    if (!onMainThread("visual done")) {
        return;
    }
    m_model.endVisualSelection();
    // The page answers with the picks; the handler turns them into rules.
    sendToActivePage(kVisualDoneMessage);
}

// The panel is shown first, and then the popup is refilled from the model's menu. The popup is
// cleared so entries from an earlier opening do not pile up.
void SafariExtensionViewController::changeActiveProfile()
{
    if (!onMainThread("profile choice")) {
        return;
    }
    showExtensionView(PopoverPanel::profile, true);
    auto* popup = m_outlets.profilePopupButton;
    popup->clear();
    const auto menu = m_model.profileMenu();
    // Each item stores its position in menu.titles as data, so profileDoneAction reads the choice
    // back by number instead of by title text.
    for (std::size_t index = 0; index < menu.titles.size(); ++index) {
        popup->addItem(QString::fromStdString(menu.titles[index]),
                       QVariant::fromValue(qlonglong(index)));
    }
    popup->setCurrentIndex(menu.selected);
    // The list it opens is named after the panel's question.
    popup->view()->setAccessibleName(m_outlets.profileTitleLabel->text());
}

void SafariExtensionViewController::profileCancelAction()
{
    if (onMainThread("profile cancel")) {
        showExtensionView(PopoverPanel::main, true);
    }
}

// The current item's data becomes the index passed to the model. If no item is selected, the data
// converts with isIndex false and the model receives nullopt. When the model names no profile,
// nothing changes, not even the toolbar icon.
void SafariExtensionViewController::profileDoneAction()
{
    if (!onMainThread("profile activation")) {
        return;
    }
    bool isIndex = false;
    // For example, choosing the third entry gives tag 2, so the model is asked for the profile at
    // index 2.
    const auto tag = m_outlets.profilePopupButton->currentData().toLongLong(&isIndex);
    const auto toActivate =
        m_model.profileToActivate(isIndex ? std::optional<std::int64_t>(tag) : std::nullopt);
    if (!toActivate) {
        return;
    }
    const std::string chosen = *toActivate;
    changeToolbarImage(ToolbarImageState::reloading);
    // The companion belongs to the main thread; its activation is a short
    // store write.
    auto& companion = *m_companionController;
    companion.activateProfile(
        chosen, [this, &companion, chosen](std::optional<platform::Error> changeError) {
            if (changeError) {
                endUnchangedAction(*changeError);
                return;
            }
            // The profile database is connected before the reload, because reloadActiveRules reads
            // activeDatabase() when it is called. Reversing these steps would rebuild the rules
            // from the previous profile.
            companion.connectProfileDatabase();
            reloadActiveRules(chosen, [this](std::optional<platform::Error> error) {
                processCompletedAction();
                endAfterReload(ReloadedAction::profileChange, error);
            });
        });
}

// The model returns the question for the action, or null; null leaves the popover as it is. Every
// "%@" in the localized format is replaced by the model's website, and the localized "?" is
// appended. For example, "Block %@" with "example.com" becomes "Block example.com" followed by the
// localized question mark.
void SafariExtensionViewController::askWebsite(std::int64_t websiteAction)
{
    if (!onMainThread("website question")) {
        return;
    }
    const WebsiteQuestion* question = m_model.askWebsite(websiteAction);
    if (!question) {
        return;
    }
    QString text = localized(question->questionFormat);
    text.replace(QStringLiteral("%@"), QString::fromStdString(m_model.website()));
    m_outlets.websiteTitleLabel->setText(localized(question->title));
    m_outlets.websiteMessageLabel->setText(text + localized("?"));
    m_outlets.websiteDoneButton->setText(localized(question->doneTitle));
    showExtensionView(PopoverPanel::website, true);
}

void SafariExtensionViewController::blockWebsiteAction()
{
    askWebsite(WebsiteAction::block);
}

void SafariExtensionViewController::secureWebsiteAction()
{
    askWebsite(WebsiteAction::secure);
}

void SafariExtensionViewController::whitelistWebsiteAction()
{
    askWebsite(WebsiteAction::allow);
}

void SafariExtensionViewController::websiteCancelAction()
{
    if (!onMainThread("website cancel")) {
        return;
    }
    // The model's pending question is dropped before the main panel returns.
    m_model.cancelWebsite();
    showExtensionView(PopoverPanel::main, true);
}

// The reloading icon is set before the model confirms the pending question. The page's current URL
// is then checked against the confirmation, so a rule is made only for the website the user agreed
// to.
void SafariExtensionViewController::websiteDoneAction()
{
    if (!onMainThread("website rule")) {
        return;
    }
    changeToolbarImage(ToolbarImageState::reloading);
    const auto confirmed = m_model.confirmWebsite();
    if (!confirmed) {
        return;
    }
    const auto noPage = [this] { endUnchangedAction(noActivePageError()); };
    getActivePageURL(
        [this, confirmed = *confirmed](const platform::SFSafariPage&,
                                       const std::optional<std::string>& url) {
            // Covers the case where the page navigated elsewhere while the question was open. The
            // icon goes back to the blocking status, and no panel or error is shown.
            if (!confirmed.covers(url)) {
                platform::generalLog().info(
                    "The page left the confirmed website; no website rule was made.");
                changeToolbarImage(statusImageState());
                return;
            }
            auto& companion = *m_companionController;
            // The reload kind is taken out of the question here, so the nested completions carry
            // only this value.
            const auto reloaded = confirmed.question->reloaded;
            createWebsiteRule(
                companion, confirmed.question->ruleAction, *url,
                [this, &companion, reloaded](std::optional<platform::Error> makeError) {
                    if (makeError) {
                        endUnchangedAction(*makeError);
                        return;
                    }
                    reloadActiveRules(companion.sharedData()->activeProfileID(),
                                      [this, reloaded](std::optional<platform::Error> error) {
                                          processCompletedAction();
                                          // The question's own reload kind decides what
                                          // endAfterReload opens or reloads.
                                          endAfterReload(reloaded, error);
                                      });
                });
        },
        noPage);
}

// Leaves the error panel by returning to the main panel. The failed action is not retried.
void SafariExtensionViewController::errorDoneAction()
{
    if (onMainThread("error done")) {
        showExtensionView(PopoverPanel::main, true);
    }
}

// Unlike the other actions, this one has no main-thread check. A URL that failed to open is
// ignored silently.
void SafariExtensionViewController::openAppAction()
{
    // The popover stays open, but the keys go to the application that came
    // forward. The workspace hands the URL on from a global queue.
    const std::weak_ptr<int> alive = m_alive;
    m_urlOpener->openURL(kOpenAppURL, [this, alive](bool opened) {
        if (!opened) {
            return;
        }
        // The keyboard is released on the main queue, and only while the controller's token is
        // still alive.
        platform::mainQueue().async([this, alive] {
            if (!alive.expired()) {
                m_popover->letGoOfKeyboard();
            }
        });
    });
}

// Shared end of the profile and website flows after their reload. It sets the status icon, redraws
// the badge if the counter is on, and closes the popover.
void SafariExtensionViewController::processCompletedAction()
{
    if (!onMainThread("completed action")) {
        return;
    }
    changeToolbarImage(statusImageState());
    if (m_extensionState.blockingCounter()) {
        platform::SFSafariApplication::setToolbarItemsNeedUpdate();
    }
    dismissMainPopover();
}

// Logs the cause and fills the error panel with the general failure texts. changeToolbarImage also
// receives PopoverPanel::error, unlike the one-argument calls elsewhere.
void SafariExtensionViewController::endUnchangedAction(const platform::Error& error)
{
    if (!onMainThread("unchanged action")) {
        return;
    }
    platform::generalLog().error("The toolbar action changed nothing: " + error.description());
    m_outlets.errorTitleLabel->setText(localized(kActionFailed.title));
    m_outlets.errorMessageLabel->setText(localized(kActionFailed.message));
    m_outlets.errorDoneButton->setText(localized(kActionFailed.button));
    changeToolbarImage(statusImageState(), PopoverPanel::error);
}

// Closes the popover only when respondsToDismissPopover allows it.
void SafariExtensionViewController::dismissMainPopover()
{
    if (respondsToDismissPopover()) {
        dismissPopover();
    }
}

// From macOS 11.5 on, the page reload is delayed by kPageReloadDelay on the global queue so the
// browser can apply the new rules first. On older systems the page reloads at once on the calling
// thread.
void SafariExtensionViewController::reloadPage()
{
    const auto reload = [] {
        withActivePage([](const platform::SFSafariPage& page) { page.reload(); });
    };
    if (platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_5)) {
        platform::after(kPageReloadDelay, platform::globalQueue(), reload);
    } else {
        reload();
    }
}

// A failed reload is only logged here. endingURL decides from the action, the failure and whether
// the browser lies below services version 2. A returned URL is opened with no completion in place
// of a page reload; with no URL, the active page reloads.
void SafariExtensionViewController::endAfterReload(ReloadedAction action,
                                                   const std::optional<platform::Error>& error)
{
    if (error) {
        platform::generalLog().error("The content blocker's reload failed: " +
                                     error->description());
    }
    const auto url = endingURL(action, error.has_value(),
                               !ExtensionState::isSafariVersionAvailable(kReloadServicesVersion));
    if (url) {
        m_urlOpener->openURL(*url, nullptr);
    } else {
        reloadPage();
    }
}

} // namespace qm
