/*
 * Turns a snapshot of the table's rows into the rows and rules each list command uses, and into
 * what the list shows after a delete, paste or detail-pane Add. targetRow prefers the clicked row
 * over the selected one and feeds withRuleFacts, editPick and targetRowOrFirst. rulesAt maps row
 * numbers to the shared rules and skips out-of-range rows and null entries, so callers may pass
 * -1.
 */
#include "app/rules-editor/core/ListCommandRows.h"

#include "model/CustomRulePasteboard.h"

#include <algorithm>

namespace qm {
namespace {

bool names(const ListRows& rows, int row)
{
    // A row is named only within 0..count-1, so -1 and indexes beyond the table both fail.
    return row >= 0 && row < rows.count;
}

ListRuleFacts factsOf(const CustomRule& rule)
{
    return {rule.active() == 1, rule.action()};
}

} // namespace

int targetRow(const ListRows& rows)
{
    if (names(rows, rows.clickedRow)) {
        return rows.clickedRow;
    }
    return names(rows, rows.selectedRow) ? rows.selectedRow : -1;
}

int targetRowOrFirst(const ListRows& rows)
{
    // Clamps -1 to 0, so with neither a click nor a selection row 0 is picked.
    return std::max(targetRow(rows), 0);
}

std::vector<CustomRulePtr> rulesAt(const std::vector<CustomRulePtr>& rules,
                                   const std::vector<int>& rows)
{
    std::vector<CustomRulePtr> picked;
    picked.reserve(rows.size());
    for (const int row : rows) {
        if (row >= 0 && static_cast<std::size_t>(row) < rules.size() && rules[row]) {
            picked.push_back(rules[row]);
        }
    }
    return picked;
}

ListMenuState withRuleFacts(ListMenuState state, const std::vector<CustomRulePtr>& rules,
                            const ListRows& rows)
{
    state.ruleCount = rules.size();
    state.selected.clear();
    for (const auto& rule : rulesAt(rules, rows.selected)) {
        state.selected.push_back(factsOf(*rule));
    }
    const auto target = rulesAt(rules, {targetRow(rows)});
    state.target = target.empty() ? std::nullopt : std::optional(factsOf(*target.front()));
    return state;
}

bool doubleClickEdits(const ListRows& rows)
{
    return rows.selected.size() == 1 && names(rows, rows.clickedRow);
}

std::optional<EditPick> editPick(const ListRows& rows)
{
    const int row = targetRow(rows);
    if (row == -1) {
        return std::nullopt;
    }
    // E.g. clicked row 3 while row 5 is selected gives {3, true}; no click with row 5 selected
    // alone gives {5, false}.
    return EditPick{row, row != rows.selectedRow || rows.selected.size() > 1};
}

DeleteStep deleteStep(const ListRows& rows, int row)
{
    if (!names(rows, row) || rows.selected.empty()) {
        return DeleteStep::none;
    }
    return rows.selected.size() == 1 ? DeleteStep::deleteOne : DeleteStep::confirmSeveral;
}

AfterDelete afterDelete(int firstDeletedRow, int rowsLeft, bool searchTyped)
{
    if (rowsLeft > 0) {
        // E.g. deleting rows 4 to 6 of 7 leaves 4 rows, so row 4 clamps to row 3, the last one.
        return {AfterDelete::Show::row, std::clamp(firstDeletedRow, 0, rowsLeft - 1)};
    }
    return {searchTyped ? AfterDelete::Show::searchAgain : AfterDelete::Show::empty, -1};
}

bool copyTakes(std::size_t selectedCount)
{
    return selectedCount <= kMaxPasteboardCustomRules;
}

bool pasteSelectsTop(std::size_t addedCount, bool wasEmpty, int rowsNow)
{
    return addedCount > 0 || (wasEmpty && rowsNow > 0);
}

DetailAddPick detailAddPick(BlockerAction action, std::int64_t storedOfAction,
                            const std::vector<CustomRulePtr>& rules)
{
    // Content actions, and website actions with none stored, return the default pick, a new rule.
    if (!isWebsiteListAction(action) || storedOfAction <= 0) {
        return {};
    }
    const auto found = std::ranges::find_if(
        rules, [action](const CustomRulePtr& rule) { return rule && rule->action() == action; });
    if (found == rules.end()) {
        return {DetailAddPick::Form::storedRule, -1};
    }
    return {DetailAddPick::Form::listedRule, static_cast<int>(found - rules.begin())};
}

} // namespace qm
