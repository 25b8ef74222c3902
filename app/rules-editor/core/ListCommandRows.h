#pragma once

#include "app/rules-editor/core/ListMenuValidation.h"
#include "model/CustomRule.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

// Which rows the custom-rule list's commands act on and what the list shows
// after them: the decisions, without the table.

// The table's rows as a command sees them.
struct ListRows {
    int count = 0;
    // The selected rows, ascending.
    std::vector<int> selected;
    // The table's selected row (the last one selected); -1 without one.
    int selectedRow = -1;
    // The row under a context-menu click or a double click; -1 otherwise.
    int clickedRow = -1;
};

// The row a command on one rule acts on: the clicked row when it names a
// row, else the selected row; -1 for neither.
int targetRow(const ListRows& rows);

// The row a selection "of the clicked row" selects: the target row, else
// row 0.
int targetRowOrFirst(const ListRows& rows);

// The rules of the rows that name a rule, in the rows' order.
std::vector<CustomRulePtr> rulesAt(const std::vector<CustomRulePtr>& rules,
                                   const std::vector<int>& rows);

// The menu state's facts of the rules: their count, the selected rules and
// the target rule; the flags stay as given.
ListMenuState withRuleFacts(ListMenuState state, const std::vector<CustomRulePtr>& rules,
                            const ListRows& rows);

// A double click edits when it hit a row while one row is selected.
bool doubleClickEdits(const ListRows& rows);

struct EditPick {
    int row = -1;
    // The row is selected alone first: it is not the selected row, or
    // several rows are selected.
    bool selectAlone = false;

    friend bool operator==(const EditPick&, const EditPick&) = default;
};

// The row whose rule the form edits: the target row. Nothing without one.
std::optional<EditPick> editPick(const ListRows& rows);

// How a delete from the row goes: nothing for a row outside the rows or
// without a selection; at once with one selected row; after the person
// confirmed with several.
enum class DeleteStep { none, deleteOne, confirmSeveral };
DeleteStep deleteStep(const ListRows& rows, int row);

// What the list shows once rules were deleted.
struct AfterDelete {
    enum class Show {
        row,
        // The typed search runs again.
        searchAgain,
        // The empty state.
        empty,
    };
    Show show = Show::empty;
    // The row selected, for Show::row.
    int row = -1;

    friend bool operator==(const AfterDelete&, const AfterDelete&) = default;
};

// With rows left, the row at the first deleted index, or the last row; with
// none left, the search again while a search text is typed, else the empty
// state.
AfterDelete afterDelete(int firstDeletedRow, int rowsLeft, bool searchTyped);

// Whether a copy takes that many selected rules: the clipboard holds at most
// kMaxPasteboardCustomRules.
bool copyTakes(std::size_t selectedCount);

// Whether the list selects its first row after a paste: rules were added, or
// the list was empty and has rows now.
bool pasteSelectsTop(std::size_t addedCount, bool wasEmpty, int rowsNow);

// What the detail pane's Add opens: a profile has at most one rule of each
// website action, so with one stored that rule is edited (its row when the
// list shows it, else as read from the store); otherwise a new rule.
struct DetailAddPick {
    enum class Form { newRule, listedRule, storedRule };
    Form form = Form::newRule;
    // The row of the rule, for Form::listedRule.
    int row = -1;

    friend bool operator==(const DetailAddPick&, const DetailAddPick&) = default;
};

// `storedOfAction` is the store's count of the profile's rules of the
// action; the first listed rule of the action is the one.
DetailAddPick detailAddPick(BlockerAction action, std::int64_t storedOfAction,
                            const std::vector<CustomRulePtr>& rules);

} // namespace qm
