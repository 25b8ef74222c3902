/*
 * Tests the list-side helpers that turn the table's rows into the row a command acts on, the row
 * the form edits, the delete step and the row selected after a delete. They also read the rules at
 * given rows into the facts the list menu checks. Rows come from selectionOf or a ListRows filled
 * by hand, and rules from listedRule. The remaining cases cover the clipboard limit for copy,
 * selecting the top row after a paste, and which form the detail pane's add opens. The PrintTo
 * overloads let gtest print the helpers' result types when an expectation fails.
 */
#include "app/rules-editor/core/ListCommandRows.h"

#include "model/CustomRulePasteboard.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace qm {

// gtest finds PrintTo by argument-dependent lookup, so each overload must stay in namespace qm
// beside its type. Otherwise failures would show raw bytes.
void PrintTo(const EditPick& pick, std::ostream* out)
{
    *out << "row " << pick.row << (pick.selectAlone ? ", selected alone" : "");
}

void PrintTo(const AfterDelete& after, std::ostream* out)
{
    *out << "show " << static_cast<int>(after.show) << ", row " << after.row;
}

void PrintTo(const DetailAddPick& pick, std::ostream* out)
{
    *out << "form " << static_cast<int>(pick.form) << ", row " << pick.row;
}

} // namespace qm

namespace {

using qm::AfterDelete;
using qm::BlockerAction;
using qm::CustomRulePtr;
using qm::DeleteStep;
using qm::DetailAddPick;
using qm::EditPick;
using qm::ListRows;

// Five rows; the selection ascending, its last row the table's selected row
// unless a case names another.
ListRows selectionOf(std::vector<int> selected, int clicked = -1)
{
    // The count is fixed at five, so row 5 lies just past the last row; the cases use it as an
    // out-of-range row.
    ListRows rows;
    rows.count = 5;
    // This reads the vector before the next line moves from it. Swapping the two lines would read
    // a moved-from vector.
    rows.selectedRow = selected.empty() ? -1 : selected.back();
    rows.selected = std::move(selected);
    // A value of -1 means no row was clicked.
    rows.clickedRow = clicked;
    return rows;
}

CustomRulePtr listedRule(const std::string& id, BlockerAction action, bool active = true)
{
    auto made = std::make_shared<qm::CustomRule>();
    made->setRuleID(id);
    made->setAction(action);
    // setActive takes an integer, so the flag is stored as 1 or 0.
    made->setActive(active ? 1 : 0);
    return made;
}

TEST(ListCommandRowsTest, ACommandOnOneRuleTakesTheClickedRowElseTheSelectedOne)
{
    const struct {
        const char* what;
        ListRows rows;
        int target;
        int targetOrFirst;
        bool doubleClickEdits;
    } cases[] = {
        {"a click names its row", selectionOf({1}, 3), 3, 3, true},
        {"no click: the selected row", selectionOf({1, 2}), 2, 2, false},
        {"a click below the last row names none", selectionOf({1}, 5), 1, 1, false},
        {"a click with several selected", selectionOf({0, 4}, 2), 2, 2, false},
        {"nothing selected or clicked", selectionOf({}), -1, 0, false},
        {"only a click", selectionOf({}, 4), 4, 4, false},
    };
    for (const auto& c : cases) {
        // The click at row 5 falls outside the five rows, so the selected row 1 is used. With
        // neither a click nor a selection, targetRow gives -1 and targetRowOrFirst gives 0.
        EXPECT_EQ(qm::targetRow(c.rows), c.target) << c.what;
        EXPECT_EQ(qm::targetRowOrFirst(c.rows), c.targetOrFirst) << c.what;
        // Of these cases, only a single selected row plus a click inside the rows lets a double
        // click edit.
        EXPECT_EQ(qm::doubleClickEdits(c.rows), c.doubleClickEdits) << c.what;
    }
}

TEST(ListCommandRowsTest, TheFormEditsTheTargetRowSelectedAlone)
{
    const struct {
        const char* what;
        ListRows rows;
        std::optional<EditPick> pick;
    } cases[] = {
        {"the selected row as it is", selectionOf({2}), EditPick{2, false}},
        {"a clicked row other than the selected one", selectionOf({2}, 0), EditPick{0, true}},
        {"the clicked row is the selected one", selectionOf({2}, 2), EditPick{2, false}},
        {"several selected: reduced to the selected row", selectionOf({1, 3}), EditPick{3, true}},
        {"several selected: reduced to the clicked row", selectionOf({1, 3}, 1), EditPick{1, true}},
        {"no row", selectionOf({}), std::nullopt},
    };
    for (const auto& c : cases) {
        // selectAlone is true whenever the row to edit is not already the only selection: a
        // clicked row other than the selected one, or any pick out of several.
        EXPECT_EQ(qm::editPick(c.rows), c.pick) << c.what;
    }
}

TEST(ListCommandRowsTest, OneSelectedRowIsDeletedAtOnceSeveralAfterAConfirmation)
{
    const struct {
        const char* what;
        ListRows rows;
        int row;
        DeleteStep step;
    } cases[] = {
        {"one selected row", selectionOf({2}), 2, DeleteStep::deleteOne},
        {"the clicked row with one selected", selectionOf({2}, 4), 4, DeleteStep::deleteOne},
        {"several selected", selectionOf({1, 2}), 2, DeleteStep::confirmSeveral},
        {"no selection", selectionOf({}), 0, DeleteStep::none},
        {"a row below the rows", selectionOf({2}), 5, DeleteStep::none},
        {"no row", selectionOf({2}), -1, DeleteStep::none},
    };
    for (const auto& c : cases) {
        // With one row selected, a row equal to the count (5) or -1 gives none. With nothing
        // selected, even row 0 gives none.
        EXPECT_EQ(qm::deleteStep(c.rows, c.row), c.step) << c.what;
    }
}

TEST(ListCommandRowsTest, AfterADeleteTheRowThatTookItsPlaceOrTheLastIsSelected)
{
    using Show = AfterDelete::Show;
    const struct {
        const char* what;
        int firstDeleted;
        int rowsLeft;
        bool searchTyped;
        AfterDelete after;
    } cases[] = {
        {"the row that moved up", 1, 4, false, {Show::row, 1}},
        {"the first row", 0, 4, true, {Show::row, 0}},
        {"the last row was deleted", 4, 4, false, {Show::row, 3}},
        {"several at the end", 3, 2, false, {Show::row, 1}},
        {"none left", 0, 0, false, {Show::empty, -1}},
        {"none left of a search", 2, 0, true, {Show::searchAgain, -1}},
    };
    for (const auto& c : cases) {
        // The row after a delete is the first deleted row clamped to the last row left. Example:
        // first deleted 3 with 2 rows left gives row 1. With no rows left, a typed search decides
        // between searchAgain and empty.
        EXPECT_EQ(qm::afterDelete(c.firstDeleted, c.rowsLeft, c.searchTyped), c.after) << c.what;
    }
}

TEST(ListCommandRowsTest, RulesAndFactsFollowTheRowsInRowOrder)
{
    const std::vector<CustomRulePtr> rules = {listedRule("r0", BlockerAction::blockContent),
                                              listedRule("r1", BlockerAction::hideContent, false),
                                              listedRule("r2", BlockerAction::blockWebsites),
                                              nullptr};
    std::vector<std::string> ids;
    // Row 3 holds a null rule and rows 7 and -1 lie outside the vector, so only r0 and r2 come
    // back, in the order of the rows asked for.
    for (const auto& each : qm::rulesAt(rules, {0, 2, 3, 7, -1})) {
        ids.push_back(*each->ruleID());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"r0", "r2"})) << "rows naming no rule are left out";

    qm::ListMenuState flags;
    flags.busy = true;
    flags.pasteboardHasRules = true;
    ListRows rows;
    rows.count = 4;
    rows.selected = {1, 2};
    rows.selectedRow = 2;
    rows.clickedRow = 1;
    // withRuleFacts keeps the given flags and adds facts read from the rules. The count is the
    // vector's size, null entry included. The clicked row 1 (r1, hideContent, inactive) becomes
    // the target rather than the selected row 2.
    const auto state = qm::withRuleFacts(flags, rules, rows);
    EXPECT_TRUE(state.busy && state.pasteboardHasRules) << "the flags stay";
    EXPECT_EQ(state.ruleCount, 4U);
    ASSERT_EQ(state.selected.size(), 2U);
    EXPECT_FALSE(state.selected[0].active);
    EXPECT_EQ(state.selected[1].action, BlockerAction::blockWebsites);
    ASSERT_TRUE(state.target.has_value());
    EXPECT_EQ(state.target->action, BlockerAction::hideContent) << "the clicked row's rule";

    rows.clickedRow = -1;
    rows.selected = {};
    rows.selectedRow = -1;
    // With no click and no selection there is no target.
    EXPECT_FALSE(qm::withRuleFacts(flags, rules, rows).target.has_value());
}

TEST(ListCommandRowsTest, ACopyTakesAtMostTheClipboardsLimit)
{
    EXPECT_TRUE(qm::copyTakes(1));
    EXPECT_TRUE(qm::copyTakes(qm::kMaxPasteboardCustomRules));
    // The limit is inclusive: exactly kMaxPasteboardCustomRules rules may be copied, one more may
    // not.
    EXPECT_FALSE(qm::copyTakes(qm::kMaxPasteboardCustomRules + 1));
}

TEST(ListCommandRowsTest, APasteSelectsTheTopWhenItAddedRowsOrFilledAnEmptyList)
{
    const struct {
        std::size_t added;
        bool wasEmpty;
        int rowsNow;
        bool selects;
    } cases[] = {
        {2, false, 7, true}, {0, false, 5, false}, {0, true, 1, true},
        {0, true, 0, false}, {1, true, 1, true},
    };
    for (const auto& c : cases) {
        // Added rows always select the top. Otherwise the top is selected only when an empty list
        // now has rows, so an empty list that stays empty (0 rows) selects nothing.
        EXPECT_EQ(qm::pasteSelectsTop(c.added, c.wasEmpty, c.rowsNow), c.selects)
            << c.added << " added, was empty " << c.wasEmpty << ", rows " << c.rowsNow;
    }
}

TEST(ListCommandRowsTest, TheDetailPanesAddEditsTheProfilesWebsiteRuleOfTheAction)
{
    using Form = DetailAddPick::Form;
    const std::vector<CustomRulePtr> rules = {listedRule("r0", BlockerAction::blockContent),
                                              listedRule("r1", BlockerAction::blockWebsites),
                                              listedRule("r2", BlockerAction::blockWebsites)};
    const struct {
        const char* what;
        BlockerAction action;
        std::int64_t stored;
        DetailAddPick pick;
    } cases[] = {
        {"the listed rule of the action", BlockerAction::blockWebsites, 1, {Form::listedRule, 1}},
        {"stored but not listed", BlockerAction::allowWebsites, 1, {Form::storedRule, -1}},
        {"none stored", BlockerAction::secureWebsites, 0, {Form::newRule, -1}},
        {"not a website action", BlockerAction::blockContent, 4, {Form::newRule, -1}},
    };
    for (const auto& c : cases) {
        // The listed rule is the first in the list with the action: r1 at index 1, not r2. A
        // stored count without a listed rule gives storedRule. No stored rule, or an action
        // outside the website ones even with four stored, gives a new rule.
        EXPECT_EQ(qm::detailAddPick(c.action, c.stored, rules), c.pick) << c.what;
    }
}

} // namespace
