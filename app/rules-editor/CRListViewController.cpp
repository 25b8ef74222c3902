/*
 * Builds and runs the custom-rule list column: the constructor lays out the search field, the
 * table with its model and cell delegate, a message label laid over the table, and the context
 * menu, and viewDidLoad() adds observers and makes the first load. Every load goes through
 * m_loader and loadRules(); its callback either keeps the rows as unread (showUnreadRules) or
 * swaps them in with takeRules() and runs finishReload(), which picks the empty view, the
 * form-kept path or a selection step. Profile, import, sync and extension notifications each end
 * any search and reload the same way. m_detailHidden is shared state: showAddView() sets it,
 * showDetailView() clears it, and the enable helpers refuse while it is set. beginProgress() and
 * endProgress() pair through m_active and m_busy.
 */
#include "app/rules-editor/CRListViewController.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/ControlAnimations.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomSearchField.h"
#include "app/controls/CustomView.h"
#include "app/core/AppNotifications.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/SyncService.h"
#include "app/rules-editor/CustomRuleCell.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/SelectionMemory.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/MainThreadObserver.h"
#include "app/shell/PaneNotifications.h"
#include "app/shell/SharingServicePicker.h"
#include "platform/GlobalQueue.h"

#include <QGridLayout>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace qm {
namespace {

// Point size for the message label's font, used for both the empty-list and no-results texts.
constexpr double kListMessageFontSize = 16;
// QMargins order is left, top, right, bottom: 15 at the sides, 12 above the field, 8 between it
// and the table.
constexpr QMargins kSearchFieldMargins{15, 12, 15, 8};
// Duration of the animated scroll in scrollTable(); without animations the scroll jumps.
constexpr int kScrollMilliseconds = 250;

} // namespace

platform::DispatchQueue& workQueue(const ListOptions& options)
{
    return options.workQueue ? *options.workQueue : platform::globalQueue();
}

// m_loader is built from m_hub, not from the moved-from hub parameter; this holds because m_hub is
// declared before m_loader, and members initialize in declaration order.
CRListViewController::CRListViewController(std::shared_ptr<EditorHub> hub,
                                           const ListOptions& options, QWidget* parent)
    : MainViewController(parent)
    , m_hub(std::move(hub))
    , m_options(options)
    , m_loader(m_hub, workQueue(options), this)
{
    setAppController(m_hub.get());
    setObjectName(QStringLiteral("crListViewController"));
    // buildView() must run first: setupAccessibility() and setWidthConstraint() use the widgets it
    // creates.
    buildView();
    setupAccessibility();
    setWidthConstraint(kWidth);
    // The page's base takes the colours again; the rows are drawn anew.
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed,
            m_tableView->viewport(), qOverload<>(&QWidget::update));
}

CRListViewController::~CRListViewController()
{
    // The loader's callbacks capture this, so it is cancelled before the rest is torn down.
    m_loader.cancel();
    // The observation handlers also capture this; dropping them here comes before member
    // destruction.
    m_observations.clear();
    // The shared file is only removed when a share picker is still alive (m_sharePicker is a
    // QPointer).
    if (m_sharePicker) {
        removeSharedCustomRules();
    }
}

void CRListViewController::buildView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchField = new CustomSearchField;
    searchField->setObjectName(QStringLiteral("searchField"));
    searchField->setPlaceholderText(localized("Search"));
    m_searchField = searchField;
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(kSearchFieldMargins);
    searchRow->addWidget(searchField);
    layout->addLayout(searchRow);

    // The table and the message share cell (0, 0), so the label lies over the rows instead of
    // taking space of its own.
    auto* rows = new QGridLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    auto* table = new RuleListView;
    table->setObjectName(QStringLiteral("tableView"));
    auto* model = new RuleListModel(this);
    m_model = model;
    // setModel() creates the table's selection model; the selectionChanged connection at the end
    // of buildView() needs it, so it must come after this line.
    table->setModel(model);
    table->setItemDelegate(new CustomRuleCell(table));
    m_tableView = table;
    rows->addWidget(table, 0, 0);

    auto* message = new QLabel(localized("No Custom Rules"));
    message->setObjectName(QStringLiteral("messageLabel"));
    message->setFont(CustomFont::fontWithSizeAndWeight(kListMessageFontSize, FontWeight::regular));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    // Clicks pass through the message to the table beneath it.
    message->setAttribute(Qt::WA_TransparentForMouseEvents);
    message->setVisible(false);
    m_messageLabel = message;
    // Pairs the label with the table; show() and hide() elsewhere go through this rather than the
    // label directly.
    m_message = ToldMessage(message, table);
    rows->addWidget(message, 0, 0, Qt::AlignCenter);
    // Stretch 1 gives the table grid all height left after the search row.
    layout->addLayout(rows, 1);

    // The menu has no Qt parent; the unique_ptr owns it, because loadEmptyView() detaches it from
    // the table and unLoadEmptyView() attaches it again.
    m_listMenu = std::make_unique<QMenu>();
    m_listMenu->setObjectName(QStringLiteral("listMenu"));
    table->setContextMenu(m_listMenu.get());
    buildListMenu();

    // Needs m_searchField, which was set above.
    connectSearchField();

    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CRListViewController::tableViewSelectionDidChange);
}

void CRListViewController::setupAccessibility()
{
    m_tableView->setAccessibleName(localized("Custom rules"));
    m_tableView->setAccessibleDescription(localized("Lists all custom rules"));
    m_searchField->setToolTip(localized("Search custom rules"));
    m_searchField->setAccessibleName(localized("Search"));
    m_searchField->setAccessibleDescription(localized("Search custom rules"));
    m_searchField->setButtonNames(localized("Search"), localized("Clear search"));
}

void CRListViewController::viewDidLoad()
{
    MainViewController::viewDidLoad();
    addObservers();
    // The first row's ID (empty if it has none) becomes the profile's remembered rule before
    // finishReload() restores the selection in the firstLoad mode.
    loadRules([this] {
        if (!m_model->isEmpty()) {
            rememberRuleID(m_hub->appState(), selectedProfileID(),
                           m_model->rule(0)->ruleID().value_or(""), false);
        }
        finishReload(true, [this] {
            const auto mode = restoreMode(RestoreCause::firstLoad);
            restoreSelection(mode.scroll, mode.restore);
        });
    });
}

void CRListViewController::setupColors()
{
    MainViewController::setupColors();
    setTextColor(m_searchField, CustomColor::currentLabelColor());
    setTextColor(m_messageLabel, CustomColor::tableHeaderColor());
}

void CRListViewController::addObservers()
{
    // Each observation is kept in m_observations; the destructor clears them.
    const auto observe = [this](std::string_view name, auto handler) {
        m_observations.push_back(observeOnMainThread(name, this, handler));
    };
    observe(notifications::kProfileChanged, [this](const auto&) { profileChanged(); });
    // An import reloads the list exactly as a profile change does.
    observe(notifications::kDataImported, [this](const auto&) { profileChanged(); });
    observe(notifications::kSyncChanges, [this](const platform::Notification& posted) {
        // A sync notification whose user info does not decode is ignored.
        if (const auto changes = SWCloudSync::fromUserInfo(posted.userInfo)) {
            syncChangesNotification(*changes);
        }
    });
    observe(notifications::kExtensionUpdate, [this](const platform::Notification& posted) {
        const auto* command = posted.userInfo.find("command");
        const auto* select = posted.userInfo.find("select");
        // The command is passed only when the "command" entry holds a string; "select" counts only
        // when it holds a nonzero integer, so a missing key means no command and false.
        extensionUpdateNotification(command && command->get<std::string>()
                                        ? std::optional(*command->get<std::string>())
                                        : std::nullopt,
                                    select && select->integerValue().value_or(0) != 0);
    });
    observe(notifications::kBeginProgress, [this](const auto&) { startProgress(); });
    observe(notifications::kEndProgress, [this](const auto&) { finishProgress(); });
}

std::string CRListViewController::selectedProfileID() const
{
    const auto profile = m_hub->selectedProfile();
    // Empty when no profile is selected or the profile has no ID.
    return profile ? profile->blockerProfileID().value_or("") : std::string();
}

const std::vector<CustomRulePtr>& CRListViewController::customRules() const
{
    return m_model->rules();
}

void CRListViewController::loadRules(std::function<void()> loaded)
{
    // The ID is captured now, so the callback records the profile that was read, even if the
    // selection moved meanwhile.
    std::string profileID = selectedProfileID();
    m_loader.load(
        profileID,
        [this](std::int64_t count) {
            // A count of 0 starts no busy state; the sidebar shows only above the limit, e.g.
            // 60,000 > 50,000 shows it and 50,000 does not.
            if (count > 0) {
                beginProgress(count > m_options.loadProgress);
            }
        },
        [this, profileID,
         loaded = std::move(loaded)](std::optional<std::vector<CustomRulePtr>> rules) {
            // No vector means the store could not be read, which differs from an empty list.
            if (!rules) {
                showUnreadRules(profileID);
                return;
            }
            m_rulesProfileID = profileID;
            m_rulesUnread = false;
            takeRules(std::move(*rules));
            // endProgress() runs only if the progress callback made the list active.
            if (m_active) {
                endProgress();
            }
            // Runs after the rows are in the model, so `loaded` sees the new rules.
            loaded();
        });
}

void CRListViewController::showUnreadRules(const std::string& profileID)
{
    // The rows of this profile stay as they were; another profile's go.
    if (profileID != m_rulesProfileID) {
        m_rulesProfileID = profileID;
        m_rulesUnread = true;
        takeRules({});
        m_message.show(localized("The rules could not be read."));
        showDetailView(nullptr, false);
    }
    if (m_active) {
        endProgress();
    }
    // The field stays usable only if there are rows to search.
    setSearchFieldEnabled(!m_model->isEmpty());
    m_hub->showOkayAlert(localized("The rules could not be read.").toStdString(), std::nullopt,
                         nullptr);
}

void CRListViewController::takeRules(std::vector<CustomRulePtr> rules)
{
    // Behind the open form the rules it was opened on stay selected.
    std::vector<std::string> kept;
    // Only while the form is open; otherwise the selection is left to the reload's own step.
    if (m_detailHidden) {
        for (const auto& rule : customRulesForSelectedRows()) {
            kept.push_back(rule->ruleID().value_or(""));
        }
    }
    m_model->setRules(std::move(rules));
    // Rows whose IDs match a kept ID are added back to the selection with Select, so several rows
    // can be reselected.
    for (const int row : rowsOfRules(m_model->rules(), kept)) {
        m_tableView->selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::Select);
    }
}

void CRListViewController::finishReload(bool resetSelectedIndex,
                                        const std::function<void()>& select)
{
    if (m_detailHidden) {
        finishReloadBehindForm();
        return;
    }
    // With true the next selection counts as a fresh one in remembersSelection(); extension
    // updates pass false.
    if (resetSelectedIndex) {
        m_selectedIndex = -1;
    }
    // An empty list shows the "No Custom Rules" message and an empty detail pane, and `select` is
    // never called.
    if (m_model->isEmpty()) {
        loadEmptyView();
        showDetailView(nullptr, false);
        return;
    }
    unLoadEmptyView();
    select();
}

void CRListViewController::finishReloadBehindForm()
{
    if (m_model->isEmpty()) {
        loadEmptyView();
    } else {
        unLoadEmptyView();
    }
    // The open form is cancelled only when formOutlivesReload() rejects it for the new rows and
    // current profile.
    if (m_delegate &&
        !formOutlivesReload(m_formProfileID, m_formRuleID, selectedProfileID(), m_model->rules())) {
        m_delegate->cancelAddCustomViewItem();
    }
}

void CRListViewController::restoreSelection(bool scroll, bool restore)
{
    const std::string profileID = selectedProfileID();
    const auto restored = restoredSelection(
        m_model->rules(), rememberedRuleID(m_hub->appState(), profileID), restore);
    // No restorable row leaves the selection unchanged.
    if (!restored) {
        return;
    }
    if (restored->remember) {
        rememberRuleID(m_hub->appState(), profileID, *restored->remember, false);
    }
    // selectRow() emits selectionChanged at once, so tableViewSelectionDidChange() still compares
    // against the old m_selectedIndex, which is set only afterwards.
    m_tableView->selectRow(restored->row);
    if (scroll) {
        scrollTable(restored->row);
    }
    m_selectedIndex = restored->row;
    showDetailView(m_model->rule(restored->row), false);
}

void CRListViewController::selectTableIndex(int row, bool scroll)
{
    // -1 resolves through targetRowOrFirst() on the current rows.
    if (row == -1) {
        row = targetRowOrFirst(listRows());
    }
    m_tableView->selectRow(row);
    if (scroll) {
        scrollTable(row);
    } else {
        // Without scroll the table moves only as far as needed to show the row.
        m_tableView->scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
    }
}

void CRListViewController::scrollTable(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    if (!index.isValid()) {
        return;
    }
    QScrollBar* scrollBar = m_tableView->verticalScrollBar();
    // The row's top in viewport coordinates added to the current offset gives the offset that puts
    // it at the top: value 400 with the row at 120 gives 520, clamped to a maximum of, say, 500.
    const int target = std::clamp(scrollBar->value() + m_tableView->visualRect(index).top(),
                                  scrollBar->minimum(), scrollBar->maximum());
    if (!controlAnimationsEnabled() || !isVisible()) {
        scrollBar->setValue(target);
        return;
    }
    // Parented to the scroll bar and deleted when it stops, so no reference is kept.
    auto* animation = new QPropertyAnimation(scrollBar, "value", scrollBar);
    animation->setDuration(kScrollMilliseconds);
    animation->setEndValue(target);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CRListViewController::showDetailView(const CustomRulePtr& rule, bool animated)
{
    // Cleared before setSearchFieldEnabled() below, which would otherwise refuse.
    m_detailHidden = false;
    m_hub->setCrAdd(false);
    if (m_delegate) {
        m_delegate->showDetailCustomViewItem(rule, m_tableView->selectedRows().size(), animated);
    }
    // During a search the field stays enabled even with no rows, so the text can be changed after
    // "No Results".
    setSearchFieldEnabled(m_hub->crSearch() || !m_model->isEmpty());
}

void CRListViewController::showAddView(const CustomRulePtr& rule, RuleFormMode mode,
                                       std::int64_t action)
{
    // Set first, so the setSearchFieldEnabled(false) below and later enable calls stay off until
    // showDetailView() runs.
    m_detailHidden = true;
    m_formProfileID = selectedProfileID();
    // A rule ID is recorded only when editing an existing rule; a new rule has none.
    m_formRuleID = mode == RuleFormMode::editRule && rule ? rule->ruleID() : std::nullopt;
    m_tableView->setAllowsEmptySelection(true);
    if (mode == RuleFormMode::newRule) {
        m_tableView->clearSelection();
    }
    // The table is disabled directly; setTableEnabled() would also refuse now that m_detailHidden
    // is set.
    m_tableView->setEnabled(false);
    m_hub->setCrAdd(true);
    if (m_delegate) {
        m_delegate->showAddCustomViewItem(rule, mode, action);
    }
    setSearchFieldEnabled(false);
}

CustomRulePtr CRListViewController::customRuleForClickedRow() const
{
    return m_model->rule(targetRow(listRows()));
}

CustomRulePtr CRListViewController::customRuleForSelectedRow() const
{
    // With no selection the row is -1, for which the model gives a null rule.
    return m_model->rule(m_tableView->selectedRow());
}

std::vector<CustomRulePtr> CRListViewController::customRulesForSelectedRows() const
{
    const QList<int> rows = m_tableView->selectedRows();
    return rulesAt(m_model->rules(), {rows.begin(), rows.end()});
}

void CRListViewController::tableViewSelectionDidChange()
{
    const int row = m_tableView->selectedRow();
    const CustomRulePtr rule = m_model->rule(row);
    // Behind the open form a selection changes no memory and no pane.
    if (!rule || m_detailHidden) {
        return;
    }
    // remembersSelection() decides from the previous index, the new row and the search text
    // whether this choice becomes the profile's remembered rule.
    if (remembersSelection(m_selectedIndex, row, m_searchField->text().toStdString())) {
        rememberRuleID(m_hub->appState(), selectedProfileID(), rule->ruleID().value_or(""), true);
    }
    showDetailView(rule, false);
}

void CRListViewController::beginProgress(bool show)
{
    // m_busy holds the disabled state; endProgress() or finishProgress() resets it.
    disableWhileBusy(m_busy, {m_searchField, m_tableView}, m_tableView);
    m_active = true;
    m_hub->setCrListActive(true);
    if (show) {
        // Only loads above the options' limit tell the sidebar.
        platform::defaultCenter().post(std::string(notifications::kCrBeginProgress), this);
    }
}

void CRListViewController::endProgress()
{
    // Re-enabled before m_busy is dropped; both helpers still refuse while the form is open.
    setSearchFieldEnabled(!m_model->isEmpty());
    setTableEnabled(true);
    m_busy.reset();
    m_hub->setCrListActive(false);
    m_active = false;
    // Posted even when no beginProgress() preceded it, e.g. from profileChanged().
    platform::defaultCenter().post(std::string(notifications::kCrEndProgress), this);
}

void CRListViewController::startProgress()
{
    // Progress from elsewhere in the sidebar disables the list only when it has rows.
    if (!m_model->isEmpty()) {
        disableWhileBusy(m_busy, {m_searchField, m_tableView}, m_tableView);
    }
}

void CRListViewController::finishProgress()
{
    if (!m_model->isEmpty()) {
        setSearchFieldEnabled(true);
        setTableEnabled(true);
    }
    // The list's own work keeps the focus until it ends.
    if (!m_active) {
        m_busy.reset();
    }
}

void CRListViewController::loadEmptyView()
{
    // An empty list cannot be searched, so the search state and text go too.
    m_hub->setCrSearch(false);
    m_searchField->clear();
    m_message.show(localized("No Custom Rules"));
    setSearchFieldEnabled(false);
    // The empty list offers no context menu; unLoadEmptyView() gives it back.
    m_tableView->setContextMenu(nullptr);
}

void CRListViewController::unLoadEmptyView()
{
    m_message.hide();
    setSearchFieldEnabled(true);
    m_tableView->setContextMenu(m_listMenu.get());
}

void CRListViewController::loadNoResultsView()
{
    m_message.show(localized("No Results"));
}

void CRListViewController::unLoadResultsView()
{
    m_message.hide();
}

void CRListViewController::profileChanged()
{
    // Any busy state of an earlier load ends before the new one starts.
    endProgress();
    // With the form open the hub keeps crAdd; finishReloadBehindForm() decides whether the form
    // survives.
    if (!m_detailHidden) {
        m_hub->setCrAdd(false);
    }
    m_hub->setCrSearch(false);
    loadRules([this] {
        finishReload(true, [this] {
            const auto mode = restoreMode(RestoreCause::profileChanged);
            restoreSelection(mode.scroll, mode.restore);
        });
    });
    m_searchField->clear();
}

void CRListViewController::syncChangesNotification(const SWCloudSync& changes)
{
    // Changes that touch neither this profile nor its shown rules cause no reload.
    if (!syncChangesTouchList(changes, selectedProfileID(), m_model->rules())) {
        return;
    }
    // The full list replaces any search results.
    m_hub->setCrSearch(false);
    loadRules([this] {
        finishReload(true, [this] {
            const auto mode = restoreMode(RestoreCause::syncChanges);
            restoreSelection(mode.scroll, mode.restore);
        });
    });
    m_searchField->clear();
}

void CRListViewController::extensionUpdateNotification(const std::optional<std::string>& command,
                                                       bool select)
{
    endProgress();
    if (!m_detailHidden) {
        m_hub->setCrAdd(false);
    }
    m_hub->setCrSearch(false);
    loadRules([this, command, select] {
        // false keeps m_selectedIndex across this reload.
        finishReload(false, [this, command, select] {
            const auto selection = extensionUpdateSelection(m_model->rules(), command, select);
            // No selection from the update keeps whatever takeRules() left selected.
            if (!selection) {
                return;
            }
            m_tableView->clearSelection();
            selectTableIndex(selection->row, true);
            if (selection->focusTable) {
                m_tableView->setFocus(Qt::OtherFocusReason);
            }
        });
    });
    m_searchField->clear();
}

QWidget* CRListViewController::focusAfterPaneWork() const
{
    // After the pane's work the focus goes back to the table.
    return m_tableView;
}

void CRListViewController::willEnterFullScreen()
{
    setWidthConstraint(kFullScreenWidth);
}

void CRListViewController::willExitFullScreen()
{
    setWidthConstraint(kWidth);
}

void CRListViewController::setWidthConstraint(int width)
{
    // Stored so sizeHint() reports the same width the fixed width enforces.
    m_widthConstraint = width;
    setFixedWidth(width);
}

QSize CRListViewController::sizeHint() const
{
    return {m_widthConstraint, MainViewController::sizeHint().height()};
}

void CRListViewController::setSearchFieldEnabled(bool enabled)
{
    // With the form open any request gives false: enabled true with m_detailHidden true still
    // disables the field.
    m_searchField->setEnabled(enabled && !m_detailHidden);
}

void CRListViewController::setTableEnabled(bool enabled)
{
    m_tableView->setEnabled(enabled && !m_detailHidden);
}

void CRListViewController::showEvent(QShowEvent* event)
{
    MainViewController::showEvent(event);
    // Only shows sent by the application, not by the window system, and only when
    // restoresOnAppear() allows it for the hub's add and search states.
    if (!event->spontaneous() && restoresOnAppear(m_hub->crAdd(), m_hub->crSearch())) {
        m_tableView->viewport()->update();
        const auto mode = restoreMode(RestoreCause::viewWillAppear);
        restoreSelection(mode.scroll, mode.restore);
    }
}

} // namespace qm
