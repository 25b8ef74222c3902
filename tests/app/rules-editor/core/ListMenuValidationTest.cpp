/*
 * Tests validateListItem and listItemTitle, which decide for each command of the custom-rules list
 * menu whether it is enabled and what it is titled. Each case builds a ten-rule ListMenuState
 * through listWith, may change it through with, and enabledCommands reduces the eight commands to
 * one string of 'E' and '-'. The cases show edit needs a single target, duplicate is refused for
 * website rules, and enable and disable follow the selected rules' active flags. An open form, a
 * busy list or an active app disable every item. Titles are singular only for one selected row.
 */
#include "app/rules-editor/core/ListMenuValidation.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::ListCommand;
using qm::ListMenuState;
using qm::ListRuleFacts;

// The fields are in order: active, then action. kOn and kOff differ in both, and kWebsites is an
// active website rule.
constexpr ListRuleFacts kOn{true, BlockerAction::blockContent};
constexpr ListRuleFacts kOff{false, BlockerAction::hideContent};
constexpr ListRuleFacts kWebsites{true, BlockerAction::blockWebsites};

// A list of ten rules, open, with the given selection; the target is the
// last selected rule unless a click names another.
ListMenuState listWith(std::vector<ListRuleFacts> selected)
{
    ListMenuState state;
    state.ruleCount = 10;
    if (!selected.empty()) {
        // The target is taken before the move below. An empty selection leaves the target unset,
        // as if no row were clicked.
        state.target = selected.back();
    }
    state.selected = std::move(selected);
    return state;
}

template <typename Change> ListMenuState with(ListMenuState state, Change change)
{
    // The state is taken by value, so each case changes its own copy.
    change(state);
    return state;
}

// Which of the commands, in enum order, are enabled: "E" or "-" each.
std::string enabledCommands(const ListMenuState& state)
{
    std::string marks;
    // This order must match the column order of the expected strings in the table below.
    for (const auto command :
         {ListCommand::edit, ListCommand::duplicate, ListCommand::remove, ListCommand::enable,
          ListCommand::disable, ListCommand::copy, ListCommand::paste, ListCommand::exportRules}) {
        marks += qm::validateListItem(command, state).enabled ? 'E' : '-';
    }
    return marks;
}

TEST(ListMenuValidationTest, ItemsActOnlyWhereTheyWouldChangeSomething)
{
    const auto pasteboard = [](ListMenuState& s) { s.pasteboardHasRules = true; };
    const struct {
        const char* what;
        ListMenuState state;
        // edit, duplicate, delete, enable, disable, copy, paste, export
        const char* enabled;
    } cases[] = {
        {"one enabled rule", listWith({kOn}), "EEE-EE-E"},
        {"one disabled rule", listWith({kOff}), "EEEE-E-E"},
        {"with rules on the clipboard", with(listWith({kOn}), pasteboard), "EEE-EEEE"},
        {"clicked disabled row, enabled selection",
         with(listWith({kOn}), [](auto& s) { s.target = kOff; }), "EEEE-E-E"},
        {"two enabled", listWith({kOn, kOn}), "-EE-EE-E"},
        {"two disabled", listWith({kOff, kOff}), "-EEE-E-E"},
        {"enabled and disabled", listWith({kOn, kOff}), "-EEEEE-E"},
        {"one website rule: no duplicate", listWith({kWebsites}), "E-E-EE-E"},
        {"clicked website rule among several",
         with(listWith({kOn, kOff}), [](auto& s) { s.target = kWebsites; }), "--EEEE-E"},
        {"no selection, no click", listWith({}), "--------"},
        {"no selection, rules on the clipboard", with(listWith({}), pasteboard), "------E-"},
        {"form open",
         with(listWith({kOn}),
              [](auto& s) {
                  // An open form disables every item, paste included, even with rules on the
                  // clipboard.
                  s.formOpen = true;
                  s.pasteboardHasRules = true;
              }),
         "--------"},
        {"busy", with(listWith({kOn}), [](auto& s) { s.busy = true; }), "--------"},
        {"the hub busy", with(listWith({kOff}), [](auto& s) { s.appActive = true; }), "--------"},
        {"empty list", with(listWith({}), [](auto& s) { s.ruleCount = 0; }), "--------"},
        {"empty list, rules on the clipboard",
         with(listWith({}),
              [](auto& s) {
                  // With no rules, only paste can be enabled, and only when the clipboard holds
                  // rules.
                  s.ruleCount = 0;
                  s.pasteboardHasRules = true;
              }),
         "------E-"},
        {"empty list with the form open",
         with(listWith({}),
              [](auto& s) {
                  s.ruleCount = 0;
                  s.pasteboardHasRules = true;
                  // The open form still wins over the clipboard when the list is empty.
                  s.formOpen = true;
              }),
         "--------"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(enabledCommands(c.state), c.enabled) << c.what;
    }
}

TEST(ListMenuValidationTest, TitlesFollowTheNumberOfSelectedRows)
{
    const struct {
        ListCommand command;
        std::size_t selected;
        std::string_view title;
    } cases[] = {
        {ListCommand::remove, 1, "Delete Custom Rule"},
        {ListCommand::remove, 2, "Delete Custom Rules"},
        {ListCommand::remove, 0, "Delete Custom Rules"},
        {ListCommand::enable, 1, "Enable Custom Rule"},
        {ListCommand::enable, 3, "Enable Custom Rules"},
        {ListCommand::disable, 1, "Disable Custom Rule"},
        {ListCommand::disable, 2, "Disable Custom Rules"},
        {ListCommand::edit, 2, "Edit Custom Rule"},
        {ListCommand::paste, 2, "Paste"},
        {ListCommand::exportRules, 1, "Export Custom Rules\u2026"},
    };
    for (const auto& c : cases) {
        // A count of zero gets the plural title, like two. Edit stays singular whatever the count,
        // and paste and export keep a fixed title.
        EXPECT_EQ(qm::listItemTitle(c.command, c.selected), c.title)
            << static_cast<int>(c.command) << " with " << c.selected;
    }
    // Not open, the titles still follow the selection.
    auto busy = listWith({kOn, kOff});
    // Busy disables the item, but its title still follows the two selected rows.
    busy.busy = true;
    EXPECT_EQ(qm::validateListItem(ListCommand::disable, busy),
              (qm::ListItemState{false, "Disable Custom Rules"}));
}

} // namespace
