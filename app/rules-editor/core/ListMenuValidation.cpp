/*
 * Computes each list menu item's enabled state and title from a ListMenuState. validateListItem
 * joins commandEnabled, which first gates on the rule count and listOpen, with listItemTitle,
 * which picks singular or plural from the selection count.
 */
#include "app/rules-editor/core/ListMenuValidation.h"

#include <algorithm>

namespace qm {
namespace {

bool anySelected(const ListMenuState& state, bool active)
{
    return std::ranges::any_of(
        state.selected, [active](const ListRuleFacts& rule) { return rule.active == active; });
}

bool commandEnabled(ListCommand command, const ListMenuState& state)
{
    // With no rules only paste can act, and only while the list is open and the clipboard holds
    // rules.
    if (state.ruleCount == 0) {
        return command == ListCommand::paste && listOpen(state) && state.pasteboardHasRules;
    }
    if (!listOpen(state)) {
        return false;
    }
    const bool single = state.selected.size() == 1;
    switch (command) {
    case ListCommand::paste:
        return state.pasteboardHasRules;
    case ListCommand::edit:
        return single && state.target.has_value();
    case ListCommand::duplicate:
        // Needs a target but not a single selection; website rules are refused.
        return state.target && !isWebsiteListAction(state.target->action);
    case ListCommand::remove:
    case ListCommand::copy:
    case ListCommand::exportRules:
        return !state.selected.empty();
    case ListCommand::enable:
        // With one selected row the target decides; with several, any inactive selected rule
        // enables it, e.g. two active and one inactive rule enable Enable and Disable both.
        return single ? state.target && !state.target->active : anySelected(state, false);
    case ListCommand::disable:
        return single ? state.target && state.target->active : anySelected(state, true);
    }
    return false;
}

} // namespace

bool listOpen(const ListMenuState& state)
{
    return !state.formOpen && !state.busy && !state.appActive;
}

std::string_view listItemTitle(ListCommand command, std::size_t selectedCount)
{
    const bool single = selectedCount == 1;
    switch (command) {
    case ListCommand::edit:
        return "Edit Custom Rule";
    case ListCommand::duplicate:
        return "Duplicate Custom Rule";
    case ListCommand::remove:
        return single ? "Delete Custom Rule" : "Delete Custom Rules";
    case ListCommand::enable:
        return single ? "Enable Custom Rule" : "Enable Custom Rules";
    case ListCommand::disable:
        return single ? "Disable Custom Rule" : "Disable Custom Rules";
    case ListCommand::copy:
        return "Copy";
    case ListCommand::paste:
        return "Paste";
    case ListCommand::exportRules:
        return "Export Custom Rules\u2026";
    }
    return {};
}

ListItemState validateListItem(ListCommand command, const ListMenuState& state)
{
    return {commandEnabled(command, state), listItemTitle(command, state.selected.size())};
}

} // namespace qm
