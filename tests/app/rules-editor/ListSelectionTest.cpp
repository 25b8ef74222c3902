/*
 * Checks, case by case, the selection rules behind the custom-rule list: how each cause restores
 * the list, which row a restore or an extension command picks, when a chosen row is remembered,
 * and when sync changes or a reload affect the list and its open form. Each test walks a table of
 * inputs and expected results, and SCOPED_TRACE names the failing case. The rule and rows helpers
 * build every input, and their rows sit in profile p1 unless a case passes another.
 */
#include "app/rules-editor/ListSelection.h"

#include "app/core/SyncService.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::CustomRulePtr;
using qm::ExtensionSelection;
using qm::RestoreCause;
using qm::RestoredSelection;
using qm::RestoreMode;

// Builds one shared rule with the given ID, profile and action. The defaults put it in p1, the
// profile the tests treat as shown, with the blockContent action.
CustomRulePtr rule(const std::string& ruleID, const std::string& profileID = "p1",
                   BlockerAction action = BlockerAction::blockContent)
{
    auto made = std::make_shared<qm::CustomRule>();
    made->setRuleID(ruleID);
    made->setBlockerProfileID(profileID);
    made->setAction(action);
    return made;
}

// Makes one rule per ID, in the given order, so an ID's row is its position here: rows({"new",
// "mid", "old"}) puts "old" at row 2.
std::vector<CustomRulePtr> rows(const std::vector<std::string>& ruleIDs)
{
    std::vector<CustomRulePtr> made;
    for (const auto& ruleID : ruleIDs) {
        made.push_back(rule(ruleID));
    }
    return made;
}

TEST(ListSelectionTest, EachCallerRestoresWithItsOwnScrollingAndMemory)
{
    // Only firstLoad and syncChanges both scroll and restore. viewWillAppear restores without
    // scrolling, profileChanged and ruleAdded scroll without the remembered rule, and
    // formCancelled does neither.
    const struct {
        RestoreCause cause;
        RestoreMode mode;
    } cases[] = {
        {RestoreCause::firstLoad, {.scroll = true, .restore = true}},
        {RestoreCause::viewWillAppear, {.scroll = false, .restore = true}},
        {RestoreCause::syncChanges, {.scroll = true, .restore = true}},
        {RestoreCause::profileChanged, {.scroll = true, .restore = false}},
        {RestoreCause::ruleAdded, {.scroll = true, .restore = false}},
        {RestoreCause::formCancelled, {.scroll = false, .restore = false}},
    };
    for (const auto& [cause, mode] : cases) {
        SCOPED_TRACE(static_cast<int>(cause));
        EXPECT_EQ(qm::restoreMode(cause), mode);
    }
}

TEST(ListSelectionTest, RestoringSelectsTheRememberedRuleOrTheFirstOne)
{
    const auto list = rows({"new", "mid", "old"});
    // With restore on, the remembered ID picks its row, and an unknown, empty or missing ID falls
    // back to row 0. With restore off, row 0 is chosen whatever was remembered, and its ID "new"
    // comes back as the second field. An empty list selects nothing either way.
    const struct {
        const char* name;
        std::vector<CustomRulePtr> rows;
        std::optional<std::string> remembered;
        bool restore;
        std::optional<RestoredSelection> expected;
    } cases[] = {
        {"remembered rule", list, "mid", true, RestoredSelection{1, std::nullopt}},
        {"remembered last", list, "old", true, RestoredSelection{2, std::nullopt}},
        {"vanished rule", list, "gone", true, RestoredSelection{0, std::nullopt}},
        {"nothing remembered", list, std::nullopt, true, RestoredSelection{0, std::nullopt}},
        {"none remembered yet", list, "", true, RestoredSelection{0, std::nullopt}},
        {"newest, remembered", list, "mid", false, RestoredSelection{0, "new"}},
        {"empty list", {}, "mid", true, std::nullopt},
        {"empty list, newest", {}, std::nullopt, false, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(qm::restoredSelection(test.rows, test.remembered, test.restore), test.expected);
    }
}

TEST(ListSelectionTest, OnlyChosenRowsPastTheFirstOutsideASearchAreRemembered)
{
    // A choice is remembered only when selectedIndex is not -1, the row is past row 0 and the
    // search text is empty. As the last case shows, a single space counts as a search.
    const struct {
        int selectedIndex;
        int row;
        const char* searchText;
        bool remembered;
    } cases[] = {
        {0, 1, "", true},   {3, 5, "", true},     {0, 0, "", false},
        {-1, 2, "", false}, {0, 2, "ads", false}, {2, 1, " ", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.selectedIndex) + " " + std::to_string(test.row) + " '" +
                     test.searchText + "'");
        EXPECT_EQ(qm::remembersSelection(test.selectedIndex, test.row, test.searchText),
                  test.remembered);
    }
}

TEST(ListSelectionTest, TheListRestoresOnAppearingOnlyWithoutFormOrSearch)
{
    // True only when both flags are false; either flag alone keeps the list from restoring.
    EXPECT_TRUE(qm::restoresOnAppear(false, false));
    EXPECT_FALSE(qm::restoresOnAppear(true, false));
    EXPECT_FALSE(qm::restoresOnAppear(false, true));
    EXPECT_FALSE(qm::restoresOnAppear(true, true));
}

TEST(ListSelectionTest, SyncChangesReloadOnlyForTheProfileOrTheShownRules)
{
    const auto shown = rows({"r1", "r2"});
    // Added, updated and merged rules reload the list only when their profile is exactly the shown
    // p1, so p1-b does not match. Deleted IDs reload it only when one of them is a shown row, here
    // r2. A deleted profile alone, even p1, does not reload it.
    const struct {
        const char* name;
        qm::SWCloudSync changes;
        bool reloads;
    } cases[] = {
        {"nothing", {}, false},
        {"added here", {.addedCustomRules = {rule("x", "p1")}}, true},
        {"added elsewhere", {.addedCustomRules = {rule("x", "p2")}}, false},
        {"updated here", {.updatedCustomRules = {rule("r1", "p1")}}, true},
        {"updated elsewhere", {.updatedCustomRules = {rule("y", "p2")}}, false},
        {"merged here", {.mergedCustomRules = {rule("r2", "p1")}}, true},
        {"merged elsewhere", {.mergedCustomRules = {rule("y", "p1-b")}}, false},
        {"shown rule deleted", {.deletedCustomRuleIDs = {"zz", "r2"}}, true},
        {"other rules deleted", {.deletedCustomRuleIDs = {"zz", "r3"}}, false},
        {"profile deleted", {.deletedBlockerProfileIDs = {"p1"}}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(qm::syncChangesTouchList(test.changes, "p1", shown), test.reloads);
    }
}

TEST(ListSelectionTest, ExtensionCommandsSelectTheirRuleOrTheFirstRow)
{
    const std::vector<CustomRulePtr> list = {
        rule("c", "p1", BlockerAction::blockContent),
        rule("w", "p1", BlockerAction::allowWebsites),
        rule("b", "p1", BlockerAction::blockWebsites),
        rule("b2", "p1", BlockerAction::blockWebsites),
    };
    // A command selects the first row with its action: blockwebsite picks row 2 (b, before b2) and
    // whitelistwebsite picks row 1. securewebsite without such a rule, and visual, fall back to
    // row 0. An unknown or absent command selects only when select is set, giving row 0 with the
    // flag carried through. An empty list gives nothing even then.
    const struct {
        const char* name;
        std::vector<CustomRulePtr> rows;
        std::optional<std::string> command;
        bool select;
        std::optional<ExtensionSelection> expected;
    } cases[] = {
        {"block", list, "blockwebsite", false, ExtensionSelection{2, false}},
        {"allow", list, "whitelistwebsite", false, ExtensionSelection{1, false}},
        {"secure without its rule", list, "securewebsite", false, ExtensionSelection{0, false}},
        {"visual", list, "visual", false, ExtensionSelection{0, false}},
        {"other command", list, "status", false, std::nullopt},
        {"other command, select", list, "status", true, ExtensionSelection{0, true}},
        {"select", list, std::nullopt, true, ExtensionSelection{0, true}},
        {"nothing", list, std::nullopt, false, std::nullopt},
        {"empty list", {}, "blockwebsite", true, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(qm::extensionUpdateSelection(test.rows, test.command, test.select),
                  test.expected);
    }
}

} // namespace

namespace {

TEST(ListSelectionTest, TheOpenFormOutlivesAReloadUnlessItsProfileOrRuleIsGone)
{
    const auto shown = rows({"r1", "r2"});
    // A form for a new rule (no edited ID) outlives a reload while the shown profile is still its
    // own, even over an empty list. A form editing a rule also needs that rule among the rows. A
    // different shown profile ends either kind of form.
    const struct {
        const char* formProfileID;
        std::optional<std::string> editedRuleID;
        const char* shownProfileID;
        std::vector<CustomRulePtr> rows;
        bool outlives;
    } cases[] = {
        {"p1", std::nullopt, "p1", shown, true}, {"p1", std::nullopt, "p1", {}, true},
        {"p1", "r2", "p1", shown, true},         {"p1", "r3", "p1", shown, false},
        {"p1", "r1", "p1", {}, false},           {"p1", std::nullopt, "p2", shown, false},
        {"p1", "r1", "p2", shown, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.formProfileID) + " " + test.editedRuleID.value_or("new") +
                     " shown " + test.shownProfileID + " " + std::to_string(test.rows.size()));
        EXPECT_EQ(qm::formOutlivesReload(test.formProfileID, test.editedRuleID, test.shownProfileID,
                                         test.rows),
                  test.outlives);
    }
}

TEST(ListSelectionTest, RulesAreFoundByIdentifierInRowOrder)
{
    const auto shown = rows({"r1", "r2", "r3", "r4"});
    using Rows = std::vector<int>;
    // Rows come back ascending, whatever order the IDs are asked in: r4 and r2 give rows 1 and 3.
    // IDs that are not in the list are dropped.
    EXPECT_EQ(qm::rowsOfRules(shown, {"r4", "r2"}), (Rows{1, 3}));
    EXPECT_EQ(qm::rowsOfRules(shown, {"gone", "r3"}), Rows{2});
    EXPECT_EQ(qm::rowsOfRules(shown, {}), Rows{});
    EXPECT_EQ(qm::rowsOfRules({}, {"r1"}), Rows{});
}

} // namespace
