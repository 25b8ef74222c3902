/*
 * Checks that duplicating a custom rule gives a separate rule with a new identifier and a name
 * built from a format, while every other field carries over. It also checks that rules with
 * website-wide actions are not duplicable. For those actions the copy takes the profile's fixed
 * identifier instead of a fresh one. A helper builds each original with the same known fields, so
 * the copy can be compared field by field.
 */
#include "app/rules-editor/core/RuleDuplicate.h"

#include "model/Generator.h"

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;

// Builds an inactive rule with a fixed add date, identifier, profile and domain; only the name and
// action vary between calls.
qm::CustomRule duplicatedRule(const char* name, BlockerAction action)
{
    qm::CustomRule rule(1'600'000'000);
    rule.setRuleID("original");
    rule.setBlockerProfileID("profile");
    rule.setRuleName(name);
    rule.setAction(action);
    rule.setActive(0);
    rule.setDomains("example.com");
    return rule;
}

TEST(RuleDuplicateTest, TheCopyKeepsTheFieldsUnderANewNameAndIdentifier)
{
    // Each %@ in the format is replaced by the original name. An empty name leaves a leading
    // blank, two markers give the name twice, and a format without a marker becomes the whole
    // name.
    const struct {
        const char* name;
        const char* format;
        const char* expected;
    } cases[] = {
        {"Ads", "%@ Duplicate", "Ads Duplicate"},
        {"", "%@ Duplicate", " Duplicate"},
        {"Ads", "Copy of %@ (%@)", "Copy of Ads (Ads)"},
        {"Ads", "Duplicate", "Duplicate"},
    };
    for (const auto& c : cases) {
        const auto original = duplicatedRule(c.name, BlockerAction::hideContent);
        const auto duplicate = qm::duplicateOf(original, c.format, "profile");
        ASSERT_NE(duplicate, nullptr);
        EXPECT_EQ(duplicate->ruleName(), c.expected) << c.format;
        EXPECT_NE(duplicate->ruleID(), original.ruleID()) << c.format;
        EXPECT_EQ(duplicate->action(), BlockerAction::hideContent);
        EXPECT_EQ(duplicate->active(), 0);
        EXPECT_EQ(duplicate->domains(), original.domains());
        EXPECT_EQ(duplicate->addDate(), original.addDate()) << "it stays next to the rule";
        EXPECT_EQ(original.ruleName(), c.name) << "the rule is left as it was";
    }
}

TEST(RuleDuplicateTest, WebsiteRulesAreNotDuplicated)
{
    for (const auto action :
         {BlockerAction::blockContent, BlockerAction::hideContent, BlockerAction::stripCookies,
          BlockerAction::allowContent, BlockerAction::secureContent}) {
        EXPECT_TRUE(qm::duplicable(duplicatedRule("a", action))) << static_cast<int>(action);
    }
    for (const auto action : {BlockerAction::allowWebsites, BlockerAction::blockWebsites,
                              BlockerAction::secureWebsites}) {
        EXPECT_FALSE(qm::duplicable(duplicatedRule("a", action))) << static_cast<int>(action);
        // duplicateOf still returns a rule for these actions, but its identifier is the
        // generator's one for the action and profile, so it is the same for every copy in that
        // profile.
        EXPECT_EQ(qm::duplicateOf(duplicatedRule("a", action), "%@", "profile")->ruleID(),
                  qm::Generator::customRuleID(action, "profile"))
            << "the profile's fixed identifier";
    }
}

} // namespace
