/*
 * Tests takeOverSharedRules, which turns rows of shared custom rules into custom rules of profile
 * "p1" in the data store and reports them as added or updated. Website rows of one action are
 * merged into one rule whose ID comes from the action and the profile. Content rows keep their own
 * IDs, and rows it cannot use are dropped. The fixture first stores profile "p1" through the
 * wrapper. takeOver then runs the function against the same data database and unwraps its result.
 */
#include "app/core/SharedRuleTakeover.h"

#include "AppCoreTestSupport.h"
#include "model/Generator.h"
#include "storage/SWDataWrapper.h"
#include "support/Stored.h"

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::Generator;
using qm::SWSharedCustomRule;

// The rule ID defaults to "shared", so rows built without one share an ID. The name "Toolbar rule"
// lets a test see whether the row's name is carried over.
SWSharedCustomRule row(BlockerAction action, const std::string& blockerProfileID,
                       const std::string& ruleID = "shared")
{
    SWSharedCustomRule made;
    made.setRuleID(ruleID);
    made.setAction(action);
    made.setBlockerProfileID(blockerProfileID);
    made.setRuleName("Toolbar rule");
    return made;
}

// Always targets the stored profile "p1"; tests that need another profile overwrite it afterwards.
SWSharedCustomRule websiteRow(BlockerAction action, const std::string& domains)
{
    auto made = row(action, "p1");
    made.setDomains(domains);
    return made;
}

class SharedRuleTakeoverTest : public qmtest::HomeTest {
protected:
    // The profile must be stored before any takeover, because rows naming a profile that is not
    // stored ("gone" below) are left out.
    SharedRuleTakeoverTest()
    {
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID("p1");
        EXPECT_STORED(m_wrapper.addBlockerProfilesDetails({profile}));
    }

    qm::SharedRuleTakeover takeOver(const std::vector<SWSharedCustomRule>& rows)
    {
        return qm::takeOverSharedRules(rows, m_services.dataDatabase()).value();
    }

    // Members are initialized in declaration order, so the services exist before the switch and
    // the wrapper that take their databases.
    qmtest::FreshServices m_services;
    qm::AppStateProvider m_syncSwitch{m_services.appState()};
    qm::SWDataWrapper m_wrapper{m_syncSwitch, m_services.dataDatabase(), m_services.cloudDatabase(),
                                m_services.searchDatabase()};
};

TEST_F(SharedRuleTakeoverTest, AWebsiteRowBecomesTheProfilesWebsiteRule)
{
    const auto taken = takeOver({websiteRow(BlockerAction::blockWebsites, "ads.example")});

    ASSERT_EQ(taken.added.size(), 1u);
    EXPECT_TRUE(taken.updated.empty());
    const auto& rule = *taken.added[0];
    EXPECT_EQ(rule.ruleID(), Generator::customRuleID(BlockerAction::blockWebsites, "p1"));
    // The rule gets the name "New Custom Rule", not the row's "Toolbar rule".
    EXPECT_EQ(rule.ruleName(), "New Custom Rule");
    EXPECT_EQ(rule.blockerProfileID(), "p1");
    EXPECT_EQ(rule.domains(), "ads.example");
}

TEST_F(SharedRuleTakeoverTest, WebsiteRowsOfOneActionShareOneRule)
{
    const auto taken = takeOver({websiteRow(BlockerAction::secureWebsites, "b.example"),
                                 websiteRow(BlockerAction::secureWebsites, "a.example"),
                                 websiteRow(BlockerAction::blockWebsites, "c.example")});

    ASSERT_EQ(taken.added.size(), 2u);
    EXPECT_EQ(taken.added[0]->ruleID(),
              Generator::customRuleID(BlockerAction::secureWebsites, "p1"));
    // Domains are listed in the reverse of arrival order: b then a gives "a.example,b.example".
    // The blockWebsites row gets a rule of its own.
    EXPECT_EQ(taken.added[0]->domains(), "a.example,b.example");
    EXPECT_EQ(taken.added[1]->domains(), "c.example");
}

TEST_F(SharedRuleTakeoverTest, AStoredWebsiteRuleIsExtended)
{
    auto stored = std::make_shared<qm::CustomRule>(
        qm::CustomRule::createNew(BlockerAction::allowWebsites, "p1"));
    stored->setDomains("kept.example");
    EXPECT_STORED(m_wrapper.addCustomRulesDetails({stored}));

    const auto taken = takeOver({websiteRow(BlockerAction::allowWebsites, "new.example"),
                                 websiteRow(BlockerAction::allowWebsites, "other.example")});

    EXPECT_TRUE(taken.added.empty());
    ASSERT_EQ(taken.updated.size(), 1u);
    EXPECT_EQ(taken.updated[0]->ruleID(), stored->ruleID());
    // The new domains come in reverse arrival order, "other" before "new", and the stored
    // "kept.example" is appended last. The stored rule is updated in place, keeping its ID.
    EXPECT_EQ(taken.updated[0]->domains(), "other.example,new.example,kept.example");
}

TEST_F(SharedRuleTakeoverTest, ContentRowsKeepTheirOwnIdentifiers)
{
    auto block = row(BlockerAction::blockContent, "p1", "r1");
    block.setFilter("tracker\\.js");
    auto hide = row(BlockerAction::hideContent, "p1", "r2");
    hide.setSelector(".banner");
    auto olderHide = row(BlockerAction::hideContent, "p1", "r2");
    olderHide.setSelector(".older");

    const auto taken = takeOver({block, hide, olderHide});

    ASSERT_EQ(taken.added.size(), 2u);
    EXPECT_EQ(taken.added[0]->ruleID(), "r1");
    EXPECT_EQ(taken.added[0]->filter(), "tracker\\.js");
    EXPECT_EQ(taken.added[1]->ruleID(), "r2");
    // The two "r2" rows produce one rule, and it holds the selector of the later row in the list,
    // ".older".
    EXPECT_EQ(taken.added[1]->selector(), ".older");
}

TEST_F(SharedRuleTakeoverTest, LeavesOutRowsItCannotUse)
{
    auto otherProfile = websiteRow(BlockerAction::blockWebsites, "a.example");
    otherProfile.setBlockerProfileID("gone");
    auto noProfile = websiteRow(BlockerAction::blockWebsites, "a.example");
    noProfile.setBlockerProfileID("");
    auto stripCookies = row(BlockerAction::stripCookies, "p1");
    stripCookies.setFilter("x");

    // Dropped in turn: a content row with no filter, a hide row with no selector, a website row
    // with empty domains, an unstored profile, an empty profile ID, and the stripCookies action.
    const auto taken = takeOver(
        {row(BlockerAction::blockContent, "p1"), row(BlockerAction::hideContent, "p1"),
         websiteRow(BlockerAction::blockWebsites, ""), otherProfile, noProfile, stripCookies});

    EXPECT_TRUE(taken.empty());
}

} // namespace
