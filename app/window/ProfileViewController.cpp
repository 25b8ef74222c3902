/*
 * Builds and drives the full profile sidebar: a header, a ProfileTableView over a ProfileListModel
 * painted by ProfileCell, add and share buttons, an activity indicator and a context menu.
 * Selection changes flow from the table into the hub's selected profile and the app state's
 * "profilesSelection", which restoreSelection reads back at construction and on every show. Store,
 * sync, import and shared-data notifications update the model, and most of them reselect through
 * reloadSelecting. Busy periods from file operations or custom-rule progress disable the controls
 * through beginProgress and endProgress. Menu items are enabled by the rule functions, fed by
 * menuState, which reads the clicked row while the context menu is open.
 */
#include "app/window/ProfileViewController.h"

#include "app/controls/ActivityIndicator.h"
#include "app/controls/ApplicationAppearance.h"
#include "app/controls/BusyWhile.h"
#include "app/controls/ControlsHub.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/KeyboardContextMenu.h"
#include "app/controls/MenuToolButton.h"
#include "app/controls/NamedImage.h"
#include "app/controls/SidebarFrame.h"
#include "app/controls/ThemedViews.h"
#include "app/core/AppNotifications.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/NotificationRecords.h"
#include "app/core/StoreCommands.h"
#include "app/core/SyncService.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/FullScreenObserver.h"
#include "app/shell/MainThreadObserver.h"
#include "app/shell/QtFilePanels.h"
#include "app/shell/SharingServicePicker.h"
#include "app/shell/TextCleansing.h"
#include "app/state/AppState.h"
#include "app/window/CustomWindow.h"
#include "app/window/PageLayout.h"
#include "app/window/ProfileCell.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileSidebarSupport.h"
#include "app/window/ProfileTableView.h"
#include "app/window/WindowHub.h"
#include "app/window/WindowNotifications.h"
#include "model/CustomRule.h"
#include "model/Localization.h"
#include "platform/Bundle.h"
#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/safari/SFSafariApplication.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace qm {
namespace {

using profile_sidebar::identifierOf;
using profile_sidebar::post;

// This is a floor: the constructor uses the larger of this value and the layout's minimum hint.
constexpr int kSidebarMinimumWidth = 200;
constexpr int kProgressIndicatorSide = 16;

} // namespace

// Moves the file operations' start and end to the main queue; held weakly
// by the handlers.
class ProfileViewController::FileOperations final : public FileDataHandlerDelegate {
public:
    // Holds the sidebar through a QPointer, so tasks that run after the sidebar is destroyed do
    // nothing.
    explicit FileOperations(ProfileViewController* sidebar)
        : m_sidebar(sidebar)
    {
    }

    void fileOperationStarted() override
    {
        // The task copies the weak pointer and checks it on the main queue before touching
        // widgets.
        platform::mainQueue().async([sidebar = m_sidebar] {
            if (sidebar) {
                sidebar->beginProgress();
            }
        });
    }

    void fileOperationEnded(const FileOperationEnd&) override
    {
        platform::mainQueue().async([sidebar = m_sidebar] {
            if (sidebar) {
                sidebar->endProgress();
                // The focus went back where it was, or is held for work that
                // still runs; only from nowhere does it go to the table.
                if (!sidebar->window()->focusWidget() && !focusHeldForWork(sidebar->window())) {
                    sidebar->windowKey();
                }
            }
        });
    }

private:
    QPointer<ProfileViewController> m_sidebar;
};

// Service members left empty are given defaults: a file handler factory from the hub, a
// QtFilePanels owned by m_ownPanels, and a menu runner that calls exec. The steps run in order.
// Views come first, so minimumSizeHint can measure the header. The menu, the profiles and the
// observers follow. restoreSelection comes last, once the model is filled.
ProfileViewController::ProfileViewController(WindowHub& hub, Services services, QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
    , m_services(std::move(services))
    , m_fileOperations(std::make_shared<FileOperations>(this))
{
    setAppController(&hub);
    setObjectName(QStringLiteral("profileViewController"));
    if (!m_services.makeFileDataHandler) {
        // Captures hub.shared(), not the reference, so the factory holds its own handle to the
        // hub.
        m_services.makeFileDataHandler = [hub = hub.shared()] {
            return hub->makeFileDataHandler();
        };
    }
    if (!m_services.panels) {
        m_ownPanels = std::make_unique<QtFilePanels>();
        // The panels pointer is borrowed from m_ownPanels, which owns the object for the
        // controller's lifetime.
        m_services.panels = m_ownPanels.get();
    }
    if (!m_services.runListMenu) {
        // The default runner blocks in QMenu::exec until the menu closes. The table's clickedRow
        // stays set for that whole time.
        m_services.runListMenu = [](QMenu& menu, QPoint position) { menu.exec(position); };
    }
    buildViews();
    // Never so narrow that the header ("BLOCKER PROFILES") is cut.
    setMinimumWidth(std::max(kSidebarMinimumWidth, minimumSizeHint().width()));
    buildListMenu();
    loadProfiles();
    setupAccessibility();
    addObservers();
    // When the state's updated flag is already set at construction, the indicator starts right
    // away.
    if (m_hub.appState().read([](const AppStateData& state) { return state.updated; })) {
        startProgressIndicator();
    }
    restoreSelection();
}

ProfileViewController::~ProfileViewController() = default;

void ProfileViewController::buildViews()
{
    auto* listView = new ProfileListView;
    m_listView = listView;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(listView);
    auto* title = new QLabel(localized("BLOCKER PROFILES"));
    title->setObjectName(QStringLiteral("tableHeaderLabel"));
    title->setFont(CustomFont::fontWithSizeAndWeight(13, FontWeight::bold));
    m_tableHeaderLabel = title;
    // buildSidebarFrame places the title and returns the layout that receives the table and button
    // bar.
    auto* layout = buildSidebarFrame(*listView, title);

    m_model = new ProfileListModel(this);
    auto* table = new ProfileTableView;
    m_tableView = table;
    table->setModel(m_model);
    // The appearance is read through the lambda each time, so ControlsHub changes reach the cell
    // without rebuilding it.
    m_delegate = new ProfileCell([] { return ControlsHub::instance().sidebarAppearance(); }, table);
    table->setItemDelegate(m_delegate);
    // The bool from deleteSelectedProfile tells the table whether the key was taken.
    table->setDeleteKeyHandler([this] { return deleteSelectedProfile(); });
    table->setContextMenuHandler([this](QPoint position, QContextMenuEvent::Reason reason) {
        // Validation runs before each showing, while the table's clickedRow is set, so items
        // reflect the clicked row.
        validateListMenu();
        activateFirstItemForKeyboard(*m_listMenu, reason);
        m_services.runListMenu(*m_listMenu, position);
    });
    // Selection changes made in code by selectTableIndex also end up here.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    // A closing editor ends the rename started from the menu or a double-click.
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget* editor) { renameEnded(editor); });
    // A double-click renames, where the menu's "Rename Profile" may.
    connect(table, &QAbstractItemView::doubleClicked, this, [this] {
        if (validateSidebarItem(sidebar_action::kRenameProfile, menuState())) {
            renameProfile();
        }
    });
    layout->addWidget(table, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 0, 14, 0);
    bar->setSpacing(4);
    const auto setUpButton = [](QToolButton* button, const char* name, const char* image) {
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoRaise(true);
        button->setIcon(QIcon(imageNamed(QString::fromLatin1(image), 2, QSize(14, 14))));
        takeTabFocusOnly(*button);
        return button;
    };
    m_addButton = setUpButton(new QToolButton, "addButton", "add");
    connect(m_addButton, &QToolButton::clicked, this, [this] { newProfileMenuAction(); });
    m_shareButton = setUpButton(new MenuToolButton, "shareButton", "share");
    // The share button acts on the press, as its menu opens under it.
    connect(m_shareButton, &QToolButton::pressed, this, [this] { shareProfileMenuAction(); });
    m_progressIndicator = new ActivityIndicator(kProgressIndicatorSide);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->hide();
    bar->addWidget(m_addButton);
    bar->addWidget(m_shareButton);
    bar->addStretch();
    bar->addWidget(m_progressIndicator);
    layout->addLayout(bar);
    listView->setupColors();
}

void ProfileViewController::buildListMenu()
{
    m_listMenu = std::make_unique<QMenu>();
    m_listMenu->setObjectName(QStringLiteral("listMenu"));
    // Each action's object name is its sidebar_action key, which validateListMenu passes back to
    // validateSidebarItem. Triggering an action calls the member function through its pointer.
    const auto add = [this](std::string_view key, const char* title,
                            void (ProfileViewController::*command)()) {
        auto* action = m_listMenu->addAction(localized(title));
        action->setObjectName(QString::fromLatin1(key.data(), static_cast<int>(key.size())));
        connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    };
    using namespace sidebar_action;
    add(kNewProfile, "New Profile", &ProfileViewController::newProfileMenuAction);
    add(kDuplicateProfile, "Duplicate Profile", &ProfileViewController::duplicateProfileMenuAction);
    add(kRenameProfile, "Rename Profile", &ProfileViewController::renameProfileMenuAction);
    add(kActivateProfile, "Activate Profile", &ProfileViewController::setActiveAction);
    m_listMenu->addSeparator();
    add(kExport, "Export", &ProfileViewController::exportData);
    m_listMenu->addSeparator();
    add(kDeleteProfile, "Delete Profile", &ProfileViewController::removeProfileMenuAction);
}

void ProfileViewController::setupAccessibility()
{
    m_tableView->setAccessibleName(localized("Profiles"));
    m_tableView->setAccessibleDescription(localized("Lists all profiles"));
    // The help tells these buttons from the custom-rule page's "Add" and
    // "Share".
    m_addButton->setToolTip(localized("Add a new profile"));
    m_addButton->setAccessibleName(localized("Add"));
    m_addButton->setAccessibleDescription(localized("Adds a new profile"));
    m_shareButton->setToolTip(localized("Share the selected profile"));
    m_shareButton->setAccessibleName(localized("Share"));
    m_shareButton->setAccessibleDescription(localized("Shares the selected profile"));
}

void ProfileViewController::loadProfiles()
{
    // The model is refilled first, then told the active identifier, so the active row is marked
    // among the loaded profiles.
    loadMoreData();
    m_model->setActiveProfileID(m_hub.sharedData().activeProfileID());
}

void ProfileViewController::addObservers()
{
    const auto observe = [this](std::string_view name,
                                std::function<void(const platform::Notification&)> handler) {
        m_observations.push_back(observeOnMainThread(name, this, std::move(handler)));
    };
    observe(notifications::kOpenFile, [this](const auto& n) { openFile(n); });
    observe(notifications::kCrBeginProgress, [this](const auto&) { beginProgress(); });
    observe(notifications::kCrEndProgress, [this](const auto&) { endProgress(); });
    // The focus call is skipped when the table already holds the focus.
    observe(notifications::kSceneChanged, [this](const auto&) {
        if (m_tableView && !m_tableView->hasFocus()) {
            windowKey();
        }
    });
    observe(notifications::kSharedDataUpdate, [this](const auto&) { sharedDataUpdate(); });
    observe(notifications::kDataImported, [this](const auto& n) { dataImported(n); });
    observe(notifications::kProfileUpdate, [this](const auto& n) { profileUpdate(n); });
    observe(notifications::kBlockerAlert, [this](const auto&) { showBlockerAlert(); });
    observe(notifications::kSyncChanges, [this](const auto& n) { syncChangesNotification(n); });
    observe(notifications::kSidebarChange, [this](const auto&) { sidebarChangeNotification(); });
    connect(&ControlsHub::instance(), &ControlsHub::changed, this, [this] {
        // The flag is set by sharedDataUpdate while the rule form is open. Once the hub reports
        // crAdd off, the active profile is selected. The flag and crAdd are checked again inside
        // the task, because a selection or a reopened form may intervene before it runs.
        if (m_selectActiveWhenFormCloses && !m_hub.interfaceState().crAdd()) {
            // After the list has finished closing the form.
            platform::mainQueue().async([self = QPointer(this)] {
                if (self && self->m_selectActiveWhenFormCloses &&
                    !self->m_hub.interfaceState().crAdd()) {
                    self->selectActiveProfile();
                }
            });
        }
    });
    // Entering and leaving full screen resize the sidebar within its splitter.
    auto* fullScreen = new FullScreenObserver(this);
    connect(fullScreen, &FullScreenObserver::willEnterFullScreen, this,
            [this] { setWidthConstraint(kFullScreenWidth); });
    connect(fullScreen, &FullScreenObserver::willExitFullScreen, this,
            [this] { setWidthConstraint(kWindowedWidth); });
    // Parented to this controller and calls renameChanged with the field.
    new TextCleansing([this](QLineEdit& field) { renameChanged(field); }, this);
    // Uses addObserver directly, not observeOnMainThread, so the handler touches no widget itself.
    m_observations.push_back(platform::defaultCenter().addObserver(
        std::string(notifications::kSyncActivity), nullptr,
        [this, self = QPointer(this)](const platform::Notification& notification) {
            const auto* status = notification.userInfo.find("status");
            // A missing or non-bool status counts as off.
            const bool on = status && status->get<bool>() && *status->get<bool>();
            // Both hop to the main queue themselves.
            if (on) {
                startProgressIndicator();
            } else {
                stopProgressIndicator();
            }
        }));
}

void ProfileViewController::setWidthConstraint(int width)
{
    // Does nothing unless the parent is a QSplitter with at least two items.
    auto* splitView = qobject_cast<QSplitter*>(parentWidget());
    const int index = splitView ? splitView->indexOf(this) : -1;
    if (index < 0 || splitView->count() < 2) {
        return;
    }
    // The item beside the sidebar gives or takes the difference.
    auto sizes = splitView->sizes();
    // For example, with sizes {250, 800}, index 0 and width 300, the neighbour gets 800 + 250 -
    // 300 = 750 and the sidebar 300, so the total stays 1050.
    const int neighbour = index == 0 ? 1 : index - 1;
    sizes[neighbour] += sizes[index] - width;
    sizes[index] = width;
    splitView->setSizes(sizes);
}

void ProfileViewController::showEvent(QShowEvent* event)
{
    MainViewController::showEvent(event);
    // Reselects on every show, so a sidebar that was hidden comes back with the restored row.
    restoreSelection();
}

// Selection.

void ProfileViewController::restoreSelection()
{
    const auto [stateProfiles, profilesSelection] =
        m_hub.appState().read([](const AppStateData& state) {
            // A missing or non-string "profilesSelection" becomes nullopt, which
            // restoredSelectionRow turns into row 0.
            const auto* selection = state.restoration.find("profilesSelection");
            const auto* text = selection ? selection->get<std::string>() : nullptr;
            return std::pair(rawValue(state.stateProfile()),
                             text ? std::optional<std::string>(*text) : std::nullopt);
        });
    const auto row = restoredSelectionRow(stateProfiles, profilesSelection, activeProfileID(),
                                          m_model->identifiers());
    // Nothing held: the current selection is left as it is.
    if (!row) {
        return;
    }
    selectTableIndex(*row);
    scrollTable(*row);
    m_selectedIndex = *row;
}

void ProfileViewController::tableViewSelectionDidChange()
{
    const int row = selectedRow();
    const auto profile = m_model->blockerProfileForRow(row);
    // Row -1 or a row without a profile is ignored, so the hub keeps its previous selected
    // profile.
    if (!profile) {
        return;
    }
    m_selectedIndex = row;
    m_hub.setSelectedProfile(profile);
    const auto id = identifierOf(profile);
    // The update reports whether it wrote. Reselecting the same identifier skips saving, the
    // notification and the focus change.
    const bool changed = m_hub.appState().update([&](AppStateData& state) {
        const auto* current = state.restoration.find("profilesSelection");
        if (current && current->get<std::string>() && *current->get<std::string>() == id) {
            return false;
        }
        state.restoration.set("profilesSelection", id);
        return true;
    });
    if (!changed) {
        return;
    }
    // A selection made here cancels any pending switch to the active profile after the form
    // closes.
    m_selectActiveWhenFormCloses = false;
    m_hub.appState().saveData();
    post(notifications::kProfileChanged, this);
    windowKey();
}

void ProfileViewController::selectTableIndex(int row)
{
    // Row -1 and rows past the end are ignored.
    if (!m_model->blockerProfileForRow(row)) {
        return;
    }
    // ClearAndSelect keeps a single selection and makes it current, which fires
    // tableViewSelectionDidChange.
    m_tableView->selectionModel()->setCurrentIndex(m_model->index(row),
                                                   QItemSelectionModel::ClearAndSelect);
}

void ProfileViewController::scrollTable(int row)
{
    if (m_model->blockerProfileForRow(row)) {
        m_tableView->scrollTo(m_model->index(row), QAbstractItemView::PositionAtTop);
    }
}

void ProfileViewController::windowKey()
{
    if (!m_tableView) {
        return;
    }
    // A CustomWindow goes through its first-responder handling. Any other window gets plain Qt
    // focus.
    if (auto* window = qobject_cast<CustomWindow*>(m_tableView->window())) {
        window->makeFirstResponder(m_tableView);
    } else {
        m_tableView->setFocus(Qt::OtherFocusReason);
    }
}

void ProfileViewController::changeNameColors()
{
    // Only a repaint: the cell reads the colours at paint time.
    m_tableView->viewport()->update();
}

int ProfileViewController::selectedRow() const
{
    const auto rows = m_tableView->selectionModel()->selectedRows();
    // Single selection, so the first selected row is the only one.
    return rows.isEmpty() ? -1 : rows.front().row();
}

int ProfileViewController::clickedOrSelectedRow() const
{
    const int clicked = m_tableView->clickedRow();
    // While a context menu is open this is the row it was opened on. Otherwise it is the selected
    // row, or -1.
    return clicked >= 0 ? clicked : selectedRow();
}

BlockerProfilePtr ProfileViewController::blockerProfileForClickedRow() const
{
    return m_model->blockerProfileForRow(clickedOrSelectedRow());
}

std::string ProfileViewController::activeProfileID() const
{
    return m_model->activeProfileID();
}

// Busy state.

void ProfileViewController::beginProgress()
{
    // Disables the two buttons and the table. m_busyFocus holds what disableWhileBusy records, and
    // endProgress resets it.
    disableWhileBusy(m_busyFocus, {m_addButton, m_shareButton, m_tableView}, m_tableView);
    m_hub.interfaceState().setAppActive(true);
    // m_active is what menuState reports as busy.
    m_active = true;
    post(notifications::kBeginProgress, this);
}

void ProfileViewController::endProgress()
{
    m_addButton->setEnabled(true);
    m_shareButton->setEnabled(true);
    m_tableView->setEnabled(true);
    // Resetting m_busyFocus happens after the controls are enabled again.
    m_busyFocus.reset();
    m_hub.interfaceState().setAppActive(false);
    m_active = false;
    post(notifications::kEndProgress, this);
}

void ProfileViewController::startProgressIndicator()
{
    platform::mainQueue().async([self = QPointer(this)] {
        // The hidden check means repeated start calls do not restart a running animation.
        if (self && self->m_progressIndicator && self->m_progressIndicator->isHidden()) {
            self->m_progressIndicator->startAnimation();
            self->m_progressIndicator->show();
        }
    });
}

void ProfileViewController::stopProgressIndicator()
{
    platform::mainQueue().async([self = QPointer(this)] {
        // Only a visible indicator is hidden and stopped.
        if (self && self->m_progressIndicator && !self->m_progressIndicator->isHidden()) {
            self->m_progressIndicator->hide();
            self->m_progressIndicator->stopAnimation();
        }
    });
}

// Menu validation.

SidebarMenuState ProfileViewController::menuState() const
{
    const auto active = activeProfileID();
    SidebarMenuState state;
    state.busy = m_active;
    state.renaming = m_hub.interfaceState().renameProfile();
    state.crAdd = m_hub.interfaceState().crAdd();
    state.rowSelected = selectedRow() >= 0;
    // selected comes from the hub's selected profile and target from the clicked-or-selected row.
    // The two differ when the menu opens on another row.
    state.selected = profileKind(m_hub.selectedProfile(), active);
    state.target = profileRoles(blockerProfileForClickedRow(), active);
    return state;
}

void ProfileViewController::validateListMenu()
{
    const auto state = menuState();
    for (auto* action : m_listMenu->actions()) {
        // Separators have no key and are skipped.
        if (!action->isSeparator()) {
            action->setEnabled(validateSidebarItem(action->objectName().toStdString(), state));
        }
    }
}

// Files.

std::shared_ptr<FileDataHandler> ProfileViewController::fileDataHandler()
{
    // Each call makes a new handler, and each gets the same FileOperations so its start and end
    // drive the busy state.
    auto handler = m_services.makeFileDataHandler();
    handler->setDelegate(m_fileOperations);
    return handler;
}

// Activation.

void ProfileViewController::activateProfile()
{
    // With the blocker disabled, the alert is requested and nothing is activated.
    if (!m_hub.blockerEnabled()) {
        post(notifications::kBlockerAlert, this);
        return;
    }
    const auto target = blockerProfileForClickedRow();
    const auto id = identifierOf(target);
    // No row, or the row's profile already active: nothing happens.
    if (!target || id == activeProfileID()) {
        return;
    }
    // The store, model and hub are updated before recompiling, so the table marks the new active
    // row immediately.
    m_hub.storeActiveProfileID(id);
    m_model->setActiveProfileID(id);
    auto active = std::make_shared<BlockerProfile>(target->copy());
    m_hub.setActiveProfile(active);
    // Status true is posted now. Status false comes from the completion once the global-queue
    // recompile ends, with the sender pointer used only as an identity.
    post(notifications::kProfileActivation, this, {{"status", true}});
    const void* sender = this;
    platform::globalQueue().async([hub = m_hub.shared(), active, sender] {
        hub->recompileAndReload(
            {.profile = active,
             .statusRefresh = StatusRefresh::websitesStatusAndPage,
             .completion = [sender](bool) {
                 post(notifications::kProfileActivation, sender, {{"status", false}});
             }});
    });
}

// Notifications.

void ProfileViewController::dataImported(const platform::Notification& notification)
{
    const auto info =
        DataImportedInfo::fromUserInfo(notification.userInfo, DataImportedInfo::Rules::skipped);
    // Only profile-file imports that carry a profile are inserted, at the top. Everything else is
    // ignored.
    if (!info || info->fileType != DataImportedInfo::kProfileFile || !info->blockerProfile) {
        return;
    }
    m_model->insertAtTop(info->blockerProfile);
}

void ProfileViewController::profileUpdate(const platform::Notification& notification)
{
    // A missing or undecodable record leaves the model unchanged.
    const auto profile =
        unarchivedRecord<BlockerProfile>(notification.userInfo.find("blockerProfile"));
    if (profile) {
        m_model->replaceProfile(*profile);
    }
}

void ProfileViewController::loadMoreData()
{
    // When no profiles come back, the model keeps what it had.
    if (auto profiles = m_hub.storeCommands().profiles()) {
        m_model->resetProfiles(std::move(*profiles));
    }
}

void ProfileViewController::reloadSelecting(const std::string& blockerProfileID, bool scroll)
{
    // The old row is recorded before reloading, clamped to 0, so a vanished profile falls back to
    // its old position. For example, old row 4 with 6 rows left selects row 4. Old row 4 with 4
    // rows left selects row 0.
    const int old = std::max(m_model->rowOf(blockerProfileID), 0);
    loadMoreData();
    m_model->setActiveProfileID(m_hub.sharedData().activeProfileID());
    const int row = m_model->rowOf(blockerProfileID);
    if (row >= 0) {
        selectTableIndex(row);
        if (scroll) {
            scrollTable(row);
        }
        return;
    }
    // The fallback selects without scrolling.
    selectTableIndex(old < m_model->rowCount() ? old : 0);
}

void ProfileViewController::syncChangesNotification(const platform::Notification& notification)
{
    const auto info = SWCloudSync::fromUserInfo(notification.userInfo);
    if (!info) {
        return;
    }
    // Deletions count only when they remove a profile the model holds.
    const bool heldDeleted =
        std::any_of(info->deletedBlockerProfileIDs.begin(), info->deletedBlockerProfileIDs.end(),
                    [this](const std::string& id) { return m_model->rowOf(id) >= 0; });
    if (info->addedBlockerProfiles.empty() && info->updatedBlockerProfiles.empty() &&
        info->mergedBlockerProfiles.empty() && !heldDeleted) {
        return;
    }
    // Reloads while keeping the hub's selected profile selected and scrolled into view.
    reloadSelecting(identifierOf(m_hub.selectedProfile()), true);
}

void ProfileViewController::sharedDataUpdate()
{
    // Another profile selected now would cancel the open rule form and lose
    // its input.
    if (m_hub.interfaceState().crAdd()) {
        // Keeps the current selection now and defers selecting the active profile to the
        // ControlsHub change handler once crAdd turns off.
        m_selectActiveWhenFormCloses = true;
        reloadSelecting(identifierOf(m_hub.selectedProfile()), true);
        return;
    }
    selectActiveProfile();
}

void ProfileViewController::selectActiveProfile()
{
    m_selectActiveWhenFormCloses = false;
    // The active profile becomes the hub's selection before the reload, so reloadSelecting targets
    // it.
    m_hub.setSelectedProfile(m_hub.activeProfile());
    reloadSelecting(identifierOf(m_hub.selectedProfile()), true);
}

void ProfileViewController::sidebarChangeNotification()
{
    if (m_listView) {
        m_listView->setupColors();
    }
    // If the selected profile is not held, row 0 is selected.
    int row = std::max(m_model->rowOf(identifierOf(m_hub.selectedProfile())), 0);
    changeNameColors();
    selectTableIndex(row);
    scrollTable(row);
}

void ProfileViewController::showBlockerAlert()
{
    m_hub.showExtensionAlert([](ModalResponse response) {
        // Only the first button opens Safari's extension preferences, and it does so from the main
        // queue.
        if (response != kAlertFirstButtonReturn) {
            return;
        }
        platform::mainQueue().async([] {
            platform::SFSafariApplication::showPreferencesForExtensionWithIdentifier(
                std::string(platform::Bundle::kContentBlockerIdentifier), nullptr);
        });
    });
}

} // namespace qm
