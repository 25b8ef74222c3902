/*
 * Checks that a new SWRule starts with an empty identifier, the custom family, the block action,
 * the specified-websites type, absent texts and zero numbers, and that its setters store empty
 * strings and arbitrary enum codes unchanged.
 */
#include "model/SWRule.h"

#include <gtest/gtest.h>

namespace {

TEST(SWRuleTest, NewRuleHasTheDefaults)
{
    const qm::SWRule rule;
    EXPECT_EQ(rule.ruleID(), "");
    EXPECT_EQ(rule.blocker(), qm::BlockerType::custom);
    EXPECT_EQ(rule.action(), qm::BlockerAction::blockContent);
    EXPECT_EQ(rule.domainType(), qm::BlockerDomainType::specifiedWebsites);
    for (const auto* text :
         {&rule.selector(), &rule.filter(), &rule.resources(), &rule.loads(), &rule.domains()})
        EXPECT_FALSE(text->has_value());
    EXPECT_EQ(rule.addDate(), 0);
    EXPECT_EQ(rule.language(), 0);
    EXPECT_EQ(rule.filterSensitive(), 0);
    EXPECT_EQ(rule.version(), 0);
}

TEST(SWRuleTest, SettersKeepEmptyAndUnlistedValues)
{
    qm::SWRule rule;
    rule.setSelector(std::string());
    rule.setFilter("ads\\.example");
    // Raw codes 9, -1 and 0 go straight into the enums; rawValue reads the stored integer back,
    // showing that nothing is clamped or replaced.
    rule.setAction(static_cast<qm::BlockerAction>(9));
    rule.setBlocker(static_cast<qm::BlockerType>(-1));
    rule.setDomainType(static_cast<qm::BlockerDomainType>(0));
    EXPECT_EQ(rule.selector(), std::string());
    EXPECT_EQ(rule.filter(), "ads\\.example");
    EXPECT_EQ(qm::rawValue(rule.action()), 9);
    EXPECT_EQ(qm::rawValue(rule.blocker()), -1);
    EXPECT_EQ(qm::rawValue(rule.domainType()), 0);
}

} // namespace
