/*
 * Tests a status change over a selection of rules. Given an enable or disable command, the
 * selected rules and an optional clicked rule, it picks the rules whose state changes. It also
 * reports whether it enables and which reload operation follows. apply() then undo() must set
 * those states and put the marks back exactly. Helpers build rules from a string of 1/0 marks with
 * identifiers r0, r1 and so on, and turn results back into strings for comparison.
 */
#include "app/rules-editor/core/RuleStatusChange.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using qm::CustomRulePtr;
using qm::ListCommand;
using qm::ReloadOperation;

// Rules from "1" (enabled) and "0" (disabled) marks, named by position.
std::vector<CustomRulePtr> rulesMarked(const std::string& marks)
{
    std::vector<CustomRulePtr> made;
    for (std::size_t at = 0; at < marks.size(); ++at) {
        auto rule = std::make_shared<qm::CustomRule>();
        rule->setRuleID("r" + std::to_string(at));
        rule->setActive(marks[at] == '1' ? 1 : 0);
        made.push_back(std::move(rule));
    }
    return made;
}

// Joins identifiers with no separator, so r1 and r3 give r1r3. Each identifier is dereferenced,
// which works here because rulesMarked sets one on every rule.
std::string changedIDs(const std::vector<CustomRulePtr>& changed)
{
    std::string ids;
    for (const auto& rule : changed) {
        ids += *rule->ruleID();
    }
    return ids;
}

std::string statesOf(const std::vector<CustomRulePtr>& all)
{
    std::string marks;
    for (const auto& rule : all) {
        marks += rule->active() == 1 ? '1' : '0';
    }
    return marks;
}

TEST(RuleStatusChangeTest, OnlyRulesWhoseStateChangesAreChangedAndRecompiled)
{
    // With one selected row, the clicked rule is the one that changes, so a row with no click
    // changes nothing. With several rows, only rules not already in the commanded state change.
    // enables follows the outcome, not the command: the third case reports false under enable,
    // while the last reports true with nothing changed.
    const struct {
        const char* what;
        ListCommand command;
        std::string selected;
        // The clicked row among the selected, -1 for none.
        int clicked;
        std::string changed;
        bool enables;
        std::string after;
    } cases[] = {
        {"one disabled rule flips on", ListCommand::enable, "0", 0, "r0", true, "1"},
        {"one enabled rule flips off", ListCommand::disable, "1", 0, "r0", false, "0"},
        {"one row without a click: nothing", ListCommand::enable, "0", -1, "", false, "0"},
        {"several: the disabled ones are enabled", ListCommand::enable, "1010", -1, "r1r3", true,
         "1111"},
        {"several: the enabled ones are disabled", ListCommand::disable, "1100", 0, "r0r1", false,
         "0000"},
        {"several already enabled: none", ListCommand::enable, "11", -1, "", true, "11"},
    };
    for (const auto& c : cases) {
        const auto selected = rulesMarked(c.selected);
        const qm::RuleStatusChange change(c.command, selected,
                                          c.clicked == -1 ? nullptr : selected[c.clicked]);
        EXPECT_EQ(changedIDs(change.rules()), c.changed) << c.what;
        EXPECT_EQ(change.enables(), c.enables) << c.what;
        EXPECT_EQ(change.operation(), c.enables ? ReloadOperation::add : ReloadOperation::remove)
            << c.what;
        // apply and undo act on the same shared rules the table marked, so undo is checked to
        // bring back the original marks and not merely to reverse the changed list.
        change.apply();
        EXPECT_EQ(statesOf(selected), c.after) << c.what;
        change.undo();
        EXPECT_EQ(statesOf(selected), c.selected) << c.what << ": undone";
    }
}

// The clicked rule need not be among the selected ones: with a single selected row, the change
// follows the click and leaves the selected rule untouched.
TEST(RuleStatusChangeTest, OneSelectedRowFlipsTheClickedRuleEvenWhenItIsAnother)
{
    const auto selected = rulesMarked("1");
    const auto clicked = rulesMarked("0").front();
    const qm::RuleStatusChange change(ListCommand::enable, selected, clicked);
    change.apply();
    EXPECT_EQ(clicked->active(), 1);
    EXPECT_EQ(selected.front()->active(), 1) << "the selected rule is left alone";
}

} // namespace
