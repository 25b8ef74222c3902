#pragma once

#include "model/CustomRule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct SWCloudSync;

// Which row the custom-rule list selects and which rule it remembers: the
// decisions, without the widgets.

// What made the list restore its selection.
enum class RestoreCause {
    firstLoad,
    // The page appears again.
    viewWillAppear,
    syncChanges,
    // A profile change or an import.
    profileChanged,
    // The form added a rule to a list that had rules.
    ruleAdded,
    // The form was cancelled while no row was selected.
    formCancelled,
};

struct RestoreMode {
    // Scroll the row to the top.
    bool scroll = false;
    // Select the remembered rule (else the first row, which becomes the
    // remembered one).
    bool restore = false;

    friend bool operator==(const RestoreMode&, const RestoreMode&) = default;
};

RestoreMode restoreMode(RestoreCause cause);

// Whether the list restores its selection when its page appears again: not
// while the form is open or search results are shown.
bool restoresOnAppear(bool crAdd, bool crSearch);

struct RestoredSelection {
    int row = 0;
    // The rule to remember from now on (in memory); none leaves the memory.
    std::optional<std::string> remember;

    friend bool operator==(const RestoredSelection&, const RestoredSelection&) = default;
};

// The row to select among the rows: with restore, the first rule with the
// remembered identifier, else row 0; without, row 0, which is remembered.
// Nothing for an empty list.
std::optional<RestoredSelection> restoredSelection(const std::vector<CustomRulePtr>& rows,
                                                   const std::optional<std::string>& remembered,
                                                   bool restore);

// Whether a selection of the row is remembered: not before the list has
// restored its selection (selectedIndex -1), never row 0, never while a
// search text is typed.
bool remembersSelection(int selectedIndex, int row, std::string_view searchText);

// Whether changes applied by sync touch the list of the profile: a rule of
// the profile was added, updated or merged, or a shown rule was deleted.
bool syncChangesTouchList(const SWCloudSync& changes, std::string_view blockerProfileID,
                          const std::vector<CustomRulePtr>& rows);

// Whether the open form stays through a reload of the rows behind it: not
// when the rows now belong to another profile than the one it was opened
// for, nor when the rule it edits is no longer among them; its save would
// reach a profile or a rule that is not shown.
bool formOutlivesReload(std::string_view formProfileID,
                        const std::optional<std::string>& editedRuleID,
                        std::string_view shownProfileID, const std::vector<CustomRulePtr>& rows);

// The rows whose rules have one of the identifiers, ascending.
std::vector<int> rowsOfRules(const std::vector<CustomRulePtr>& rows,
                             const std::vector<std::string>& ruleIDs);

struct ExtensionSelection {
    int row = 0;
    // The table takes the focus.
    bool focusTable = false;

    friend bool operator==(const ExtensionSelection&, const ExtensionSelection&) = default;
};

// The row to select after the toolbar extension's changes were taken over:
// for a website command the first rule of its action (row 0 when none is
// listed), row 0 for "visual", and for another command row 0 with the focus
// only when `select`. Nothing for an empty list.
std::optional<ExtensionSelection>
extensionUpdateSelection(const std::vector<CustomRulePtr>& rows,
                         const std::optional<std::string>& command, bool select);

} // namespace qm
