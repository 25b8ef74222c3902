/*
 * Tests planPaste, which splits pasted rules into rules to add and stored website rules of the
 * target profile that take the pasted websites. Pasted rules come from rule() with a "copied-"
 * identifier and the "source" profile; stored rules carry kProfile. describe flattens each list
 * into "name:domains" strings, so a whole plan compares at once. The cases show website rules of
 * one action fold into a single rule, whether a stored one or the first pasted one. Added rules
 * move to the target profile under new identifiers.
 */
#include "app/rules-editor/core/PasteMerge.h"

#include "model/Generator.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::CustomRule;
using qm::CustomRulePtr;

constexpr const char* kProfile = "target";

CustomRulePtr rule(const std::string& name, BlockerAction action, const char* domains = nullptr,
                   const char* profileID = "source")
{
    auto made = std::make_shared<CustomRule>();
    made->setRuleID("copied-" + name);
    made->setBlockerProfileID(profileID);
    made->setRuleName(name);
    made->setAction(action);
    // Without domains the field stays unset, and describe prints it as empty.
    if (domains) {
        made->setDomains(domains);
    }
    return made;
}

// "name:domains" per rule.
std::vector<std::string> describe(const std::vector<CustomRulePtr>& rules)
{
    std::vector<std::string> texts;
    for (const auto& each : rules) {
        // value_or("") prints unset names and domains as empty strings, so the expectations can
        // write "a:".
        texts.push_back(each->ruleName().value_or("") + ":" + each->domains().value_or(""));
    }
    return texts;
}

TEST(PasteMergeTest, WebsiteRulesFoldIntoTheProfilesRuleOfTheirAction)
{
    using Texts = std::vector<std::string>;
    const auto block = BlockerAction::blockWebsites;
    const auto allow = BlockerAction::allowWebsites;
    const struct {
        const char* what;
        std::vector<CustomRulePtr> pasted;
        std::map<BlockerAction, CustomRulePtr> stored;
        Texts added;
        Texts merged;
    } cases[] = {
        {"plain rules are added in order",
         {rule("a", BlockerAction::blockContent), rule("b", BlockerAction::hideContent)},
         {},
         {"a:", "b:"},
         {}},
        {"a website rule stored (whether shown or not) takes the websites",
         {rule("pasted", block, "new.example")},
         {{block, rule("stored", block, "old.example", kProfile)}},
         {},
         {"stored:new.example,old.example"}},
        {"two block-websites pastes become one rule",
         {rule("first", block, "a.example"), rule("second", block, "b.example,a.example")},
         {},
         {"first:b.example,a.example"},
         {}},
        {"two pastes into a stored rule merge once",
         {rule("first", block, "a.example"), rule("second", block, "b.example")},
         {{block, rule("stored", block, "c.example", kProfile)}},
         {},
         {"stored:b.example,a.example,c.example"}},
        {"merged rules come in action order",
         {rule("b", block, "b.example"), rule("x", BlockerAction::stripCookies),
          rule("a", allow, "a.example")},
         {{block, rule("stored block", block, "", kProfile)},
          {allow, rule("stored allow", allow, "", kProfile)}},
         {"x:"},
         {"stored allow:a.example", "stored block:b.example"}},
    };
    for (const auto& c : cases) {
        // In the expected merges, later pastes' websites come before earlier ones and a stored
        // rule's come last, with repeats dropped. Example: stored "c.example" plus pastes
        // "a.example" then "b.example" gives "b.example,a.example,c.example".
        const auto plan = qm::planPaste(c.pasted, c.stored, kProfile);
        EXPECT_EQ(describe(plan.added), c.added) << c.what;
        EXPECT_EQ(describe(plan.merged), c.merged) << c.what;
    }
}

TEST(PasteMergeTest, PastedRulesBelongToTheTargetProfileUnderNewIdentifiers)
{
    const auto plan = qm::planPaste(
        {rule("a", BlockerAction::blockContent), rule("w", BlockerAction::secureWebsites, "x.org")},
        {}, kProfile);
    ASSERT_EQ(plan.added.size(), 2u);
    for (const auto& added : plan.added) {
        EXPECT_EQ(added->blockerProfileID(), kProfile);
        // The identifier must not be the pasted "copied-" one, so a paste never reuses the source
        // rule's identifier.
        EXPECT_NE(added->ruleID().value_or(""), "copied-" + added->ruleName().value_or(""));
    }
    // The website rule's new identifier is the one Generator derives from its action and the
    // target profile.
    EXPECT_EQ(plan.added[1]->ruleID(),
              qm::Generator::customRuleID(BlockerAction::secureWebsites, kProfile));
}

} // namespace
