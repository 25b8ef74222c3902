// The commands of the custom-rule list: edit, duplicate, delete, enable and
// disable, copy and paste, export and share, and their menu.

#include "app/core/FileDataHandler.h"
#include "app/core/StoreCommands.h"
#include "app/core/UnusableRules.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/CustomRuleCell.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/RulesClipboard.h"
#include "app/rules-editor/core/RuleDuplicate.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/PaneNotifications.h"
#include "app/shell/SharingServicePicker.h"
#include "app/state/AppState.h"
#include "model/CustomRulePasteboard.h"
#include "model/ReloadType.h"
#include "platform/DelayedDispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "storage/FileHandler.h"

#include <QAction>
#include <map>
#include <optional>

namespace qm {
namespace {

// Only this response from the delete alert deletes the selected rules; any other response leaves
// them.
constexpr ModalResponse kDeleteButton = 1000;

std::vector<std::string> ruleIDsOf(const std::vector<CustomRulePtr>& rules)
{
    std::vector<std::string> ids;
    ids.reserve(rules.size());
    for (const auto& rule : rules) {
        // A rule without an ID gives an empty string, so ids keeps the length and order of rules.
        ids.push_back(rule->ruleID().value_or(""));
    }
    return ids;
}

std::vector<CustomRulePtr> copiesOf(const std::vector<CustomRulePtr>& rules)
{
    std::vector<CustomRulePtr> copies;
    copies.reserve(rules.size());
    for (const auto& rule : rules) {
        // Each entry is a new CustomRule built from rule->copy(), not the row's shared pointer.
        copies.push_back(std::make_shared<CustomRule>(rule->copy()));
    }
    return copies;
}

QString exportFileName()
{
    // The same name serves as the save panel's default and as the shared file in the application
    // folder, so each share writes over one file.
    return localized("Custom Rules") + QStringLiteral(".quillmere");
}

} // namespace

void CRListViewController::buildListMenu()
{
    // A separator goes before copy and before remove, which splits the menu into three groups:
    // edit to disable, copy and paste, then remove and export.
    const ListCommand commands[] = {
        ListCommand::edit, ListCommand::duplicate, ListCommand::enable, ListCommand::disable,
        ListCommand::copy, ListCommand::paste,     ListCommand::remove, ListCommand::exportRules};
    for (const auto command : commands) {
        if (command == ListCommand::copy || command == ListCommand::remove) {
            m_listMenu->addSeparator();
        }
        // Titles start in their one-rule form; validateListMenu replaces them each time the menu
        // opens.
        QAction* action = m_listMenu->addAction(localized(listItemTitle(command, 1).data()));
        // Each item runs through performCommand, which checks the item again before acting.
        connect(action, &QAction::triggered, this, [this, command] { performCommand(command); });
        m_listActions.emplace_back(command, action);
    }
    connect(m_listMenu.get(), &QMenu::aboutToShow, this, &CRListViewController::validateListMenu);
    // A double click and the Delete key reach the same paths as the menu items.
    connect(m_tableView, &RuleListView::doubleTapped, this, &CRListViewController::doubleTapAction);
    connect(m_tableView, &RuleListView::deletePressed, this,
            &CRListViewController::deleteSelectedRule);
}

ListRows CRListViewController::listRows() const
{
    ListRows rows;
    // A snapshot of the row count and selection. The helpers validateListItem, editPick,
    // deleteStep and targetRow decide from it.
    rows.count = m_model->rowCount();
    const QList<int> selected = m_tableView->selectedRows();
    rows.selected.assign(selected.begin(), selected.end());
    rows.selectedRow = m_tableView->selectedRow();
    rows.clickedRow = m_tableView->clickedRow();
    return rows;
}

ListMenuState CRListViewController::menuState() const
{
    ListMenuState state;
    // The form counts as open while m_detailHidden is set; formClosed clears it.
    state.formOpen = m_detailHidden;
    state.busy = m_active;
    state.appActive = m_hub->appActive();
    state.pasteboardHasRules = clipboardHasCustomRules();
    // withRuleFacts adds to these window and clipboard facts what the listed rules and rows imply.
    return withRuleFacts(std::move(state), m_model->rules(), listRows());
}

void CRListViewController::validateListMenu()
{
    const ListMenuState state = menuState();
    // Runs on aboutToShow, so titles and enabled states match the selection when the menu opens.
    for (const auto& [command, action] : m_listActions) {
        const ListItemState item = validateListItem(command, state);
        action->setText(localized(item.title.data()));
        action->setEnabled(item.enabled);
    }
}

QAction* CRListViewController::listAction(ListCommand command) const
{
    for (const auto& [each, action] : m_listActions) {
        if (each == command) {
            return action;
        }
    }
    return nullptr;
}

void CRListViewController::performCommand(ListCommand command)
{
    // The state is recomputed, so a command never runs while its item would be disabled, even if
    // the menu's state is stale.
    if (!validateListItem(command, menuState()).enabled) {
        return;
    }
    switch (command) {
    case ListCommand::edit:
        editCustomRuleMenuAction();
        return;
    case ListCommand::duplicate:
        duplicateCustomRuleMenuAction();
        return;
    case ListCommand::remove:
        removeCustomRuleMenuAction();
        return;
    case ListCommand::enable:
    case ListCommand::disable:
        statusAction(command);
        return;
    case ListCommand::copy:
        copy();
        return;
    case ListCommand::paste:
        paste();
        return;
    case ListCommand::exportRules:
        exportCustomRules();
        return;
    }
}

// The Edit menu uses the list menu's checks for copy, paste and remove, but its remove deletes the
// table's selected row through deleteSelectedRule.
bool CRListViewController::validateEditCommand(EditCommand command) const
{
    switch (command) {
    case EditCommand::copy:
        return validateListItem(ListCommand::copy, menuState()).enabled;
    case EditCommand::paste:
        return validateListItem(ListCommand::paste, menuState()).enabled;
    case EditCommand::remove:
        return validateListItem(ListCommand::remove, menuState()).enabled;
    }
    return false;
}

void CRListViewController::performEditCommand(EditCommand command)
{
    if (!validateEditCommand(command)) {
        return;
    }
    switch (command) {
    case EditCommand::copy:
        copy();
        return;
    case EditCommand::paste:
        paste();
        return;
    case EditCommand::remove:
        deleteSelectedRule();
        return;
    }
}

bool CRListViewController::blockerAllowsChanges()
{
    // Changes are refused only when the selected profile is active and the blocker is off; the
    // blocker alert is posted and the caller stops.
    if (m_hub->checkSelectedProfileActive() && !m_hub->blockerEnabled()) {
        platform::defaultCenter().post(std::string(notifications::kBlockerAlert), this);
        return false;
    }
    return true;
}

void CRListViewController::recompile(ReloadOperation operation,
                                     const std::vector<CustomRulePtr>& rules)
{
    // Reloads the selected profile's custom rules only for the given rules, with the operation
    // saying add, remove or update.
    m_hub->reloadProfileRules(m_hub->selectedProfile(), ReloadType::customRules, operation, false,
                              rules);
}

void CRListViewController::focusTableLater()
{
    // The guard skips the focus if the list was destroyed before the delay ended.
    platform::after(kFocusDelaySeconds, platform::mainQueue(), [self = QPointer(this)] {
        if (self) {
            self->m_tableView->setFocus(Qt::OtherFocusReason);
        }
    });
}

// Edit and duplicate.

void CRListViewController::doubleTapAction()
{
    // doubleClickEdits decides from the rows whether the double click opens the form.
    if (doubleClickEdits(listRows())) {
        editCustomRule();
    }
}

void CRListViewController::editCustomRuleMenuAction()
{
    editCustomRule();
}

void CRListViewController::editCustomRule()
{
    const auto pick = editPick(listRows());
    // Nothing opens while listOpen says no or while editPick finds no row.
    if (!listOpen(menuState()) || !pick) {
        return;
    }
    // selectAlone narrows the selection to the picked row before the form opens.
    if (pick->selectAlone) {
        m_tableView->selectRow(pick->row);
    }
    // The form edits a copy; the row keeps its rule until the form saves.
    showAddView(std::make_shared<CustomRule>(m_model->rule(pick->row)->copy()),
                RuleFormMode::editRule, -1);
}

void CRListViewController::duplicateCustomRuleMenuAction()
{
    duplicateCustomRule();
}

void CRListViewController::duplicateCustomRule()
{
    const CustomRulePtr rule = customRuleForClickedRow();
    // No copy is made without a clicked rule or for a rule duplicable rejects.
    if (!rule || !duplicable(*rule)) {
        return;
    }
    // An enabled copy is compiled as a new rule, so it waits like every
    // change the browser would apply.
    if (rule->active() == 1 && !blockerAllowsChanges()) {
        return;
    }
    // duplicateOf gets the localized "%@ Duplicate" template and the selected profile's ID for the
    // new rule.
    const auto duplicate =
        duplicateOf(*rule, localized("%@ Duplicate").toStdString(), selectedProfileID());
    // Only a stored copy is listed and compiled (the commands told why not).
    if (!m_hub->storeCommands().addRules({duplicate})) {
        return;
    }
    // The copy is listed at the top even when disabled, but only an enabled copy is compiled.
    m_model->insertRuleAtTop(duplicate);
    if (duplicate->active() == 1) {
        recompile(ReloadOperation::add, {duplicate});
    }
}

// Delete.

void CRListViewController::removeCustomRuleMenuAction()
{
    // targetRow picks the row to delete from the clicked and selected rows.
    deleteCustomRule(targetRow(listRows()));
}

void CRListViewController::deleteSelectedRule()
{
    // The Delete key acts on the table's selected row, and only when one exists.
    if (m_tableView->selectedRow() != -1) {
        deleteCustomRule(m_tableView->selectedRow());
    }
}

void CRListViewController::deleteCustomRule(int row)
{
    // deleteStep says whether there is nothing to delete, one row to delete at once, or several to
    // confirm.
    const DeleteStep step = deleteStep(listRows(), row);
    if (step == DeleteStep::none || !validateListItem(ListCommand::remove, menuState()).enabled ||
        !blockerAllowsChanges()) {
        return;
    }
    if (step == DeleteStep::deleteOne) {
        deleteOneRule(row);
        return;
    }
    // With several rows the user confirms first. The callback deletes whatever is selected when
    // the alert answers.
    m_hub->showDeleteAlert(
        localized("Are you sure you want to delete the selected custom rules?").toStdString(),
        localized("You will not be able to undo or restore any of the deleted custom rules.")
            .toStdString(),
        [self = QPointer(this)](ModalResponse response) {
            // The list may be gone by the time the alert answers.
            if (self && response == kDeleteButton) {
                self->deleteSelectedRules();
            }
        });
}

void CRListViewController::deleteOneRule(int row)
{
    // Read before removal, since removing the row changes the table's selection.
    const bool selected = row == m_tableView->selectedRow();
    const auto rule = m_model->rule(row);
    // A rule the store kept stays listed (the commands told why).
    if (!m_hub->storeCommands().removeRules(ruleIDsOf({rule}))) {
        return;
    }
    const auto removed = m_model->removeRows({row});
    recompile(ReloadOperation::remove, copiesOf(removed));
    if (!selected) {
        return;
    }
    // Only a deleted selected row moves the selection, after a pause. The captured row is where
    // the next rule has moved up to.
    platform::after(kReselectDelaySeconds, platform::mainQueue(), [self = QPointer(this), row] {
        if (self) {
            self->showAfterDelete(row);
        }
    });
}

void CRListViewController::showAfterDelete(int firstRow)
{
    // afterDelete decides from the first removed row, the remaining count and whether a search is
    // typed. It selects a row, runs the search again, or shows the empty view with an empty detail
    // pane.
    const AfterDelete after =
        afterDelete(firstRow, m_model->rowCount(), !m_searchField->text().isEmpty());
    switch (after.show) {
    case AfterDelete::Show::row:
        selectTableIndex(after.row, false);
        return;
    case AfterDelete::Show::searchAgain:
        searchFieldAction();
        return;
    case AfterDelete::Show::empty:
        loadEmptyView();
        showDetailView(nullptr, false);
        return;
    }
}

void CRListViewController::deleteSelectedRules()
{
    const QList<int> rows = m_tableView->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    // The argument is true only when the list holds more rules than m_options.deleteProgress.
    beginProgress(m_model->rules().size() > m_options.deleteProgress);
    // Rules the store kept stay listed (the commands told why).
    if (!m_hub->storeCommands().removeRules(ruleIDsOf(customRulesForSelectedRows()))) {
        endProgress();
        focusTableLater();
        return;
    }
    // The removed rules go to recompile as returned, not as copies as in deleteOneRule.
    const auto removed = m_model->removeRows(rows);
    if (!m_model->isEmpty()) {
        unLoadEmptyView();
    } else {
        // A list emptied by this delete saves the app state.
        m_hub->appState().saveData();
    }
    // The selection moves from the first of the deleted rows.
    showAfterDelete(rows.first());
    endProgress();
    recompile(ReloadOperation::remove, removed);
    focusTableLater();
}

// Enable and disable.

void CRListViewController::statusAction(ListCommand command)
{
    if (!validateListItem(command, menuState()).enabled || !blockerAllowsChanges()) {
        return;
    }
    const ListRows rows = listRows();
    const auto selected = customRulesForSelectedRows();
    // With one selected rule the change centres on the clicked row, and only that row is
    // refreshed; otherwise every row is.
    if (selected.size() == 1) {
        changeOneStatus(RuleStatusChange(command, selected, m_model->rule(rows.clickedRow)),
                        rows.clickedRow);
    } else {
        changeSelectedStatus(RuleStatusChange(command, selected, nullptr), rows);
    }
}

void CRListViewController::changeOneStatus(const RuleStatusChange& change, int row)
{
    if (change.rules().empty()) {
        return;
    }
    // Applied before storing and undone if the store refuses, so the rules hold only states the
    // store keeps.
    change.apply();
    if (!m_hub->storeCommands().updateRules(change.rules())) {
        // The row shows the state the store holds (the commands told why).
        change.undo();
        return;
    }
    m_model->refreshRows(row, row);
    // The state image fades only when the table's delegate is a CustomRuleCell.
    if (auto* cell = qobject_cast<CustomRuleCell*>(m_tableView->itemDelegate())) {
        cell->fadeStateImage(m_model->index(row, 0));
    }
    // The detail pane reloads the selected row's rule, which may be the changed one.
    showDetailView(customRuleForSelectedRow(), false);
    recompile(change.operation(), change.rules());
}

void CRListViewController::changeSelectedStatus(const RuleStatusChange& change,
                                                const ListRows& rows)
{
    // The argument is true only when more rows are selected than m_options.statusProgress.
    beginProgress(rows.selected.size() > m_options.statusProgress);
    change.apply();
    if (m_hub->storeCommands().updateRules(change.rules())) {
        recompile(change.operation(), change.rules());
    } else {
        // The rows show the states the store holds (the commands told why).
        change.undo();
    }
    // Every row is refreshed whether the store took the change or not, since undo changes the
    // rules too.
    m_model->refreshRows(0, m_model->rowCount() - 1);
    if (!rows.selected.empty()) {
        // The selection moves to the first of the rows that were selected.
        selectTableIndex(rows.selected.front(), false);
    }
    endProgress();
    focusTableLater();
}

// Copy and paste.

void CRListViewController::copy()
{
    // Cleared first, so a refused or failed copy leaves no earlier rules on the clipboard.
    clearClipboard();
    const auto rules = customRulesForSelectedRows();
    // copyTakes caps how many rules one copy holds; past it an alert explains and the clipboard
    // stays empty.
    if (!copyTakes(rules.size())) {
        m_hub->showOkayAlert(localized("Too many custom rules.").toStdString(),
                             localized("You are trying to copy too many custom rules. Please "
                                       "reduce the number of custom rules you want to copy and "
                                       "try again.")
                                 .toStdString(),
                             nullptr);
        return;
    }
    if (const auto payload = customRulesPasteboardData(rules)) {
        putCustomRulesOnClipboard(QByteArray(reinterpret_cast<const char*>(payload->data()),
                                             static_cast<qsizetype>(payload->size())));
    } else {
        platform::generalLog().error("The custom rules could not be put on the clipboard");
    }
}

void CRListViewController::paste()
{
    // A missing payload, no selected profile, a disabled paste item or a refused change ends the
    // paste with nothing done.
    const auto payload = customRulesOnClipboard();
    const BlockerProfilePtr profile = m_hub->selectedProfile();
    if (!payload || !profile || !validateListItem(ListCommand::paste, menuState()).enabled ||
        !blockerAllowsChanges()) {
        return;
    }
    const bool wasEmpty = m_model->isEmpty();
    // The empty view is removed before the work starts; endFailedPaste brings it back if no rule
    // lands.
    if (wasEmpty) {
        unLoadEmptyView();
    }
    beginProgress(false);
    // Decoding, checking and storing run on the work queue. The clipboard bytes are copied into
    // the closure, and the list is touched only on the main queue through the QPointer.
    workQueue(m_options).async(
        [hub = m_hub, self = QPointer(this), profile, wasEmpty,
         bytes = std::vector<std::uint8_t>(payload->begin(), payload->end())] {
            const std::string profileID = profile->blockerProfileID().value_or("");
            const auto pasted = customRulesFromPasteboardData(bytes);
            // Pasted rules that the browser's batch checker rejects are turned off before they are
            // stored.
            const auto unusable = turnOffUnusableRules(pasted, browserBatchRuleChecker());
            PastePlan plan;
            // The store hands the profile's stored website rules to the planner, which splits the
            // pasted rules into new ones and ones merged into existing website rules. The store
            // then takes both sets.
            const auto stored = hub->storeCommands().pasteRules(
                profileID, [&](const std::map<BlockerAction, CustomRulePtr>& websiteRules) {
                    plan = planPaste(pasted, websiteRules, profileID);
                    return RuleChanges{plan.added, plan.merged};
                });
            // What the store did not take is neither listed nor compiled (the
            // commands told why).
            if (!stored) {
                platform::mainQueue().async([self] {
                    if (self) {
                        self->endFailedPaste();
                    }
                });
                return;
            }
            platform::mainQueue().async(
                [self, profile, plan, turnedOff = addedAlone(unusable, plan.added), wasEmpty] {
                    if (self) {
                        self->finishPaste(profile, plan, turnedOff, wasEmpty);
                    }
                });
        });
}

void CRListViewController::endFailedPaste()
{
    if (m_model->isEmpty()) {
        loadEmptyView();
    }
    endProgress();
}

void CRListViewController::finishPaste(const BlockerProfilePtr& profile, const PastePlan& plan,
                                       const std::vector<CustomRulePtr>& turnedOff, bool wasEmpty)
{
    // A profile chosen meanwhile reloaded the list, rows included.
    if (selectedProfileID() == profile->blockerProfileID().value_or("")) {
        // Added rules go to the top, and merged rules replace their rows. The detail pane switches
        // to a merged rule when its row is the selected one.
        m_model->insertRulesAtTop(plan.added);
        const int selected = m_tableView->selectedRow();
        for (const auto& rule : plan.merged) {
            const int row = m_model->replaceRule(rule);
            if (row != -1 && row == selected) {
                showDetailView(rule, false);
            }
        }
        // pasteSelectsTop decides from the added count, whether the list was empty and the new row
        // count whether row 0 gets selected.
        if (pasteSelectsTop(plan.added.size(), wasEmpty, m_model->rowCount())) {
            selectTableIndex(0, true);
        }
        if (m_model->isEmpty()) {
            loadEmptyView();
        }
    }
    // The clipboard is cleared and the pasted profile recompiled even when the list was not
    // updated.
    clearClipboard();
    m_hub->reloadProfileRules(profile, ReloadType::customRules, ReloadOperation::add, false,
                              plan.added);
    m_hub->reloadProfileRules(profile, ReloadType::customRules, ReloadOperation::update, false,
                              plan.merged);
    endProgress();
    // Rules that were turned off are reported in an alert after the progress ends.
    if (const auto message = rulesTurnedOffMessage(turnedOff)) {
        m_hub->showOkayAlert(*message, std::nullopt, nullptr);
    }
}

// Export and share.

void CRListViewController::exportCustomRules()
{
    const auto rules = customRulesForSelectedRows();
    SavePanelOptions options;
    options.nameFieldStringValue = exportFileName();
    options.allowedFileTypes = {QStringLiteral("quillmere")};
    // The rules are taken when the command runs, so selection changes while the panel is open do
    // not change the export.
    m_hub->filePanels().beginSavePanel(
        window(), options, [hub = m_hub, rules](const PanelResult& result) {
            if (result.response != kModalResponseOK) {
                return;
            }
            // A handler that fails tells the user itself.
            const auto handler = hub->makeFileDataHandler();
            // A missing handler or a failed export is only logged.
            if (!handler || !handler->exportCustomRulesData(result.path.toStdString(), rules,
                                                            result.extensionHidden)) {
                platform::generalLog().error("The custom rules were not exported");
            }
        });
}

std::filesystem::path CRListViewController::sharedCustomRulesPath()
{
    const auto folder = FileHandler(FileLocation::applicationFolder).path();
    // Without an application folder the path is empty, which sharing and removal treat as nothing
    // to do.
    return folder ? *folder / exportFileName().toStdString() : std::filesystem::path();
}

void CRListViewController::removeSharedCustomRules()
{
    const auto path = sharedCustomRulesPath();
    // Removal errors, such as a missing file, are ignored.
    std::error_code ignored;
    if (!path.empty()) {
        std::filesystem::remove(path, ignored);
    }
}

SharingServicePicker* CRListViewController::sharePicker() const
{
    return m_sharePicker;
}

void CRListViewController::shareCustomRuleDetailAction(QWidget* sender)
{
    const auto path = sharedCustomRulesPath();
    const auto rules = customRulesForSelectedRows();
    // Only one picker at a time; a request while one is open does nothing.
    if (m_sharePicker || path.empty() || rules.empty()) {
        return;
    }
    const auto handler = m_hub->makeFileDataHandler();
    // A failed export removes any file it left and shows no picker.
    if (!handler || !handler->exportCustomRulesData(path, rules, false)) {
        removeSharedCustomRules();
        return;
    }
    m_sharePicker = new SharingServicePicker(
        path, m_hub->filePanels(),
        [hub = m_hub](const QString& message, const QString& information) {
            hub->showOkayAlert(message.toStdString(), information.toStdString(), nullptr);
        },
        this);
    // When the picker finishes, the shared file is removed and the picker is deleted from the
    // event loop, not inside its own signal.
    connect(m_sharePicker, &SharingServicePicker::finished, this, [this] {
        removeSharedCustomRules();
        m_sharePicker->deleteLater();
    });
    m_sharePicker->showRelativeToWidget(sender);
}

} // namespace qm
