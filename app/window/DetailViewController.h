#pragma once

#include "app/controls/ActivityIndicator.h"
#include "app/controls/MainViewController.h"
#include "app/controls/MenuButtonControl.h"
#include "app/state/AppStateData.h"
#include "app/window/BannerView.h"
#include "app/window/OptionPage.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <array>
#include <functional>
#include <vector>

namespace qm {

class WindowHub;

// The detail pane: four pages made once (Ads and Trackers, Annoyances, Web
// Resources, Custom Rules) shown one at a time by four page items, the page
// remembered across launches; three banners driven by notifications: "Blocking
// is Off", "Please wait ..." and "Reloading...". Main thread only, except
// where a member says otherwise.
class DetailViewController final : public MainViewController {
    Q_OBJECT

public:
    // Makes the custom-rule page; the placeholder until the editor comes.
    using PageFactory = std::function<MainViewController*()>;

    // Seconds of the banners' animations, and the wait before the reloading
    // indicator hides.
    static constexpr int kBannerMilliseconds = 500;
    static constexpr int kIndicatorHideMilliseconds = 250;
    static constexpr double kStopIndicatorDelay = 0.5;

    explicit DetailViewController(WindowHub& hub, PageFactory customRulesPage = {},
                                  QWidget* parent = nullptr);
    ~DetailViewController() override;

    // The page shown: 1 to 4, 0 before the first.
    std::int64_t currentScene() const { return m_currentScene; }

    // Before the pane is first shown: Ads and Trackers on the first launch
    // after installation, else the restored page.
    void viewWillAppear();

    void showATView();
    void showSMView();
    void showWRView();
    void showCRView();
    // The four page buttons' actions.
    void showATMenuAction();
    void showSMMenuAction();
    void showWRMenuAction();
    void showCRMenuAction();
    // The page of currentScene(); any value but 2 to 4 shows Ads and Trackers.
    void showCurrentScene();
    // Puts the page into the container and stores the page shown in the
    // state's restoration.
    void embedChildViewController(MainViewController* page);

    // The reloading indicator and the "Please wait ..." bar; any thread.
    void startProgressIndicator();
    void stopProgressIndicator();
    void showUpdateView(bool show);

    void setupColors() override;

    // Whether each banner is shown as last decided (an animation may still run).
    bool statusShown() const { return m_statusShown; }
    bool updateShown() const { return m_updateShown; }
    bool reloadingShown() const { return m_reloadingShown; }

    QLabel* tableHeaderLabel() const { return m_tableHeaderLabel; }
    QLabel* headerLabel() const { return m_headerLabel; }
    QStackedWidget* containerView() const { return m_containerView; }
    BannerView* statusView() const { return m_statusView; }
    BannerView* updateView() const { return m_updateView; }
    QWidget* reloadingStackView() const { return m_reloadingStackView; }
    ActivityIndicator* activityView() const { return m_activityView; }
    MenuButtonControl* pageButton(CurrentScene scene) const;
    ATViewController* atViewController() const { return m_atViewController; }
    SMViewController* smViewController() const { return m_smViewController; }
    WRViewController* wrViewController() const { return m_wrViewController; }
    MainViewController* crViewController() const { return m_crViewController; }

private:
    void buildView();
    QWidget* makeHeader();
    void setupAccessoryViews();
    void setupViewControllers(const PageFactory& customRulesPage);
    void addObservers();
    // Notification handlers.
    void sharedDataUpdate(const platform::Notification& notification);
    void syncAccountNotification(const platform::Notification& notification);
    void extensionUpdateNotification(const platform::Notification& notification);
    void reloadActivityNotification(const platform::Notification& notification);
    void profileActivationNotification(const platform::Notification& notification);
    void appUpdateNotification(const platform::Notification& notification);
    void showScene(CurrentScene scene);
    MainViewController* page(CurrentScene scene) const;
    void showStatusView(bool show);
    void showReloadingIndicator();
    void hideReloadingIndicator();

    WindowHub& m_hub;
    std::int64_t m_currentScene = 0;
    bool m_statusShown = false;
    bool m_updateShown = false;
    bool m_reloadingShown = false;

    QPointer<QLabel> m_tableHeaderLabel;
    QPointer<QLabel> m_headerLabel;
    QPointer<QStackedWidget> m_containerView;
    QPointer<BannerView> m_statusView;
    QPointer<BannerView> m_updateView;
    QPointer<QWidget> m_reloadingStackView;
    QPointer<QLabel> m_reloadingLabel;
    QPointer<ActivityIndicator> m_activityView;
    std::array<QPointer<MenuButtonControl>, 4> m_pageButtons;

    QPointer<ATViewController> m_atViewController;
    QPointer<SMViewController> m_smViewController;
    QPointer<WRViewController> m_wrViewController;
    QPointer<MainViewController> m_crViewController;

    std::vector<platform::NotificationCenter::Observation> m_observations;
};

} // namespace qm
