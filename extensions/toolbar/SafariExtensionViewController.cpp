/*
 * Controls the toolbar popover: a single process-wide instance, made and destroyed on the main
 * thread, that builds the views and shows one of six panels as the popover model decides. Browser
 * queries (active window, tab, page, page properties, toolbar item) answer on the browser's
 * threads. Their results are posted back to the main queue and dropped once the weak pointer to
 * m_alive has expired, so answers that come back after the controller is gone do nothing. Each
 * opening reads the shared status afresh, picks the panel, and fills the website rows once the
 * page's URL arrives. Panel, image and row methods refuse to run off the main thread and log a
 * fault instead.
 */
#include "extensions/toolbar/SafariExtensionViewController.h"

#include "app/controls/ActivityIndicator.h"
#include "app/controls/ApplicationAppearance.h"
#include "app/shell/ApplicationLanguage.h"
#include "extensions/toolbar/ExtensionButton.h"
#include "extensions/toolbar/ExtensionPopover.h"
#include "extensions/toolbar/ExtensionPopoverPresenter.h"
#include "extensions/toolbar/PopoverStates.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NoDestructor.h"
#include "platform/safari/SFSafariApplication.h"
#include "platform/safari/SFSafariTab.h"
#include "platform/safari/SFSafariToolbarItem.h"
#include "platform/safari/SFSafariWindow.h"

#include <QLabel>
#include <QStringList>
#include <future>
#include <mutex>

namespace qm {
namespace {

// The text with "%@" replaced by the value.
QString formatted(const char* englishFormat, const std::string& value)
{
    // The localized text is formatted, not the English one; every "%@" in it is replaced. For
    // example, "Block %@" with "example.com" gives "Block example.com".
    QString text = localized(englishFormat);
    return text.replace(QStringLiteral("%@"), QString::fromStdString(value));
}

void showOnOffRow(ExtensionButton& button, const OnOffRow& row)
{
    // Only the title is localized; both image names are used as given.
    button.setTitle(localized(row.title.c_str()));
    button.setImage(QString::fromStdString(row.image));
    button.setImageSelected(QString::fromStdString(row.imageSelected));
}

// The control of the panel that takes the keys: its first that Tab reaches,
// else the panel itself, so that the keys never stay on a hidden control.
QWidget* keysOf(QWidget& panel)
{
    // Walks the focus chain from the panel until it leaves the panel's subtree, skipping hidden,
    // disabled or non-Tab controls. A panel whose first button is hidden hands the keys to the
    // next button.
    for (QWidget* candidate = panel.nextInFocusChain(); panel.isAncestorOf(candidate);
         candidate = candidate->nextInFocusChain()) {
        // Visibility is judged relative to the panel, so the answer does not depend on whether the
        // panel itself is shown yet.
        if (candidate->isVisibleTo(&panel) && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            return candidate;
        }
    }
    return &panel;
}

// The process's controller, with the mutex that guards making it and reading it.
struct SharedInstance {
    std::mutex mutex;
    std::shared_ptr<SafariExtensionViewController> controller;
};

SharedInstance& sharedInstanceHolder()
{
    // A function-local static, made on the first call.
    static platform::NoDestructor<SharedInstance> holder;
    return holder.get();
}

} // namespace

std::shared_ptr<SafariExtensionViewController> SafariExtensionViewController::sharedInstance()
{
    auto& holder = sharedInstanceHolder();
    // On the main thread the controller is made under the lock, once.
    if (platform::MainQueue::isMainThread()) {
        std::lock_guard lock(holder.mutex);
        if (!holder.controller) {
            holder.controller = make();
        }
        return holder.controller;
    }
    {
        // Off the main thread, a controller already made is returned without waiting.
        std::lock_guard lock(holder.mutex);
        if (holder.controller) {
            return holder.controller;
        }
    }
    // The views belong to the main thread: it makes the controller.
    std::promise<std::shared_ptr<SafariExtensionViewController>> made;
    auto future = made.get_future();
    // The lock is released before this point, so the main thread can take it while this thread
    // waits. `made` is captured by reference, which holds because future.get() blocks until the
    // value is set.
    platform::mainQueue().async([&made] { made.set_value(sharedInstance()); });
    return future.get();
}

std::shared_ptr<SafariExtensionViewController> SafariExtensionViewController::make()
{
    // The custom deleter deletes on the main thread. A last release on another thread queues the
    // deletion there instead.
    return std::shared_ptr<SafariExtensionViewController>(
        new SafariExtensionViewController, [](SafariExtensionViewController* controller) {
            if (platform::MainQueue::isMainThread()) {
                delete controller;
            } else {
                platform::mainQueue().async([controller] { delete controller; });
            }
        });
}

SafariExtensionViewController::SafariExtensionViewController()
    : m_extensionState(ExtensionState::sharedInstance())
    , m_companionController(std::make_unique<SWCompanionController>())
    , m_blockingStatController(std::make_unique<BlockingStatController>())
{
    // The shared data is read before the views are built, so the first rows can show the status.
    m_companionController->setSharedData(m_companionController->sharedDatabase().getSharedData());
    buildView();
    m_popover = std::make_unique<ExtensionPopover>(m_view);
    // A popover closing by itself is reported back through popoverDidCloseByItself.
    m_popover->setClosedByItself([this] { popoverDidCloseByItself(); });
    setPresenter(std::make_shared<ExtensionPopoverPresenter>(*m_popover));
    setupViews();
    setupLabels();
    setupSeperators();
    wireActions();
    // Colors are reapplied on each appearance change; the connection lives as long as m_view does.
    QObject::connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, m_view,
                     [this] { applyColors(); });
}

SafariExtensionViewController::~SafariExtensionViewController() = default;

QWidget* SafariExtensionViewController::view() const
{
    return m_view;
}

bool SafariExtensionViewController::onMainThread(const char* operation) const
{
    if (platform::MainQueue::isMainThread()) {
        return true;
    }
    platform::generalLog().fault(std::string("The popover's ") + operation +
                                 " was called off the main thread and did nothing.");
    return false;
}

void SafariExtensionViewController::readProfiles()
{
    m_model.readProfiles(m_companionController->sharedData());
}

std::int64_t SafariExtensionViewController::statusImageState() const
{
    const auto& sharedData = m_companionController->sharedData();
    return blockingImageState(sharedData && sharedData->status() == 1);
}

void SafariExtensionViewController::popoverWillShowInWindow(std::int64_t visualStatus)
{
    if (!onMainThread("opening")) {
        return;
    }
    // The model turns the visual status into the panel to show.
    const std::int64_t panel = m_model.open(visualStatus);
    auto& companion = *m_companionController;
    // The shared data is read afresh on each opening, then reconnected if it is still missing.
    companion.setSharedData(companion.sharedDatabase().getSharedData());
    companion.connectProfileDatabase();
    if (!companion.sharedData()) {
        companion.sharedDatabase().reconnectDatabase();
        companion.setupStatus();
    }
    readProfiles();
    // The panel shows at once; the website rows fill in later, when the page's URL arrives.
    showExtensionView(panel, false);
    getActivePageURL([this](const platform::SFSafariPage&, const std::optional<std::string>& url) {
        updateWebsiteRows(url);
    });
}

void SafariExtensionViewController::popoverWillCloseInWindow()
{
    if (onMainThread("closing")) {
        m_model.close();
        // The next opening tells its panel afresh.
        m_toldPanel = 0;
    }
}

std::int64_t SafariExtensionViewController::visiblePanel() const
{
    // Returns the first panel, in order 1 to count, that is not hidden; 0 when every panel is
    // hidden.
    for (std::int64_t number = 1; number <= PopoverPanel::count; ++number) {
        if (!m_outlets.panel(number)->isHidden()) {
            return number;
        }
    }
    return 0;
}

void SafariExtensionViewController::showExtensionView(std::int64_t panel, bool /*animated*/)
{
    // The model decides whether the panel may show now; an unknown number also stops here.
    if (!onMainThread("panel switch") || !m_model.showsPanel(panel)) {
        return;
    }
    switch (panel) {
    case PopoverPanel::main:
        // The main panel stops the reload indicator and refreshes every row it has.
        m_outlets.reloadProgressIndicator->stopAnimation();
        updateMenu();
        setupButtons();
        updateStatus();
        updateCounterStatus();
        setupProfileButton();
        break;
    case PopoverPanel::visual:
        updateVisual();
        break;
    case PopoverPanel::reloading:
        m_outlets.reloadProgressIndicator->startAnimation();
        break;
    default:
        break;
    }
    // Hide the others first, so the stack never holds two at once.
    for (std::int64_t number = 1; number <= PopoverPanel::count; ++number) {
        if (number != panel) {
            m_outlets.panel(number)->hide();
        }
    }
    m_outlets.panel(panel)->show();
    // Told after the panel is shown, so the reader hears the panel that is on screen.
    tellPanel(panel);
    // While the user picks, the page takes the clicks.
    m_popover->setTransient(panel != PopoverPanel::visual);
}

void SafariExtensionViewController::tellPanel(std::int64_t panel)
{
    QWidget* shown = m_outlets.panel(panel);
    QStringList question;
    // Title and message; either may be null.
    const auto [title, message] = m_outlets.question(panel);
    for (const QLabel* label : {title, message}) {
        if (label && !label->text().isEmpty()) {
            question.append(label->text());
        }
    }
    if (!question.isEmpty()) {
        // The panel's name is its title and message joined by a space. With neither, the name set
        // earlier stays.
        shown->setAccessibleName(question.join(QLatin1Char(' ')));
    }
    QWidget* keys = keysOf(*shown);
    // Replaced when the panel differs from the last one told; after a close, m_toldPanel is 0, so
    // the first panel is always replaced.
    const bool replaced = panel != m_toldPanel;
    m_toldPanel = panel;
    // The message is told when there is one; otherwise the title is.
    QLabel* told = message ? message : title;
    if (replaced) {
        m_panelMessage.hide();
        // The previous message is hidden before the new one is bound to this panel's key control.
        m_panelMessage = ToldMessage(told, keys);
    }
    // A panel shown again is told again only if its text differs from what its key control
    // describes now.
    if (told && (replaced || keys->accessibleDescription() != told->text())) {
        m_panelMessage.show(told->text());
        announceAlert(told);
    }
    if (replaced) {
        // Without the keys the window only keeps it: the desktop's focus
        // stays where it is.
        keys->setFocus(Qt::TabFocusReason);
    }
}

void SafariExtensionViewController::changeToolbarImage(std::int64_t state)
{
    changeToolbarImage(state, std::nullopt);
}

void SafariExtensionViewController::changeToolbarImage(std::int64_t state,
                                                       std::optional<std::int64_t> panel)
{
    if (!onMainThread("toolbar image")) {
        return;
    }
    // The model gives the image for the state and the panel that should follow it.
    const auto change = m_model.changeToolbarImage(state);
    // The weak pointer lets a queued show skip its work once the controller is gone.
    const std::weak_ptr<int> alive = m_alive;
    const auto show = [this, alive](std::optional<std::int64_t> shown) {
        if (!shown) {
            return;
        }
        // The browser answers on its own thread, so the panel is shown through the main queue.
        platform::mainQueue().async([this, alive, panel = *shown] {
            if (!alive.expired()) {
                showExtensionView(panel, true);
            }
        });
    };
    platform::SFSafariApplication::getActiveWindowWithCompletionHandler(
        [change, panel, show](std::optional<platform::SFSafariWindow> window) {
            if (!window) {
                // A panel asked for shows without the toolbar item.
                show(panel);
                return;
            }
            window->getToolbarItemWithCompletionHandler(
                [change, panel, show](std::optional<platform::SFSafariToolbarItem> item) {
                    if (!item) {
                        show(panel);
                        return;
                    }
                    // An item that cannot take an image leads to the main panel; otherwise the
                    // state's panel follows.
                    std::optional<std::int64_t> shown = PopoverPanel::main;
                    if (item->respondsToSetImage()) {
                        item->setImage(change.image);
                        shown = change.panel;
                    }
                    // A panel asked for by the caller wins over the one the state chose.
                    show(panel ? panel : shown);
                });
        });
}

void SafariExtensionViewController::updateMenu()
{
    if (!onMainThread("website rows")) {
        return;
    }
    auto& companion = *m_companionController;
    // The shared data and profiles are read afresh before the rows are rebuilt for the page's URL.
    companion.setSharedData(companion.sharedDatabase().getSharedData());
    readProfiles();
    getActivePageURL([this](const platform::SFSafariPage&, const std::optional<std::string>& url) {
        updateWebsiteRows(url);
    });
}

void SafariExtensionViewController::updateWebsiteRows(const std::optional<std::string>& url)
{
    if (!onMainThread("website rows")) {
        return;
    }
    auto& o = m_outlets;
    // The model reads the URL; `forPage` is false when no usable page is given.
    const auto rows = m_model.takePage(url);
    if (!rows.forPage) {
        // Without a page, the rows get their generic titles and all four website buttons are
        // disabled.
        o.blockButton->setTitle(localized("Block Website"));
        o.secureButton->setTitle(localized("Secure Website"));
        o.whitelistButton->setTitle(localized("Allow Website"));
        for (auto* button :
             {o.visualBlockButton, o.blockButton, o.secureButton, o.whitelistButton}) {
            button->setEnabled(false);
        }
        return;
    }
    o.blockButton->setTitle(formatted("Block %@", rows.website));
    o.secureButton->setTitle(formatted("Secure %@", rows.website));
    o.whitelistButton->setTitle(formatted("Allow %@", rows.website));
    o.visualBlockButton->setEnabled(true);
    auto& companion = *m_companionController;
    const struct {
        ExtensionButton* button;
        BlockerAction action;
    } rules[] = {{o.blockButton, BlockerAction::blockWebsites},
                 {o.secureButton, BlockerAction::secureWebsites},
                 {o.whitelistButton, BlockerAction::allowWebsites}};
    // A row is enabled only when the companion has no rule for this host under its action. A host
    // that is already blocked disables Block but leaves Secure and Allow as they are.
    for (const auto& rule : rules) {
        rule.button->setEnabled(!companion.checkWebsiteExists(rows.asciiHost, rule.action));
    }
}

void SafariExtensionViewController::updateStatus()
{
    if (!onMainThread("status row")) {
        return;
    }
    const auto& sharedData = m_companionController->sharedData();
    // Status 1 shows the on row; any other status, or no shared data, shows the off row.
    showOnOffRow(*m_outlets.statusButton, statusRow(sharedData && sharedData->status() == 1));
}

void SafariExtensionViewController::updateCounterStatus()
{
    if (!onMainThread("badge row")) {
        return;
    }
    showOnOffRow(*m_outlets.counterButton, counterRow(m_extensionState.blockingCounter()));
}

void SafariExtensionViewController::setupProfileButton()
{
    if (!onMainThread("profile row")) {
        return;
    }
    // The model picks the name shown, from the shared data.
    const auto& name = m_model.setupProfileButton(m_companionController->sharedData());
    m_outlets.profileButton->setTitle(QString::fromStdString(name));
}

void SafariExtensionViewController::updateVisual() {}

void SafariExtensionViewController::withActivePage(
    std::function<void(const platform::SFSafariPage&)> onPage, std::function<void()> onNone)
{
    // An absent onNone makes `none` do nothing, so every level can call it without checking.
    const auto none = [onNone] {
        if (onNone) {
            onNone();
        }
    };
    platform::SFSafariApplication::getActiveWindowWithCompletionHandler(
        [onPage = std::move(onPage), none](std::optional<platform::SFSafariWindow> window) mutable {
            if (!window) {
                none();
                return;
            }
            window->getActiveTabWithCompletionHandler(
                [onPage = std::move(onPage),
                 none](std::optional<platform::SFSafariTab> tab) mutable {
                    if (!tab) {
                        none();
                        return;
                    }
                    tab->getActivePageWithCompletionHandler(
                        [onPage = std::move(onPage),
                         none](std::optional<platform::SFSafariPage> page) {
                            // A page found with no onPage given counts as none.
                            if (page && onPage) {
                                onPage(*page);
                            } else {
                                none();
                            }
                        });
                });
        });
}

void SafariExtensionViewController::getActivePage(
    std::function<void(const platform::SFSafariPage&)> completion,
    std::function<void()> onNone) const
{
    // Without a completion, the browser is not asked at all.
    if (!completion) {
        return;
    }
    const std::weak_ptr<int> alive = m_alive;
    std::function<void()> none;
    if (onNone) {
        // onNone is relayed to the main queue and skipped once the controller is gone.
        none = [alive, onNone = std::move(onNone)] {
            platform::mainQueue().async([alive, onNone] {
                if (!alive.expired()) {
                    onNone();
                }
            });
        };
    }
    withActivePage(
        [alive, completion = std::move(completion)](const platform::SFSafariPage& page) {
            // The page is copied into the queued task, so the completion gets it after the
            // browser's call has returned.
            platform::mainQueue().async([alive, completion, page] {
                if (!alive.expired()) {
                    completion(page);
                }
            });
        },
        std::move(none));
}

void SafariExtensionViewController::getActivePageURL(
    std::function<void(const platform::SFSafariPage&, const std::optional<std::string>& url)>
        completion,
    std::function<void()> onNone) const
{
    const std::weak_ptr<int> alive = m_alive;
    getActivePage(
        [alive, completion = std::move(completion)](const platform::SFSafariPage& page) {
            page.getPropertiesWithCompletionHandler(
                [alive, completion,
                 page](std::optional<platform::SFSafariPageProperties> properties) {
                    // Missing properties give no URL; the completion still runs with nullopt.
                    auto url = properties ? properties->url : std::nullopt;
                    platform::mainQueue().async([alive, completion, page, url = std::move(url)] {
                        // The completion is checked here because the caller may pass an empty
                        // function.
                        if (!alive.expired() && completion) {
                            completion(page, url);
                        }
                    });
                });
        },
        std::move(onNone));
}

} // namespace qm
