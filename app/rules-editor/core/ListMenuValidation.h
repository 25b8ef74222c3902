#pragma once

#include "model/BlockerTypes.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

// The commands of the custom-rule list, as its menu items and the Edit menu
// name them.
enum class ListCommand { edit, duplicate, remove, enable, disable, copy, paste, exportRules };

// What a command needs to know of one rule.
struct ListRuleFacts {
    bool active = true;
    BlockerAction action = BlockerAction::blockContent;
};

// The list as its menu items see it.
struct ListMenuState {
    // The form stands in place of the detail pane.
    bool formOpen = false;
    // The list is busy.
    bool busy = false;
    // The hub is busy (the sidebar's work, the list's, or the form).
    bool appActive = false;
    std::size_t ruleCount = 0;
    // The rules of the selected rows, in row order.
    std::vector<ListRuleFacts> selected;
    // The rule a single-rule command acts on: the clicked row's, else the
    // selected row's; none without either.
    std::optional<ListRuleFacts> target;
    // The clipboard holds custom rules.
    bool pasteboardHasRules = false;
};

struct ListItemState {
    bool enabled = false;
    // The English title, singular or plural by the selection.
    std::string_view title;

    friend bool operator==(const ListItemState&, const ListItemState&) = default;
};

// The list takes commands: the form is closed and nothing is busy.
bool listOpen(const ListMenuState& state);

// The item's title for that many selected rows: delete, enable and disable
// are singular for exactly one row and plural otherwise.
std::string_view listItemTitle(ListCommand command, std::size_t selectedCount);

// Whether the item acts, and its title. A list that is not open takes no
// command; an empty one only a paste of rules. With one selected row enable
// and disable follow the target rule; with several, enabled when a selected
// rule would change, and there is nothing to edit. A command needs rules to
// act on, and website rules are not duplicated (their identifier is fixed per
// profile).
ListItemState validateListItem(ListCommand command, const ListMenuState& state);

} // namespace qm
