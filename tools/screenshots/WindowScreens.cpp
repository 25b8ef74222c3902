#include "tools/screenshots/WindowScreens.h"

#include "app/core/AppController.h"
#include "app/core/AppNotifications.h"
#include "app/core/AppServices.h"
#include "app/core/NotificationRecords.h"
#include "app/core/URLOpener.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/shell/QtAlertPresenter.h"
#include "app/window/AboutWindow.h"
#include "app/window/CustomWindow.h"
#include "app/window/MainSplitViewController.h"
#include "app/window/MainWindowViewController.h"
#include "app/window/PreferencesWindow.h"
#include "app/window/ProfileSidebar.h"
#include "app/window/ProfileTableView.h"
#include "app/window/WindowNotifications.h"
#include "storage/SWDataDatabase.h"

#include <QStackedWidget>

namespace qm::screenshots {
namespace {

class NoReviewPrompt final : public ReviewPrompt {
public:
    void requestReview() override {}
};

// The process's hub, made on first use in the program's home.
AppController& hub()
{
    static AppController& made = AppController::sharedInstance(
        {std::make_shared<QtAlertPresenter>(), std::make_shared<WorkspaceURLOpener>(),
         std::make_shared<NoReviewPrompt>()});
    return made;
}

// A profile with something to show on every page; the store keeps its own.
void selectDemoProfile()
{
    const auto selected = hub().selectedProfile();
    auto profile = std::make_shared<BlockerProfile>(selected ? selected->copy() : BlockerProfile());
    profile->setAtAds(1);
    profile->setAtTracking(1);
    profile->setSmMedia(1);
    profile->setSmBanner(1);
    profile->setSmBannerHide(1);
    profile->setWrSVGs(1);
    profile->setWrMedia(1);
    hub().setSelectedProfile(profile);
    platform::defaultCenter().post(std::string(notifications::kProfileChanged));
}

// A few profiles beside the default one, so the sidebar shows a list.
void storeDemoProfiles()
{
    if (hub().database().getBlockerProfilesCount() > 1) {
        return;
    }
    for (const char* name : {"Reading", "Work", "New Profile"}) {
        auto profile =
            std::make_shared<BlockerProfile>(BlockerProfile::createNew(hub().ruleBookkeeping()));
        profile->setName(std::string(name));
        hub().dataWrapper().addBlockerProfilesDetails({profile});
    }
}

SplitViewAction showAction(CurrentScene scene)
{
    switch (scene) {
    case CurrentScene::sm:
        return SplitViewAction::showSM;
    case CurrentScene::wr:
        return SplitViewAction::showWR;
    case CurrentScene::cr:
        return SplitViewAction::showCR;
    case CurrentScene::at:
        break;
    }
    return SplitViewAction::showAT;
}

std::unique_ptr<MainWindowViewController> makeWindow(CurrentScene scene, ProbeRecorder& probes)
{
    storeDemoProfiles();
    auto controller = std::make_unique<MainWindowViewController>(hub(), &makeCustomRulesPage);
    selectDemoProfile();
    controller->splitViewController()->perform(showAction(scene));
    QWidget* container = controller->detailViewController()->containerView();
    probes.add(QStringLiteral("detail-background"), container,
               [container] { return QPoint(container->width() - 12, container->height() - 12); });
    QWidget* sidebar = controller->sidebar();
    probes.add(QStringLiteral("sidebar-material"), sidebar,
               [sidebar] { return QPoint(sidebar->width() / 2, sidebar->height() - 40); });
    return controller;
}

ScreenView windowView(std::unique_ptr<MainWindowViewController> controller)
{
    QWidget* window = controller->window();
    return {window, std::move(controller)};
}

} // namespace

ScreenView makeWindowScreen(CurrentScene scene, ProbeRecorder& probes)
{
    return windowView(makeWindow(scene, probes));
}

ScreenView makeWindowBannersScreen(ProbeRecorder& probes)
{
    auto controller = makeWindow(CurrentScene::at, probes);
    auto blockingOff = hub().sharedData();
    blockingOff.setStatus(0);
    auto& center = platform::defaultCenter();
    center.post(std::string(notifications::kSharedDataUpdate), nullptr,
                {{"sharedData", sharedDataValue(blockingOff)}});
    center.post(std::string(notifications::kAppUpdate), nullptr, {{"status", true}});
    center.post(std::string(notifications::kProfileActivation), nullptr, {{"status", true}});
    QWidget* status = controller->detailViewController()->statusView();
    probes.add(QStringLiteral("status-banner"), status,
               [status] { return QPoint(8, status->height() / 2); });
    return windowView(std::move(controller));
}

ScreenView makePreferencesScreen(int tab)
{
    auto window = std::make_unique<PreferencesWindow>(hub());
    window->tabView()->setCurrentIndex(tab);
    QWidget* shown = window.get();
    return {shown, std::move(window)};
}

ScreenView makeAboutScreen()
{
    return ownWidget(std::make_unique<AboutWindow>(hub()));
}

} // namespace qm::screenshots
