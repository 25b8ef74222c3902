#pragma once

#include "app/controls/ToldMessage.h"
#include "compiler/SWCompanionController.h"
#include "extensions/toolbar/ActionEndings.h"
#include "extensions/toolbar/PopoverModel.h"
#include "extensions/toolbar/URLOpener.h"
#include "extensions/toolbar/state/BlockingStatController.h"
#include "extensions/toolbar/state/ExtensionState.h"
#include "platform/safari/SFSafariExtensionViewController.h"
#include "platform/safari/SFSafariPage.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace qm {

class ExtensionButton;
class ExtensionPopover;
class ActivityIndicator;
class LayerView;

// The views of the popover, by panel. Each widget's objectName is its name
// here; the popover's window owns them all.
struct PopoverOutlets {
    // 1 main
    QWidget* mainStackView = nullptr;
    QLabel* statusImageView = nullptr;  // statusButton's image view
    QLabel* counterImageView = nullptr; // counterButton's image view
    QLabel* statusHeaderLabel = nullptr;
    QLabel* visualHeaderLabel = nullptr;
    QLabel* customRulesHeaderLabel = nullptr;
    QLabel* activeProfileHeaderLabel = nullptr;
    QLabel* appHeaderLabel = nullptr;
    ExtensionButton* statusButton = nullptr;
    ExtensionButton* counterButton = nullptr;
    ExtensionButton* visualBlockButton = nullptr;
    ExtensionButton* blockButton = nullptr;
    ExtensionButton* secureButton = nullptr;
    ExtensionButton* whitelistButton = nullptr;
    ExtensionButton* profileButton = nullptr;
    ExtensionButton* appButton = nullptr;
    LayerView* statusLineView = nullptr;
    LayerView* visualLineView = nullptr;
    LayerView* customRulesLineView = nullptr;
    LayerView* profileLineView = nullptr;
    // 2 visual selection
    QWidget* visualStackView = nullptr;
    QWidget* visualMessageStackView = nullptr;
    QLabel* visualTitleLabel = nullptr;
    QLabel* visualMessageLabel = nullptr;
    QPushButton* visualCancelButton = nullptr;
    QPushButton* visualDoneButton = nullptr;
    // 3 profile choice
    QWidget* profileStackView = nullptr;
    QWidget* profileMessageStackView = nullptr;
    QLabel* profileTitleLabel = nullptr;
    QLabel* profileMessageLabel = nullptr;
    QComboBox* profilePopupButton = nullptr;
    QPushButton* profileCancelButton = nullptr;
    QPushButton* profileDoneButton = nullptr;
    // 4 website confirmation
    QWidget* websiteStackView = nullptr;
    QWidget* websiteMessageStackView = nullptr;
    QLabel* websiteTitleLabel = nullptr;
    QLabel* websiteMessageLabel = nullptr;
    QPushButton* websiteCancelButton = nullptr;
    QPushButton* websiteDoneButton = nullptr;
    // 5 reloading
    QWidget* reloadStackView = nullptr;
    QLabel* reloadTitleLabel = nullptr;
    ActivityIndicator* reloadProgressIndicator = nullptr;
    // 6 error
    QWidget* errorMessageStackView = nullptr;
    QLabel* errorTitleLabel = nullptr;
    QLabel* errorMessageLabel = nullptr;
    QPushButton* errorDoneButton = nullptr;

    // The row buttons of the main panel, top to bottom.
    std::vector<ExtensionButton*> rowButtons() const;
    // The panels by number (1 to 6), each a stack view.
    QWidget* panel(std::int64_t number) const;
    // The labels that put the panel's question (title, then message; either
    // may be null; both for the main panel).
    std::pair<QLabel*, QLabel*> question(std::int64_t number) const;
};

// The toolbar popover's controller: its six panels, which of them shows, the
// toolbar image, and the state the extension keeps for the process (the
// companion with the shared status, the settings and the blocked-resource
// lists). Everything it does to its fields and views runs on the main
// thread; the browser's answers come back there through the main queue.
class SafariExtensionViewController final : public platform::SFSafariExtensionViewController {
public:
    // The process's controller, made on the main thread on first use (a call
    // from another thread waits for it there).
    static std::shared_ptr<SafariExtensionViewController> sharedInstance();

    // A controller that, wherever its last holder lets it go, ends on the
    // main thread, as its views must. Main thread.
    static std::shared_ptr<SafariExtensionViewController> make();

    ~SafariExtensionViewController() override;
    SafariExtensionViewController(const SafariExtensionViewController&) = delete;
    SafariExtensionViewController& operator=(const SafariExtensionViewController&) = delete;

    // The content view, 290 x 396 points from macOS 11, 300 x 396 before.
    QWidget* view() const;
    ExtensionPopover& popover() const { return *m_popover; }
    const PopoverOutlets& outlets() const { return m_outlets; }

    // The popover opens (visual status 0) or the page reports its visual
    // selection (1): the shared status and the active profile's store read
    // afresh, and the panel chosen.
    void popoverWillShowInWindow(std::int64_t visualStatus);
    void popoverWillCloseInWindow();
    // Shows panel 1 to 6 while the popover is open; anything else is ignored.
    void showExtensionView(std::int64_t panel, bool animated);
    // 1 blocking on, 2 reloading, 3 blocking off (any other: the default
    // image). The panel that follows is shown once the browser's toolbar item
    // answered.
    void changeToolbarImage(std::int64_t state);

    // The website rows after the active page: its URL is asked for and the
    // rows follow when it comes.
    void updateMenu();
    // The rows for the page at the URL (none: no page).
    void updateWebsiteRows(const std::optional<std::string>& url);

    // The actions of the popover's controls, each wired to the control of
    // its stem's objectName (statusButton: changeStatusAction, ...); no
    // control sends visualHideAction. Main thread.
    void changeStatusAction();
    void changeCounterAction();
    void visualBlockAction();
    void visualHideAction();
    void visualCancelAction();
    void visualDoneAction();
    void changeActiveProfile();
    void profileCancelAction();
    void profileDoneAction();
    void blockWebsiteAction();
    void secureWebsiteAction();
    void whitelistWebsiteAction();
    void websiteCancelAction();
    void websiteDoneAction();
    void errorDoneAction();
    void openAppAction();

    // The image of the blocking status, the badge recomputed when it is on,
    // the popover closed. Main thread.
    void processCompletedAction();
    // An action that changed nothing (the companion's error): logged, the
    // image of the blocking status, and the error panel saying so. Main thread.
    void endUnchangedAction(const platform::Error& error);
    void dismissMainPopover();
    // The active page reloaded: 4 s later from macOS 11.5, else at once. Any thread.
    void reloadPage();
    // After a content-blocker reload of the action: the main application
    // opened with the action's URL command when the ending asks for it,
    // else reloadPage(). Any thread.
    void endAfterReload(ReloadedAction action, const std::optional<platform::Error>& error);

    // Where URL commands go (the workspace unless a test sets another).
    void setURLOpener(std::shared_ptr<platform::URLOpener> opener);

    // The active page of the active tab of the active window, on the
    // browser's thread; onNone when there is no such window, tab or page.
    static void withActivePage(std::function<void(const platform::SFSafariPage&)> onPage,
                               std::function<void()> onNone = {});

    // The popover's fields: reloading, the website and profile rows, the
    // actions awaiting the user. Main thread.
    const PopoverModel& model() const { return m_model; }
    bool popoverVisible() const { return m_model.popoverVisible(); }
    // The panel shown now (1 to 6).
    std::int64_t visiblePanel() const;

    ExtensionState& extensionState() const { return m_extensionState; }
    SWCompanionController& companionController() const { return *m_companionController; }
    BlockingStatController& blockingStatController() const { return *m_blockingStatController; }

private:
    // Main thread. The view, sized for the emulated system, and the popover
    // window that presents it for the browser.
    SafariExtensionViewController();

    void buildView();
    void setupViews();
    void setupLabels();
    void setupSeperators();
    void setupButtons();
    void applyColors();
    void wireActions();
    void updateStatus();
    void updateCounterStatus();
    void setupProfileButton();
    void updateVisual();
    // Names the shown panel by its question and tells a screen reader of it:
    // its message is announced and is the description of the control that
    // takes the keys in it (its first, else the panel itself) while it shows.
    // A panel that replaced another, or the first since the popover opened,
    // gives that control the focus, which the popover's window keeps for when
    // it holds the keys; one shown again keeps the focus where it is.
    void tellPanel(std::int64_t panel);
    // The confirmation of website action 2, 3 or 4.
    void askWebsite(std::int64_t websiteAction);
    void startVisualSelection(std::int64_t visualAction);
    // The message to the active page's script; without a page the action
    // ends as one that changed nothing.
    void sendToActivePage(const std::string& messageName);
    // The active page of the active tab of the active window, with its URL
    // for getActivePageURL; the completion runs on the main queue while this
    // lives. When the browser has no such window, tab or page, `onNone` runs
    // there instead, when given.
    void getActivePage(std::function<void(const platform::SFSafariPage&)> completion,
                       std::function<void()> onNone = {}) const;
    void getActivePageURL(
        std::function<void(const platform::SFSafariPage&, const std::optional<std::string>& url)>
            completion,
        std::function<void()> onNone = {}) const;
    // The reload of the active profile's rules with the companion's store;
    // the completion runs on the main queue while this lives.
    void reloadActiveRules(const std::string& profileID,
                           std::function<void(std::optional<platform::Error>)> completion);
    // The profiles of the companion's shared status.
    void readProfiles();
    // The image state of the companion's blocking status; without a status
    // blocking counts as off.
    std::int64_t statusImageState() const;
    // As changeToolbarImage(), showing `panel` instead of the state's panel,
    // also when the browser names no toolbar item.
    void changeToolbarImage(std::int64_t state, std::optional<std::int64_t> panel);
    // Logs a fault and answers false off the main thread.
    bool onMainThread(const char* operation) const;

    ExtensionState& m_extensionState;
    std::unique_ptr<SWCompanionController> m_companionController;
    std::unique_ptr<BlockingStatController> m_blockingStatController;
    PopoverModel m_model;
    std::shared_ptr<platform::URLOpener> m_urlOpener = workspaceURLOpener();

    std::unique_ptr<ExtensionPopover> m_popover; // owns the view and the outlets' widgets
    QPointer<QWidget> m_view;
    PopoverOutlets m_outlets;
    // The panel a reader was last told of since the popover opened (0: none),
    // and its message, told to the control that takes the keys in it.
    std::int64_t m_toldPanel = 0;
    ToldMessage m_panelMessage{nullptr, nullptr};
    // Answers of the browser that come back after this is gone find it expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace qm
