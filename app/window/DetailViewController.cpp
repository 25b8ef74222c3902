/*
 * Builds and runs the window's detail pane. The pane has a header with the profile-settings title,
 * a reloading indicator and a tray of four page items, then two banners, then a stack of the four
 * option pages. A tray click or certain notifications go through showScene, which marks the
 * matching item, sets the caption, shows the page and saves the scene to the app state's
 * restoration data. Main-thread notification handlers drive the banners and the indicator. Work
 * that changes them is often queued on the main queue and guarded by a QPointer, so it does
 * nothing once the pane is gone.
 */
#include "app/window/DetailViewController.h"

#include "app/controls/ActivityIndicator.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"
#include "app/controls/MenuButtonControl.h"
#include "app/controls/NamedImage.h"
#include "app/controls/SystemPalette.h"
#include "app/controls/ViewAnimations.h"
#include "app/core/AppNotifications.h"
#include "app/core/NotificationRecords.h"
#include "app/core/SyncService.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/MainThreadObserver.h"
#include "app/state/AppState.h"
#include "app/window/BannerView.h"
#include "app/window/CustomRulesPlaceholder.h"
#include "app/window/OptionPage.h"
#include "app/window/PageLayout.h"
#include "app/window/WindowHub.h"
#include "app/window/WindowNotifications.h"
#include "compiler/RuleController.h"
#include "platform/DelayedDispatch.h"
#include "platform/MainQueue.h"
#include "platform/System.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <string_view>
#include <utility>

namespace qm {
namespace {

// A page item of the pane: its scene, outlet, title and images ("<image>",
// "<image>_on", "<image>_hover"; with "_ar" in right-to-left layouts where
// the item has such images).
struct PageItem {
    CurrentScene scene;
    void (DetailViewController::*action)();
    const char* outlet;
    const char* title;
    const char* image;
    // True only for the custom-rules item, so only its images switch to the "_ar" set in
    // right-to-left layouts.
    bool rightToLeftImages;
};

// This order sets the tray's item order and the stack's page order; each item's slot in
// m_pageButtons comes from itemIndex, not from this order.
constexpr std::array<PageItem, 4> kPageItems{{
    {CurrentScene::at, &DetailViewController::showATMenuAction, "atButton", "Ads and Trackers",
     "at_blocker", false},
    {CurrentScene::sm, &DetailViewController::showSMMenuAction, "smButton", "Annoyances",
     "sm_blocker", false},
    {CurrentScene::wr, &DetailViewController::showWRMenuAction, "wrButton", "Web Resources",
     "wr_blocker", false},
    {CurrentScene::cr, &DetailViewController::showCRMenuAction, "crButton", "Custom Rules",
     "cr_blocker", true},
}};

constexpr QSize kPageItemSize{44, 32};
constexpr QSize kPageImageSize{22, 22};
constexpr int kActivityIndicatorSide = 16;

std::size_t itemIndex(CurrentScene scene)
{
    // A scene whose value is 1 maps to slot 0, and so on for the four page items; only the scenes
    // listed in kPageItems are passed here.
    return static_cast<std::size_t>(scene) - 1;
}

bool statusOf(const platform::Notification& notification)
{
    // Reads a bool "status" from the user info; a missing key or a value of another type counts as
    // false.
    const auto* status = notification.userInfo.find("status");
    const bool* value = status ? status->get<bool>() : nullptr;
    return value && *value;
}

// The rounded tray behind the page items.
class PageItemTray final : public LayerView {
public:
    using LayerView::LayerView;

    void updateLayer() override
    {
        // Reapplied at each layer update, so the tray follows the current palette's box and
        // separator colours.
        setLayerBackgroundColor(CustomColor::boxColor());
        setLayerBorder(1, CustomColor::currentSeperatorColor());
        setLayerCornerRadius(8);
    }
};

QLabel* imageView(MenuButtonControl& item)
{
    // Fills the item with a centred label through a margin-free layout that the item owns, and
    // returns that label for setImageView to show the item's images in.
    auto* layout = new QHBoxLayout(&item);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* image = new QLabel;
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    return image;
}

void setItemImages(MenuButtonControl& item, const PageItem& entry)
{
    // Example: in a right-to-left layout the custom-rules item's hover image is
    // "cr_blocker_hover_ar". The ads item keeps "at_blocker_hover" in either direction because its
    // rightToLeftImages is false.
    const bool rightToLeft =
        entry.rightToLeftImages && QGuiApplication::layoutDirection() == Qt::RightToLeft;
    const QString suffix = rightToLeft ? QStringLiteral("_ar") : QString();
    const QString base = QString::fromLatin1(entry.image);
    const qreal ratio = item.devicePixelRatioF();
    item.setOffImage(imageNamed(base + suffix, ratio, kPageImageSize));
    item.setOnImage(imageNamed(base + QStringLiteral("_on") + suffix, ratio, kPageImageSize));
    item.setHoverImage(imageNamed(base + QStringLiteral("_hover") + suffix, ratio, kPageImageSize));
}

} // namespace

DetailViewController::DetailViewController(WindowHub& hub, PageFactory customRulesPage,
                                           QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    setAppController(&hub);
    setObjectName(QStringLiteral("detailViewController"));
    // The widgets must exist before viewDidLoad runs and before setupAccessoryViews writes their
    // texts.
    buildView();
    viewDidLoad();

    // The saved scene, or 0 when the restoration data has no integer "currentScene";
    // showCurrentScene turns anything other than sm, wr or cr into the ads page.
    m_currentScene = m_hub.appState().read([](const AppStateData& state) {
        const auto* scene = state.restoration.find("currentScene");
        return scene ? scene->integerValue().value_or(0) : 0;
    });
    setupAccessoryViews();
    // A shared-data status of 0 means blocking is off, so the red banner starts out visible.
    m_statusShown = m_hub.sharedData().status() == 0;
    m_statusView->setVisible(m_statusShown);
    // Hidden until a reload starts; showReloadingIndicator fades it in.
    m_reloadingStackView->setVisible(false);
    // Needs the container and the page items that buildView made: each page is added to the stack
    // here, and each item gets its images and its action.
    setupViewControllers(customRulesPage);
    // Added last, once every widget the handlers touch exists.
    addObservers();

    const auto [updated, installed] = m_hub.appState().read(
        [](const AppStateData& state) { return std::pair(state.updated, state.installed); });
    if (updated) {
        showUpdateView(true);
    }
    // A restored shared store with the install not yet finished starts the indicator; the start is
    // queued, not shown at once.
    if (m_hub.sharedStoreRestored() && !installed) {
        startProgressIndicator();
    }
}

DetailViewController::~DetailViewController() = default;

void DetailViewController::buildView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Top to bottom: header, separator, status banner, update banner, page stack.
    layout->addWidget(makeHeader());
    layout->addWidget(new PageSeparator);

    m_statusView = new BannerView(&CustomColor::currentRedColor, &CustomColor::currentWhiteColor);
    m_statusView->setObjectName(QStringLiteral("statusView"));
    m_statusView->label()->setObjectName(QStringLiteral("statusLabel"));
    layout->addWidget(m_statusView);
    m_updateView = new BannerView([] { return systemColor(SystemColor::yellow); },
                                  [] { return systemColor(SystemColor::black); });
    m_updateView->setObjectName(QStringLiteral("updateView"));
    m_updateView->label()->setObjectName(QStringLiteral("updateLabel"));
    layout->addWidget(m_updateView);

    m_containerView = new QStackedWidget;
    m_containerView->setObjectName(QStringLiteral("containerView"));
    // Stretch 1 gives the page stack all the height that the header and banners leave.
    layout->addWidget(m_containerView, 1);
}

QWidget* DetailViewController::makeHeader()
{
    auto* header = new QWidget;
    auto* grid = new QGridLayout(header);
    // The right margin is 12 less than the page margin, which moves the tray nearer the edge.
    grid->setContentsMargins(kPageMargins.left(), 14, kPageMargins.right() - 12, 8);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(4);

    auto* title = new QHBoxLayout;
    title->setSpacing(14);
    m_tableHeaderLabel = new QLabel;
    m_tableHeaderLabel->setObjectName(QStringLiteral("tableHeaderLabel"));
    title->addWidget(m_tableHeaderLabel);
    m_reloadingStackView = new QWidget;
    m_reloadingStackView->setObjectName(QStringLiteral("reloadingStackView"));
    auto* reloading = new QHBoxLayout(m_reloadingStackView);
    reloading->setContentsMargins(0, 0, 0, 0);
    reloading->setSpacing(6);
    m_activityView = new ActivityIndicator(kActivityIndicatorSide);
    m_activityView->setObjectName(QStringLiteral("activityView"));
    m_reloadingLabel = new QLabel;
    m_reloadingLabel->setObjectName(QStringLiteral("reloadingLabel"));
    m_reloadingLabel->setFont(CustomFont::fontWithSizeAndWeight(12, FontWeight::regular));
    reloading->addWidget(m_activityView);
    reloading->addWidget(m_reloadingLabel);
    title->addWidget(m_reloadingStackView);
    grid->addLayout(title, 0, 0, Qt::AlignVCenter | Qt::AlignLeading);
    // Column 1 stays empty and stretches, pushing the tray in column 2 to the trailing edge while
    // the title stays at the leading edge.
    grid->setColumnStretch(1, 1);

    auto* tray = new PageItemTray;
    auto* items = new QHBoxLayout(tray);
    items->setContentsMargins(3, 2, 3, 2);
    items->setSpacing(2);
    for (const auto& entry : kPageItems) {
        auto* item = new MenuButtonControl;
        item->setObjectName(QString::fromLatin1(entry.outlet));
        item->setFixedSize(kPageItemSize);
        item->setImageView(imageView(*item));
        item->setToolTip(localized(entry.title));
        item->setAccessibleName(localized(entry.title));
        takeTabFocusOnly(*item);
        // Stored by scene rather than by loop position, so pageButton finds each item through
        // itemIndex.
        m_pageButtons[itemIndex(entry.scene)] = item;
        items->addWidget(item);
    }
    grid->addWidget(tray, 0, 2);
    m_headerLabel = new QLabel;
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    m_headerLabel->setAlignment(Qt::AlignCenter);
    m_headerLabel->setFont(CustomFont::fontWithSizeAndWeight(11, FontWeight::medium));
    // Under the tray sits the caption of the selected page; showScene sets its text.
    grid->addWidget(m_headerLabel, 1, 2);
    return header;
}

void DetailViewController::setupAccessoryViews()
{
    m_statusView->label()->setText(localized("Blocking is Off"));
    m_updateView->label()->setText(localized("Please wait ..."));
    m_updateView->setVisible(false);
    m_reloadingLabel->setText(localized("Reloading..."));
    m_tableHeaderLabel->setText(localized("PROFILE SETTINGS"));
    m_tableHeaderLabel->setFont(CustomFont::fontWithSizeAndWeight(13, FontWeight::bold));
    // Colours are applied only after the labels and their fonts exist.
    setupColors();
}

void DetailViewController::setupColors()
{
    MainViewController::setupColors();
    setTextColor(m_tableHeaderLabel, CustomColor::tableHeaderColor());
    setTextColor(m_headerLabel, CustomColor::lightFooterColor());
    setTextColor(m_reloadingLabel, CustomColor::lightFooterColor());
}

void DetailViewController::setupViewControllers(const PageFactory& customRulesPage)
{
    m_atViewController = new ATViewController(m_hub);
    m_smViewController = new SMViewController(m_hub);
    m_wrViewController = new WRViewController(m_hub);
    // An empty factory gives the placeholder page instead of a custom-rule editor.
    m_crViewController = customRulesPage ? customRulesPage() : new CustomRulesPlaceholder;
    for (const auto& entry : kPageItems) {
        m_containerView->addWidget(page(entry.scene));
        MenuButtonControl* item = pageButton(entry.scene);
        setItemImages(*item, entry);
        item->deselectView();
        // Each item calls its entry's member action on this pane; for example, the ads item calls
        // showATMenuAction.
        item->setAction([this, action = entry.action] { (this->*action)(); });
    }
}

MenuButtonControl* DetailViewController::pageButton(CurrentScene scene) const
{
    return m_pageButtons[itemIndex(scene)];
}

MainViewController* DetailViewController::page(CurrentScene scene) const
{
    switch (scene) {
    case CurrentScene::at:
        return m_atViewController;
    case CurrentScene::sm:
        return m_smViewController;
    case CurrentScene::wr:
        return m_wrViewController;
    case CurrentScene::cr:
        return m_crViewController;
    }
    // Reached only for a value outside the four scenes, with the ads page as the fallback.
    return m_atViewController;
}

void DetailViewController::viewWillAppear()
{
    const bool installed =
        m_hub.appState().read([](const AppStateData& state) { return state.installed; });
    // A freshly installed app always opens on the ads page; otherwise the scene saved last time is
    // restored.
    if (installed) {
        showATView();
    } else {
        showCurrentScene();
    }
}

void DetailViewController::showATView()
{
    showScene(CurrentScene::at);
}

void DetailViewController::showSMView()
{
    showScene(CurrentScene::sm);
}

void DetailViewController::showWRView()
{
    showScene(CurrentScene::wr);
}

void DetailViewController::showCRView()
{
    showScene(CurrentScene::cr);
}

// Same effect as showATView; this is the form the tray item calls, and likewise for the three
// below.
void DetailViewController::showATMenuAction()
{
    showScene(CurrentScene::at);
}

void DetailViewController::showSMMenuAction()
{
    showScene(CurrentScene::sm);
}

void DetailViewController::showWRMenuAction()
{
    showScene(CurrentScene::wr);
}

void DetailViewController::showCRMenuAction()
{
    showScene(CurrentScene::cr);
}

void DetailViewController::showCurrentScene()
{
    // Example: a saved value of 0, as on a first launch, or the value of CurrentScene::at falls to
    // the default and shows the ads page.
    switch (m_currentScene) {
    case static_cast<std::int64_t>(CurrentScene::sm):
    case static_cast<std::int64_t>(CurrentScene::wr):
    case static_cast<std::int64_t>(CurrentScene::cr):
        showScene(static_cast<CurrentScene>(m_currentScene));
        break;
    default:
        showScene(CurrentScene::at);
        break;
    }
}

void DetailViewController::showScene(CurrentScene scene)
{
    // Recorded first, because embedChildViewController saves m_currentScene to the restoration
    // data.
    m_currentScene = static_cast<std::int64_t>(scene);
    for (const auto& entry : kPageItems) {
        if (entry.scene == scene) {
            pageButton(entry.scene)->selectView();
            m_headerLabel->setText(localized(entry.title));
        } else {
            pageButton(entry.scene)->deselectView();
        }
    }
    embedChildViewController(page(scene));
    // Posted on every call, even when the scene is already shown, with this pane as the sender.
    platform::defaultCenter().post(std::string(notifications::kSceneChanged), this);
}

void DetailViewController::embedChildViewController(MainViewController* page)
{
    m_containerView->setCurrentWidget(page);
    auto& appState = m_hub.appState();
    // Written and saved at each switch so that the next launch can reopen this page through
    // showCurrentScene.
    appState.update(
        [this](AppStateData& state) { state.restoration.set("currentScene", m_currentScene); });
    appState.saveData();
}

void DetailViewController::startProgressIndicator()
{
    // Queued on the main queue; the QPointer skips the work if the pane was destroyed before it
    // runs.
    platform::mainQueue().async([self = QPointer<DetailViewController>(this)] {
        if (self) {
            self->showReloadingIndicator();
        }
    });
}

void DetailViewController::stopProgressIndicator()
{
    auto hide = [self = QPointer<DetailViewController>(this)] {
        if (self) {
            self->hideReloadingIndicator();
        }
    };
    // From macOS 11 on, hiding waits kStopIndicatorDelay; earlier systems hide on the next turn of
    // the main queue.
    if (platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_0)) {
        platform::after(kStopIndicatorDelay, platform::mainQueue(), std::move(hide));
    } else {
        platform::mainQueue().async(std::move(hide));
    }
}

void DetailViewController::showReloadingIndicator()
{
    // The flag makes showing and hiding idempotent: a second start does not restart the fade, and
    // a stop with nothing shown does nothing.
    if (m_reloadingShown) {
        return;
    }
    m_reloadingShown = true;
    m_activityView->startAnimation();
    fadeVisible(*m_reloadingStackView, true, kBannerMilliseconds);
}

void DetailViewController::hideReloadingIndicator()
{
    if (!m_reloadingShown) {
        return;
    }
    m_reloadingShown = false;
    // The spinner keeps turning through the fade and stops only when the fade ends, and only if
    // the indicator still exists.
    fadeVisible(*m_reloadingStackView, false, kIndicatorHideMilliseconds,
                [activity = m_activityView] {
                    if (activity) {
                        activity->stopAnimation();
                    }
                });
}

void DetailViewController::showUpdateView(bool show)
{
    // Unlike showStatusView, this is queued, so m_updateShown changes only when the slide begins.
    platform::mainQueue().async([self = QPointer<DetailViewController>(this), show] {
        if (self) {
            self->m_updateShown = show;
            slideVisible(*self->m_updateView, show, kBannerMilliseconds);
        }
    });
}

void DetailViewController::showStatusView(bool show)
{
    m_statusShown = show;
    slideVisible(*m_statusView, show, kBannerMilliseconds);
}

void DetailViewController::addObservers()
{
    using Handler = void (DetailViewController::*)(const platform::Notification&);
    // Each notification name is paired with the member that handles it, and the loop below
    // registers them all in the same way.
    const std::pair<std::string_view, Handler> handlers[] = {
        {notifications::kSharedDataUpdate, &DetailViewController::sharedDataUpdate},
        {notifications::kSyncAccount, &DetailViewController::syncAccountNotification},
        {notifications::kExtensionUpdate, &DetailViewController::extensionUpdateNotification},
        {RuleController::kReloadActivityNotification,
         &DetailViewController::reloadActivityNotification},
        {notifications::kProfileActivation, &DetailViewController::profileActivationNotification},
        {notifications::kAppUpdate, &DetailViewController::appUpdateNotification},
    };
    for (const auto& entry : handlers) {
        // Handlers run on the main thread, and each returned observation is kept in
        // m_observations, a member of this pane.
        m_observations.push_back(observeOnMainThread(
            entry.first, this,
            [this, handler = entry.second](const platform::Notification& notification) {
                (this->*handler)(notification);
            }));
    }
}

void DetailViewController::sharedDataUpdate(const platform::Notification& notification)
{
    // Prefers the shared data carried by the notification and falls back to the hub's copy when it
    // is absent or cannot be read. Status 0 shows the "Blocking is Off" banner; any other value
    // hides it.
    const auto posted = sharedDataFromValue(notification.userInfo.find("sharedData"));
    const auto status = posted ? posted->status() : m_hub.sharedData().status();
    showStatusView(status == 0);
}

void DetailViewController::syncAccountNotification(const platform::Notification&)
{
    // Queued with the hub's shared pointer rather than this pane, so the alert still shows if the
    // pane is gone; the null handler means nothing runs on dismissal.
    platform::mainQueue().async([hub = m_hub.shared()] {
        hub->showOkayAlert(localized("iCloud account changed.").toStdString(),
                           localized("Your iCloud account has changed. Please re-enable "
                                     "iCloud Sync if you want to use it with the new account.")
                               .toStdString(),
                           nullptr);
    });
}

void DetailViewController::extensionUpdateNotification(const platform::Notification&)
{
    // Switches to the custom-rules page unless it is already current, so no extra scene change is
    // posted or saved.
    if (m_currentScene != static_cast<std::int64_t>(CurrentScene::cr)) {
        showCRView();
    }
}

void DetailViewController::reloadActivityNotification(const platform::Notification& notification)
{
    // A false or missing status stops the indicator; a true status starts it only when the
    // selected profile is the active one.
    if (!statusOf(notification)) {
        stopProgressIndicator();
    } else if (m_hub.checkSelectedProfileActive()) {
        startProgressIndicator();
    }
}

void DetailViewController::profileActivationNotification(const platform::Notification& notification)
{
    // Unlike reloadActivityNotification, a true status here starts the indicator whichever profile
    // is selected.
    if (statusOf(notification)) {
        startProgressIndicator();
    } else {
        stopProgressIndicator();
    }
}

void DetailViewController::appUpdateNotification(const platform::Notification& notification)
{
    // A missing or false status hides the update banner.
    showUpdateView(statusOf(notification));
}

} // namespace qm
