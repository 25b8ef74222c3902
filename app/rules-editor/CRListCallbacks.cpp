// What the list does for the detail pane's requests and the rule form's
// answers.

#include "app/core/StoreCommands.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/EditorNotifications.h"
#include "model/Generator.h"
#include "platform/NotificationCenter.h"

namespace qm {

// detailAddPick chooses between three paths. It can edit a listed row, edit the stored rule read
// by its generated ID, or start a new rule. It decides from the action, the store's count for
// website-list actions and the listed rules.
void CRListViewController::addCustomRuleDetailAction(BlockerAction action)
{
    const std::string profileID = selectedProfileID();
    // The store is queried only for website-list actions; any other action counts as 0 stored.
    const std::int64_t stored = isWebsiteListAction(action)
                                    ? m_hub->storeCommands().rulesCountByAction(profileID, action)
                                    : 0;
    const DetailAddPick pick = detailAddPick(action, stored, m_model->rules());
    CustomRulePtr rule;
    if (pick.form == DetailAddPick::Form::listedRule) {
        // Clearing first leaves the picked row as the only selection.
        m_tableView->clearSelection();
        selectTableIndex(pick.row, true);
        rule = m_model->rule(pick.row);
    } else if (pick.form == DetailAddPick::Form::storedRule) {
        // The list shows search results without it. Unread (told), no form
        // opens: a new rule of the action would be a second one.
        const auto read = m_hub->storeCommands().rule(Generator::customRuleID(action, profileID));
        if (!read) {
            m_hub->storeCommands().tellReadFailure();
            return;
        }
        rule = *read;
    }
    if (rule) {
        showAddView(rule, RuleFormMode::editRule, 0);
        return;
    }
    // No rule to edit: the list loses its selection, and the form opens a new rule of the action,
    // passed as its raw value.
    m_tableView->clearSelection();
    showAddView(nullptr, RuleFormMode::newRule, rawValue(action));
}

void CRListViewController::editCustomRuleDetailAction()
{
    // An empty list has no selected rule to edit.
    if (m_model->isEmpty()) {
        return;
    }
    selectTableIndex(-1, false);
    // The form edits the row's own rule.
    showAddView(customRuleForSelectedRow(), RuleFormMode::editRule, 0);
}

void CRListViewController::formClosed()
{
    // Each answer below calls this first, so the list is usable again before its rows change. The
    // detail pane returns, the message alert is asked to hide, and the table takes input, must
    // keep a selection and regains focus.
    m_detailHidden = false;
    platform::defaultCenter().post(std::string(notifications::kMessageAlert), this,
                                   platform::PlistDictionary{{"show", false}});
    setTableEnabled(true);
    m_tableView->setAllowsEmptySelection(false);
    m_tableView->setFocus(Qt::OtherFocusReason);
}

void CRListViewController::customRuleAdded(const CustomRulePtr& rule)
{
    formClosed();
    if (!m_model->isEmpty()) {
        m_model->insertRuleAtTop(rule);
        const auto mode = restoreMode(RestoreCause::ruleAdded);
        restoreSelection(mode.scroll, mode.restore);
    } else {
        // An empty list drops its empty view before the first row goes in, and row 0 is selected
        // directly instead of restoring an earlier selection.
        unLoadEmptyView();
        m_model->insertRuleAtTop(rule);
        m_selectedIndex = 0;
        selectTableIndex(0, true);
    }
    showDetailView(rule, true);
}

void CRListViewController::customRuleUpdated(const CustomRulePtr& rule)
{
    formClosed();
    // The saved rule replaces its row in place; selecting the same row again refreshes it.
    m_model->replaceRule(rule);
    const int selected = m_tableView->selectedRow();
    if (selected != -1) {
        m_tableView->selectRow(selected);
    }
    showDetailView(m_model->rule(selected), true);
}

void CRListViewController::customRuleCancelled()
{
    formClosed();
    // A cancel that left the list without a selection, such as after a new-rule form cleared it,
    // restores one before the detail pane reads the selected row.
    if (!m_model->isEmpty() && m_tableView->selectedRows().empty()) {
        const auto mode = restoreMode(RestoreCause::formCancelled);
        restoreSelection(mode.scroll, mode.restore);
    }
    if (m_model->isEmpty()) {
        showDetailView(nullptr, false);
    } else {
        showDetailView(customRuleForSelectedRow(), true);
    }
    m_tableView->setFocus(Qt::OtherFocusReason);
}

} // namespace qm
