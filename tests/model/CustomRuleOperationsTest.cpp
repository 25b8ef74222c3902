/*
 * Tests the static CustomRule operations: creating a new rule, duplicating rules into another
 * profile, merging website lists, pasting rules into a profile, deciding on a reload, and drawing
 * per-profile counters. The three website actions get one identifier per profile from
 * Generator::customRuleID, so creating, copying or pasting them lands on the same rule. The
 * content actions tested here get a fresh ten-character lowercase hex identifier each time.
 */
#include "RecordingBookkeeping.h"
#include "model/CustomRule.h"
#include "model/Generator.h"

#include <regex>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::CustomRule;
using qm::CustomRulePtr;
using qm::CustomRuleType;
using qm::OptString;

// Only action, domains and active are set; tests that need a name, profile or identifier set it
// afterwards.
CustomRulePtr ruleWith(BlockerAction action, OptString domains, std::int64_t active = 1)
{
    auto rule = std::make_shared<CustomRule>();
    rule->setAction(action);
    rule->setDomains(std::move(domains));
    rule->setActive(active);
    return rule;
}

// regex_match must cover the whole string, so an absent ID, uppercase hex or an eleventh character
// fails. Freshness across calls is checked separately with EXPECT_NE.
bool isFreshIdentifier(const OptString& ruleID)
{
    return ruleID && std::regex_match(*ruleID, std::regex("[0-9a-f]{10}"));
}

TEST(CustomRuleOperationsTest, CreateNewNamesAndIdentifies)
{
    // Website actions: the same profile gives the same ID, equal to Generator::customRuleID, and
    // another profile gives another.
    for (const auto action : {BlockerAction::allowWebsites, BlockerAction::blockWebsites,
                              BlockerAction::secureWebsites}) {
        const auto first = CustomRule::createNew(action, "defaultProfile");
        const auto second = CustomRule::createNew(action, "defaultProfile");
        EXPECT_EQ(first.ruleID(), second.ruleID()) << qm::rawValue(action);
        EXPECT_EQ(first.ruleID(), qm::Generator::customRuleID(action, "defaultProfile"));
        EXPECT_NE(first.ruleID(), CustomRule::createNew(action, "a1b2c3d4e5").ruleID());
    }
    // Content actions and the out-of-range raw value 0 get random IDs, so two rules made one after
    // the other differ.
    for (const auto action :
         {BlockerAction::blockContent, BlockerAction::hideContent, static_cast<BlockerAction>(0)}) {
        const auto first = CustomRule::createNew(action, "defaultProfile");
        const auto second = CustomRule::createNew(action, "defaultProfile");
        EXPECT_TRUE(isFreshIdentifier(first.ruleID())) << qm::rawValue(action);
        EXPECT_NE(first.ruleID(), second.ruleID()) << qm::rawValue(action);
    }

    // The action only picks the identifier: a rule made for blockWebsites still holds raw action
    // 0.
    const auto rule = CustomRule::createNew(BlockerAction::blockWebsites, "defaultProfile");
    EXPECT_EQ(rule.ruleName(), "New Custom Rule");
    EXPECT_EQ(rule.blockerProfileID(), "defaultProfile");
    EXPECT_EQ(qm::rawValue(rule.action()), 0);
    EXPECT_EQ(rule.active(), 1);
    EXPECT_EQ(rule.ruleType(), CustomRuleType::created);
}

TEST(CustomRuleOperationsTest, DuplicatesForAnotherProfile)
{
    // Every field is set away from its default, including inactive and imported, so the loop can
    // tell which ones a copy keeps.
    auto contentRule = ruleWith(BlockerAction::blockContent, OptString());
    contentRule->setRuleID("1111111111");
    contentRule->setRuleName("Trackers");
    contentRule->setBlockerProfileID("defaultProfile");
    contentRule->setRuleType(CustomRuleType::imported);
    contentRule->setAddDate(100.5);
    contentRule->setModDate(200.5);
    contentRule->setActive(0);
    auto websiteRule = ruleWith(BlockerAction::blockWebsites, "example.com");
    websiteRule->setRuleName("Blocked");
    websiteRule->setBlockerProfileID("defaultProfile");

    const auto duplicates = CustomRule::duplicateCustomRules({contentRule, websiteRule}, "target");
    ASSERT_EQ(duplicates.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        const auto& original = index == 0 ? *contentRule : *websiteRule;
        const auto& duplicate = *duplicates[index];
        // A copy moves to the target profile as a created rule, and its name, dates, active flag,
        // domains and action carry over.
        EXPECT_EQ(duplicate.blockerProfileID(), "target");
        EXPECT_EQ(duplicate.ruleType(), CustomRuleType::created);
        EXPECT_EQ(duplicate.ruleName(), original.ruleName());
        EXPECT_EQ(duplicate.addDate(), original.addDate());
        EXPECT_EQ(duplicate.modDate(), original.modDate());
        EXPECT_EQ(duplicate.active(), original.active());
        EXPECT_EQ(duplicate.domains(), original.domains());
        EXPECT_EQ(duplicate.action(), original.action());
    }
    // IDs follow createNew's rule for each action. The originals keep their profile, and empty
    // input gives empty output.
    EXPECT_TRUE(isFreshIdentifier(duplicates[0]->ruleID()));
    EXPECT_NE(duplicates[0]->ruleID(), contentRule->ruleID());
    EXPECT_EQ(duplicates[1]->ruleID(),
              qm::Generator::customRuleID(BlockerAction::blockWebsites, "target"));
    EXPECT_EQ(contentRule->blockerProfileID(), "defaultProfile"); // the originals stay
    EXPECT_TRUE(CustomRule::duplicateCustomRules({}, "target").empty());
}

TEST(CustomRuleOperationsTest, MergesWebsitesNewOnesFirst)
{
    // Incoming names missing from own go first, in incoming order, followed by own unchanged:
    // "p,q" + "q,r" adds only r, giving "r,p,q". Names compare as exact text, so "*p" and "P" are
    // both new beside "p". Repeats within incoming stay, and two absent lists merge to "" rather
    // than absent.
    const struct {
        OptString own;
        OptString incoming;
        const char* expected;
    } cases[] = {
        {"p,q", "q,r", "r,p,q"},
        {"p", OptString(), "p"},
        {OptString(), "p", "p"},
        {OptString(), OptString(), ""},
        {"", "", ""},
        {"p", "*p", "*p,p"},
        {"p", "P", "P,p"},
        {"p", "r,r", "r,r,p"},
        {"p,,q", ",r", "r,p,,q"},
        {"p", "p", "p"},
    };
    for (const auto& c : cases) {
        auto own = ruleWith(BlockerAction::blockWebsites, c.own);
        const auto incoming = ruleWith(BlockerAction::blockWebsites, c.incoming);
        own->mergeCustomRuleDomains(*incoming);
        EXPECT_EQ(own->domains(), c.expected)
            << c.own.value_or("(absent)") << " + " << c.incoming.value_or("(absent)");
        // Merging leaves the incoming rule's domains as given, absent included.
        EXPECT_EQ(incoming->domains(), c.incoming);
    }
}

TEST(CustomRuleOperationsTest, PastedWebsiteRulesMergeIntoTheProfilesRule)
{
    // existing holds the target's block-websites ID and is passed keyed by its action, so the
    // pasted website rule merges into it instead of being placed.
    auto existing = ruleWith(BlockerAction::blockWebsites, "p");
    existing->setRuleID(qm::Generator::customRuleID(BlockerAction::blockWebsites, "target"));
    auto pastedWebsites = ruleWith(BlockerAction::blockWebsites, "q,p");
    auto pastedContent = ruleWith(BlockerAction::blockContent, OptString());
    pastedContent->setRuleID("1111111111");

    // The result is what now sits in the profile: existing, holding "q,p", then the content rule,
    // moved to the target and given a new ID.
    const auto placed = CustomRule::pasteCustomRules(
        {pastedWebsites, pastedContent}, {{BlockerAction::blockWebsites, existing}}, "target");

    EXPECT_EQ(placed, (std::vector<CustomRulePtr>{existing, pastedContent}));
    EXPECT_EQ(existing->domains(), "q,p");
    EXPECT_EQ(pastedContent->blockerProfileID(), "target");
    EXPECT_TRUE(isFreshIdentifier(pastedContent->ruleID()));
    EXPECT_NE(pastedContent->ruleID(), "1111111111");
    // The absorbed rule still receives the profile's website ID.
    EXPECT_EQ(pastedWebsites->ruleID(), existing->ruleID());
}

TEST(CustomRuleOperationsTest, PastedWebsiteRulesWithoutOneInTheProfile)
{
    auto first = ruleWith(BlockerAction::secureWebsites, "a");
    auto second = ruleWith(BlockerAction::secureWebsites, "b,a");
    auto allow = ruleWith(BlockerAction::allowWebsites, "c");

    const auto placed = CustomRule::pasteCustomRules({first, second, allow}, {}, "target");

    // The first becomes the profile's rule of its action; the second merges into it.
    EXPECT_EQ(placed, (std::vector<CustomRulePtr>{first, allow}));
    EXPECT_EQ(first->ruleID(),
              qm::Generator::customRuleID(BlockerAction::secureWebsites, "target"));
    EXPECT_EQ(first->blockerProfileID(), "target");
    // Merging "b,a" into "a" yields "b,a" because only b is new.
    EXPECT_EQ(first->domains(), "b,a");
    // allow is the only rule of its action, so it takes the allow-websites ID for the target.
    EXPECT_EQ(allow->ruleID(), qm::Generator::customRuleID(BlockerAction::allowWebsites, "target"));
}

TEST(CustomRuleOperationsTest, ReloadIsRequiredForAnyActiveRule)
{
    // active values 1 and -1 both ask for a reload, so any non-zero value counts; empty or
    // all-inactive lists need none.
    const auto inactive = ruleWith(BlockerAction::blockContent, OptString(), 0);
    const auto active = ruleWith(BlockerAction::blockContent, OptString(), 1);
    const auto otherValue = ruleWith(BlockerAction::blockContent, OptString(), -1);
    EXPECT_FALSE(CustomRule::checkReloadRequired({}));
    EXPECT_FALSE(CustomRule::checkReloadRequired({inactive, inactive}));
    EXPECT_TRUE(CustomRule::checkReloadRequired({inactive, active}));
    EXPECT_TRUE(CustomRule::checkReloadRequired({otherValue}));
}

TEST(CustomRuleCounterTest, CountsUpPerProfileInTheBookkeeping)
{
    qmtest::RecordingBookkeeping bookkeeping;
    bookkeeping.counters["defaultProfile"] = 1;
    // Each call returns the profile's counter and stores it plus one, starting at 0 where there is
    // no entry; a seeded 1 returns 1 and becomes 2.
    EXPECT_EQ(CustomRule::getCustomRuleCounter("a1b2c3d4e5", bookkeeping), 0);
    EXPECT_EQ(CustomRule::getCustomRuleCounter("a1b2c3d4e5", bookkeeping), 1);
    EXPECT_EQ(CustomRule::getCustomRuleCounter("defaultProfile", bookkeeping), 1);
    EXPECT_EQ(bookkeeping.counters,
              (std::map<std::string, std::int64_t>{{"defaultProfile", 2}, {"a1b2c3d4e5", 2}}));
}

} // namespace
