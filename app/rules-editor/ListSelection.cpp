/*
 * Stateless helpers that decide how the custom-rule list restores, remembers and moves its
 * selection after loads, sync changes, form closes and extension updates. They work on the shown
 * rows in list order and on rule IDs, and return row numbers or none.
 */
#include "app/rules-editor/ListSelection.h"

#include "app/core/SyncService.h"

#include <algorithm>
#include <unordered_set>

namespace qm {
namespace {

bool ofProfile(const std::vector<CustomRulePtr>& rules, std::string_view blockerProfileID)
{
    return std::any_of(rules.begin(), rules.end(), [&](const CustomRulePtr& rule) {
        return rule->blockerProfileID() == blockerProfileID;
    });
}

std::optional<BlockerAction> websiteCommandAction(std::string_view command)
{
    if (command == "blockwebsite") {
        return BlockerAction::blockWebsites;
    }
    if (command == "securewebsite") {
        return BlockerAction::secureWebsites;
    }
    if (command == "whitelistwebsite") {
        return BlockerAction::allowWebsites;
    }
    return std::nullopt;
}

// Row 0 when no row has the action.
int firstRowOfAction(const std::vector<CustomRulePtr>& rows, BlockerAction action)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [action](const CustomRulePtr& rule) {
        return rule->action() == action;
    });
    return found == rows.end() ? 0 : static_cast<int>(found - rows.begin());
}

} // namespace

// Loads and sync changes both scroll and restore. A reappearing view restores without scrolling. A
// profile change or an added rule scrolls without restoring. A cancelled form does neither.
RestoreMode restoreMode(RestoreCause cause)
{
    switch (cause) {
    case RestoreCause::firstLoad:
    case RestoreCause::syncChanges:
        return {.scroll = true, .restore = true};
    case RestoreCause::viewWillAppear:
        return {.scroll = false, .restore = true};
    case RestoreCause::profileChanged:
    case RestoreCause::ruleAdded:
        return {.scroll = true, .restore = false};
    case RestoreCause::formCancelled:
        return {.scroll = false, .restore = false};
    }
    // Reached only for a value outside the enum, and then gives the default RestoreMode.
    return {};
}

bool restoresOnAppear(bool crAdd, bool crSearch)
{
    return !crAdd && !crSearch;
}

std::optional<RestoredSelection> restoredSelection(const std::vector<CustomRulePtr>& rows,
                                                   const std::optional<std::string>& remembered,
                                                   bool restore)
{
    if (rows.empty()) {
        return std::nullopt;
    }
    // Without restore, row 0 is chosen and its ID, empty when it has none, becomes the one to
    // remember. With restore, the remembered rule's row is chosen while it is still shown, else
    // row 0. Example: a remembered rule at row 4 gives 4, and a deleted one gives 0.
    if (!restore) {
        return RestoredSelection{.row = 0, .remember = rows.front()->ruleID().value_or("")};
    }
    int row = 0;
    if (remembered) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const CustomRulePtr& rule) {
            return rule->ruleID() == *remembered;
        });
        if (found != rows.end()) {
            row = static_cast<int>(found - rows.begin());
        }
    }
    return RestoredSelection{.row = row, .remember = std::nullopt};
}

bool remembersSelection(int selectedIndex, int row, std::string_view searchText)
{
    // Only a real selection (-1 means none), below the first row and outside a search, is
    // remembered.
    return selectedIndex != -1 && row >= 1 && searchText.empty();
}

bool syncChangesTouchList(const SWCloudSync& changes, std::string_view blockerProfileID,
                          const std::vector<CustomRulePtr>& rows)
{
    if (ofProfile(changes.addedCustomRules, blockerProfileID) ||
        ofProfile(changes.updatedCustomRules, blockerProfileID) ||
        ofProfile(changes.mergedCustomRules, blockerProfileID)) {
        return true;
    }
    // Deleted IDs carry no profile, so they are matched against the shown rows. A rule with no ID
    // never matches.
    if (changes.deletedCustomRuleIDs.empty()) {
        return false;
    }
    const std::unordered_set<std::string> deleted(changes.deletedCustomRuleIDs.begin(),
                                                  changes.deletedCustomRuleIDs.end());
    return std::any_of(rows.begin(), rows.end(), [&](const CustomRulePtr& rule) {
        return rule->ruleID() && deleted.contains(*rule->ruleID());
    });
}

bool formOutlivesReload(std::string_view formProfileID,
                        const std::optional<std::string>& editedRuleID,
                        std::string_view shownProfileID, const std::vector<CustomRulePtr>& rows)
{
    // A form for another profile never survives. A new-rule form survives while its profile is
    // shown, and an edit form only while its rule is still listed.
    if (formProfileID != shownProfileID) {
        return false;
    }
    return !editedRuleID || std::any_of(rows.begin(), rows.end(), [&](const CustomRulePtr& rule) {
        return rule->ruleID() == *editedRuleID;
    });
}

std::vector<int> rowsOfRules(const std::vector<CustomRulePtr>& rows,
                             const std::vector<std::string>& ruleIDs)
{
    // Rows come out in ascending order; repeated IDs add nothing and rules without an ID are
    // skipped.
    const std::unordered_set<std::string> wanted(ruleIDs.begin(), ruleIDs.end());
    std::vector<int> found;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row]->ruleID() && wanted.contains(*rows[row]->ruleID())) {
            found.push_back(static_cast<int>(row));
        }
    }
    return found;
}

std::optional<ExtensionSelection>
extensionUpdateSelection(const std::vector<CustomRulePtr>& rows,
                         const std::optional<std::string>& command, bool select)
{
    if (rows.empty()) {
        return std::nullopt;
    }
    // A website command selects the first row of its action, and "visual" gives the default
    // selection. Any other command falls through to select, which picks row 0 and asks for the
    // table's focus.
    if (command) {
        if (const auto action = websiteCommandAction(*command)) {
            return ExtensionSelection{.row = firstRowOfAction(rows, *action)};
        }
        if (*command == "visual") {
            return ExtensionSelection{};
        }
    }
    if (select) {
        return ExtensionSelection{.row = 0, .focusTable = true};
    }
    return std::nullopt;
}

} // namespace qm
