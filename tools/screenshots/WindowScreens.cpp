#include "tools/screenshots/WindowScreens.h"

#include "app/ProcessAppServices.h"
#include "app/core/AppController.h"
#include "app/core/AppNotifications.h"
#include "app/core/NotificationRecords.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/shell/QtAlertPresenter.h"
#include "app/state/AppState.h"
#include "app/window/AboutWindow.h"
#include "app/window/AppControllerWindowHub.h"
#include "app/window/CustomWindow.h"
#include "app/window/DetailViewController.h"
#include "app/window/MainSplitViewController.h"
#include "app/window/MainWindowViewController.h"
#include "app/window/OptionPage.h"
#include "app/window/PreferenceTabViewController.h"
#include "app/window/ProfileCell.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileRowView.h"
#include "app/window/ProfileTableView.h"
#include "app/window/ProfileViewController.h"
#include "app/window/WindowNotifications.h"
#include "platform/URLOpener.h"
#include "storage/SWDataDatabase.h"
#include "tools/screenshots/InkProbe.h"

#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTimer>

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
        processAppServices(),
        {std::make_shared<QtAlertPresenter>(), std::make_shared<platform::WorkspaceURLOpener>(),
         std::make_shared<NoReviewPrompt>()});
    return made;
}

// The windows' interface state, shared by the window and the editor.
const std::shared_ptr<InterfaceState>& interfaceState()
{
    static const auto made = std::make_shared<InterfaceState>();
    return made;
}

// The hub as the window and the preferences reach it.
AppControllerWindowHub& windowHub()
{
    static const auto made =
        AppControllerWindowHub::make(hub().shared_from_this(), interfaceState());
    return *made;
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
        // A picture without the profile still shows the window.
        static_cast<void>(hub().dataWrapper().addBlockerProfilesDetails({profile}));
    }
}

// The split view's action that shows the page.
using ShowPage = void (MainSplitViewController::*)();
ShowPage showAction(CurrentScene scene)
{
    switch (scene) {
    case CurrentScene::sm:
        return &MainSplitViewController::showSMAction;
    case CurrentScene::wr:
        return &MainSplitViewController::showWRAction;
    case CurrentScene::cr:
        return &MainSplitViewController::showCRAction;
    case CurrentScene::at:
        break;
    }
    return &MainSplitViewController::showATAction;
}

// The names of the selected row and of the first row not selected, where
// their text is solid.
void addNameProbes(ProfileViewController& sidebar, ProbeRecorder& probes)
{
    ProfileTableView* table = sidebar.tableView();
    QWidget* viewport = table->viewport();
    ProfileListModel* model = sidebar.model();
    // The middle of the name's place across the row, away from the rounded
    // selection's edges.
    const auto nameArea = [table, model, viewport](int row) {
        const QRect item = table->visualRect(model->index(row));
        QStyleOptionViewItem option;
        option.rect = QRect(0, item.y(), viewport->width(), item.height());
        option.direction = table->layoutDirection();
        return QStyle::visualRect(option.direction, option.rect, ProfileCell::nameRect(option))
            .adjusted(0, item.height() / 4, 0, -item.height() / 4);
    };
    const auto selectedRow = [table] {
        const auto rows = table->selectionModel()->selectedRows();
        return rows.isEmpty() ? 0 : rows.front().row();
    };
    probes.add(QStringLiteral("name-selected"), viewport,
               [=] { return solidInkPoint(*viewport, nameArea(selectedRow())); });
    probes.add(QStringLiteral("name-unselected"), viewport,
               [=] { return solidInkPoint(*viewport, nameArea(selectedRow() == 0 ? 1 : 0)); });
}

std::unique_ptr<MainWindowViewController> makeWindow(CurrentScene scene, ProbeRecorder& probes,
                                                     std::int64_t sidebarAppearance = 1)
{
    storeDemoProfiles();
    hub().appState().update([sidebarAppearance](AppStateData& data) {
        data.preferences.set("sidebarAppearance", sidebarAppearance);
    });
    auto controller = std::make_unique<MainWindowViewController>(
        windowHub(), [] { return makeCustomRulesPage(hub(), interfaceState()); });
    selectDemoProfile();
    (controller->splitViewController()->*showAction(scene))();
    QWidget* container = controller->detailViewController()->containerView();
    probes.add(QStringLiteral("detail-background"), container,
               [container] { return QPoint(container->width() - 12, container->height() - 12); });
    ProfileViewController* sidebar = controller->sidebar();
    probes.add(QStringLiteral("sidebar-material"), sidebar,
               [sidebar] { return QPoint(sidebar->width() / 2, sidebar->height() - 40); });
    addNameProbes(*sidebar, probes);
    // Shown active, as a person sees the window in use: the selected row is
    // drawn emphasized in the focused list.
    QTimer::singleShot(0, controller->window(), [window = controller->window(), sidebar] {
        window->activateWindow();
        sidebar->tableView()->setFocus(Qt::OtherFocusReason);
    });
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

ScreenView makeVibrantSidebarScreen(ProbeRecorder& probes)
{
    return windowView(makeWindow(CurrentScene::at, probes, 2));
}

ScreenView makeWindowKeyboardScreen(ProbeRecorder& probes)
{
    auto controller = makeWindow(CurrentScene::at, probes);
    QWidget* control =
        controller->detailViewController()->atViewController()->switchNamed(u"atHideSwitch");
    // After the list took the focus: Tab has moved it on to a switch.
    QTimer::singleShot(0, control, [control] { control->setFocus(Qt::TabFocusReason); });
    // The ring at the track's leading end.
    probes.add(QStringLiteral("focus-ring"), control, [control] {
        return QPoint(control->isRightToLeft() ? control->width() - 2 : 1, control->height() / 2);
    });
    // The list without the focus: its selection's edge, at the middle of its
    // top side.
    ProfileTableView* table = controller->sidebar()->tableView();
    probes.add(QStringLiteral("selection-edge"), table->viewport(), [table] {
        const auto rows = table->selectionModel()->selectedRows();
        QStyleOptionViewItem option;
        option.rect = table->visualRect(rows.isEmpty() ? QModelIndex() : rows.front());
        const QRectF selection = ProfileRowView::selectionRect(option);
        return QPoint(qRound(selection.center().x()), qRound(selection.top() + 1));
    });
    return windowView(std::move(controller));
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
    auto window = std::make_unique<PreferenceTabViewController>(windowHub());
    window->tabView()->setCurrentIndex(tab);
    QWidget* shown = window.get();
    return {shown, std::move(window)};
}

ScreenView makePreferencesKeyboardScreen(ProbeRecorder& probes)
{
    auto view = makePreferencesScreen(0);
    QWidget* window = view.widget;
    QTabBar* tabs = static_cast<PreferenceTabViewController*>(window)->tabView()->tabBar();
    QTimer::singleShot(0, window, [window, tabs] {
        window->activateWindow();
        tabs->setFocus(Qt::TabFocusReason);
    });
    // The ring at the chosen tab's leading side, and the mark along its top.
    probes.add(QStringLiteral("tab-focus-ring"), tabs, [tabs] {
        const QRect tab = tabs->tabRect(tabs->currentIndex());
        return QPoint(tabs->isRightToLeft() ? tab.right() - 2 : tab.left() + 2, tab.center().y());
    });
    probes.add(QStringLiteral("tab-mark"), tabs, [tabs] {
        const QRect tab = tabs->tabRect(tabs->currentIndex());
        return QPoint(tab.center().x(), tab.top() + 2);
    });
    return view;
}

ScreenView makeAboutScreen()
{
    return ownWidget(std::make_unique<AboutWindow>(windowHub()));
}

} // namespace qm::screenshots
