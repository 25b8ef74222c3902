/*
 * Tests the shared custom rule record: its defaults, its description text and its conversion into
 * a CustomRule. A clock override fixes the time, so the creation date taken when a record is built
 * can be compared exactly, while the modification date starts at 0. The conversion test gives
 * every field a value other than its default, so a field that CustomRule::initWithSharedCustomRule
 * fails to copy shows up as a failed check.
 */
#include "model/SWSharedCustomRule.h"

#include "model/CustomRule.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::BlockerDomainType;
using qm::BlockerType;
using qm::CustomRuleType;
using qm::FilterInfo;
using qm::SWSharedCustomRule;

TEST(SWSharedCustomRuleTest, NewRecordHasTheDefaults)
{
    // The override has to be alive while the record is built, because the expected addDate is the
    // overridden clock value; it ends with this scope.
    const platform::ScopedClockOverride clock([] { return 1700000000.5; });
    const SWSharedCustomRule rule;
    EXPECT_EQ(rule.ruleID(), "");
    EXPECT_EQ(rule.blockerProfileID(), "");
    EXPECT_EQ(rule.ruleName(), "");
    EXPECT_EQ(rule.blocker(), BlockerType::custom);
    EXPECT_EQ(rule.action(), BlockerAction::blockContent);
    EXPECT_EQ(rule.domainType(), BlockerDomainType::specifiedWebsites);
    EXPECT_EQ(rule.ruleType(), CustomRuleType::created);
    EXPECT_EQ(rule.active(), 1);
    EXPECT_EQ(rule.filterInfo(), FilterInfo::contains);
    EXPECT_EQ(rule.filterSensitive(), 0);
    EXPECT_EQ(rule.regularExpression(), 0);
    EXPECT_EQ(rule.modDate(), 0);
    EXPECT_EQ(rule.addDate(), 1700000000.5);
    for (const auto* text : {&rule.selector(), &rule.filter(), &rule.resources(), &rule.loads(),
                             &rule.filterDomain(), &rule.domains()}) {
        EXPECT_FALSE(text->has_value());
    }
}

TEST(SWSharedCustomRuleTest, DescriptionShowsAbsentTextsAsNil)
{
    const platform::ScopedClockOverride clock([] { return 2.5; });
    SWSharedCustomRule rule;
    rule.setRuleName("Block");
    rule.setRuleID("abc");
    rule.setFilter("x");
    // Absent texts print as nil, while an empty one prints as nothing, as blockerProfileID shows.
    // Enums print as integers and dates with six decimals, and the expected text lists ruleName
    // and modDate twice.
    EXPECT_EQ(rule.description(),
              "ruleName: Block, ruleID: abc, blocker: 4, action: 1, selector: nil, filter: x, "
              "resources: nil, loads: nil, domainType: 1, blockerProfileID: , ruleName: Block, "
              "filterSensitive: 0, modDate: 0.000000, regularExpression: 0, ruleType: 1, "
              "active: 1, filterDomain: nil, domains: nil, filterInfo: 1, addDate: 2.500000, "
              "modDate: 0.000000");
}

TEST(SWSharedCustomRuleTest, CustomRuleTakesEveryField)
{
    SWSharedCustomRule shared;
    shared.setRuleID("f00d");
    shared.setBlocker(BlockerType::ads);
    shared.setAction(BlockerAction::blockWebsites);
    // An empty selector, not an absent one, checks that emptiness survives the conversion.
    shared.setSelector("");
    shared.setFilter("x");
    shared.setResources("image");
    shared.setLoads("third-party");
    shared.setDomainType(BlockerDomainType::exceptWebsites);
    shared.setAddDate(10.5);
    shared.setBlockerProfileID("defaultProfile");
    shared.setRuleName("Blocked websites");
    shared.setFilterSensitive(1);
    shared.setModDate(11.5);
    shared.setRegularExpression(1);
    shared.setRuleType(CustomRuleType::imported);
    // active, ruleType and filterInfo differ from their defaults of 1, created and contains, so
    // copying a default instead would fail.
    shared.setActive(0);
    shared.setFilterDomain("https://a.example/");
    shared.setDomains("a.example");
    shared.setFilterInfo(FilterInfo::endsWith);

    const auto rule = qm::CustomRule::initWithSharedCustomRule(shared);
    EXPECT_EQ(rule.ruleID(), "f00d");
    EXPECT_EQ(rule.blocker(), BlockerType::ads);
    EXPECT_EQ(rule.action(), BlockerAction::blockWebsites);
    EXPECT_EQ(rule.selector(), "");
    EXPECT_EQ(rule.filter(), "x");
    EXPECT_EQ(rule.resources(), "image");
    EXPECT_EQ(rule.loads(), "third-party");
    EXPECT_EQ(rule.domainType(), BlockerDomainType::exceptWebsites);
    EXPECT_EQ(rule.addDate(), 10.5);
    EXPECT_EQ(rule.blockerProfileID(), "defaultProfile");
    EXPECT_EQ(rule.ruleName(), "Blocked websites");
    EXPECT_EQ(rule.filterSensitive(), 1);
    EXPECT_EQ(rule.modDate(), 11.5);
    EXPECT_EQ(rule.regularExpression(), 1);
    EXPECT_EQ(rule.ruleType(), CustomRuleType::imported);
    EXPECT_EQ(rule.active(), 0);
    EXPECT_EQ(rule.filterDomain(), "https://a.example/");
    EXPECT_EQ(rule.domains(), "a.example");
    EXPECT_EQ(rule.filterInfo(), FilterInfo::endsWith);

    // Absent texts stay absent.
    const auto plain = qm::CustomRule::initWithSharedCustomRule(SWSharedCustomRule());
    EXPECT_FALSE(plain.selector().has_value());
    EXPECT_FALSE(plain.domains().has_value());
}

} // namespace
