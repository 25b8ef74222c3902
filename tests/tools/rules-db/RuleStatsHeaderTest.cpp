/*
 * Checks the build's rule statistics. ruleGroupOf places a rule into one of seven numbered groups
 * by blocker and action, or into none. englishRuleCounts counts only the English rules of each
 * group. ruleStatsHeader writes those counts into a header as kBuiltInRuleCounts, in group order.
 */
#include "tools/rules-db/RuleStatsHeader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::BlockerType;
using qm::RuleRow;

// Only blocker, action and language are set; language defaults to 1, the value the count test
// treats as English.
RuleRow row(BlockerType blocker, BlockerAction action, std::int64_t language = 1)
{
    RuleRow rule;
    rule.blocker = blocker;
    rule.action = action;
    rule.language = language;
    return rule;
}

// Block and allow rules share a group. Tracking hide rules, stripCookies rules and webResources
// rules fall into no group.
TEST(RuleStatsHeaderTest, RulesFallIntoTheGroupsThatSelectThem)
{
    const struct {
        RuleRow rule;
        std::optional<int> group;
    } cases[] = {
        {row(BlockerType::ads, BlockerAction::blockContent), 1},
        {row(BlockerType::ads, BlockerAction::allowContent), 1},
        {row(BlockerType::ads, BlockerAction::hideContent), 2},
        {row(BlockerType::tracking, BlockerAction::blockContent), 3},
        {row(BlockerType::tracking, BlockerAction::hideContent), std::nullopt},
        {row(BlockerType::socialMedia, BlockerAction::allowContent), 4},
        {row(BlockerType::socialMedia, BlockerAction::hideContent), 5},
        {row(BlockerType::banners, BlockerAction::blockContent), 6},
        {row(BlockerType::banners, BlockerAction::hideContent), 7},
        {row(BlockerType::ads, BlockerAction::stripCookies), std::nullopt},
        {row(BlockerType::webResources, BlockerAction::blockContent), std::nullopt},
    };
    for (const auto& [rule, group] : cases) {
        EXPECT_EQ(qm::ruleGroupOf(rule), group)
            << qm::rawValue(rule.blocker) << "/" << qm::rawValue(rule.action);
    }
}

TEST(RuleStatsHeaderTest, CountsOnlyEnglishRulesOfAGroup)
{
    const std::vector<RuleRow> rules = {
        row(BlockerType::ads, BlockerAction::blockContent),
        row(BlockerType::ads, BlockerAction::allowContent),
        row(BlockerType::ads, BlockerAction::blockContent, 2),
        row(BlockerType::tracking, BlockerAction::hideContent),
        row(BlockerType::banners, BlockerAction::hideContent),
    };
    // Position i holds group i+1. The two language-1 ads rules (block and allow) make group 1
    // equal 2, and banners hide makes group 7 equal 1. The language-2 rule and the ungrouped
    // tracking hide rule are not counted.
    EXPECT_THAT(qm::englishRuleCounts(rules), testing::ElementsAre(2, 0, 0, 0, 0, 0, 1));
}

TEST(RuleStatsHeaderTest, HeaderDefinesTheCountsInGroupOrder)
{
    // The seven counts must appear unchanged, in the order given, in an array of size 7.
    const auto header = qm::ruleStatsHeader({228, 152, 171, 62, 75, 67, 96});
    EXPECT_THAT(header, testing::HasSubstr("#pragma once\n"));
    EXPECT_THAT(header,
                testing::HasSubstr("inline constexpr std::array<std::int64_t, 7> "
                                   "kBuiltInRuleCounts = {228, 152, 171, 62, 75, 67, 96};"));
}

} // namespace
