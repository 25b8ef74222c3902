/*
 * Checks that free-text search over custom rules returns the identifiers of one profile's matching
 * rules, in a fixed order and each rule once. The fixture's found helper runs
 * qm::searchCustomRules against the fixture's search and data stores and reduces each hit to its
 * identifier, so every case compares plain string lists. The queries include search-syntax words,
 * quotes, prefixes, column-style names and non-Latin text, and each must return only the expected
 * rules of the asked profile.
 */
#include "app/core/RuleSearch.h"

#include "EditorTestSupport.h"
#include "model/CustomRuleSearch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using Strings = std::vector<std::string>;

class RuleSearchTest : public qmtest::EditorTest {
protected:
    // The profile defaults to kProfileID, and the identifiers keep the order the search returned,
    // which the later tests check.
    Strings found(const std::string& text, const std::string& profileID = kProfileID)
    {
        Strings identifiers;
        for (const auto& rule :
             qm::searchCustomRules(m_stores.search(), m_stores.data(), profileID, text)) {
            // ruleID() is dereferenced, so every rule the search returns is expected to carry an
            // identifier.
            identifiers.push_back(*rule->ruleID());
        }
        return identifiers;
    }
};

// Both profiles hold rules with the same words; "a-b" and "b-a" share their
// identifier's tokens.
TEST_F(RuleSearchTest, NoTextListsAnotherProfilesRules)
{
    const std::vector<qmtest::RuleSpec> rules = {
        {"", "Block ads OR tracker NOT NEAR content", BlockerAction::blockContent, "ads.js"},
        {"", "Hide pop-up", BlockerAction::hideContent, "popup"},
    };
    // Both profiles get copies of the same specs, so their texts are identical and only the
    // identifiers tell the results apart.
    auto mine = rules;
    mine[0].ruleID = "mine-old";
    mine[1].ruleID = "mine-new";
    auto theirs = rules;
    theirs[0].ruleID = "theirs-old";
    theirs[1].ruleID = "theirs-new";
    addRules(kProfileID, mine);
    addRules(kOtherProfileID, theirs);

    // In these expectations, operator words alone, a wildcard and a leading minus still find the
    // rule holding that word. A lone quote, punctuation and a profile-column prefix find nothing,
    // and the other profile's identifiers never show.
    const struct {
        std::string text;
        Strings expected;
    } cases[] = {
        {"ads", {"mine-old"}},
        {"Ads tracker", {"mine-old"}},
        {"x OR y", {}},
        {"OR tracker", {"mine-old"}},
        {"NOT ads", {"mine-old"}},
        {"NEAR", {"mine-old"}},
        {"ads*", {"mine-old"}},
        {"-ads", {"mine-old"}},
        {"\"", {}},
        {"content:ads", {"mine-old"}},
        {"blockerProfileID:b-a", {}},
        {"blockerProfileID:a", {}},
        {"(a", {"mine-old", "mine-new"}},
        {"كتاب", {}},
        {"...", {}},
        {"b-a", {}},
        {"theirs", {}},
        {"a-b", {"mine-old", "mine-new"}},
        {"hide pop-up", {"mine-new"}},
    };
    for (const auto& [text, expected] : cases) {
        // Each failure is labelled with the query that caused it.
        SCOPED_TRACE(text);
        EXPECT_EQ(found(text), expected);
    }
    // The same query from the other profile finds only its own copy, so the profile filter holds
    // both ways.
    EXPECT_EQ(found("ads", kOtherProfileID), (Strings{"theirs-old"}));
}

TEST_F(RuleSearchTest, ResultsComeNewestFirst)
{
    addRules(kProfileID,
             {{"third", "Tracker three"}, {"second", "Tracker two"}, {"first", "Tracker one"}});
    // The expectation keeps the order the rules were given in, which the test name calls newest
    // first.
    EXPECT_EQ(found("tracker"), (Strings{"third", "second", "first"}));
}

// A rule with more than one search row is found once, in its place.
TEST_F(RuleSearchTest, RuleOfSeveralSearchRowsIsFoundOnce)
{
    // addRules returns the stored rules in the order given, so rules[0] is "third" and rules[2] is
    // "first".
    const auto rules =
        addRules(kProfileID,
                 {{"third", "Tracker three"}, {"second", "Tracker two"}, {"first", "Tracker one"}});
    // Extra rows, the third rule's twice, after a row of another profile.
    auto extra = qm::CustomRuleSearch::initWithCustomRules({rules[0], rules[2], rules[0]});
    // This row for "second" belongs to another profile, so it must neither add a hit nor move
    // "second".
    auto theirs = qm::CustomRuleSearch::initWithCustomRule(*rules[1]);
    theirs.setBlockerProfileID(kOtherProfileID);
    extra.insert(extra.begin(), theirs);
    auto& search = m_stores.search();
    // The rows are inserted synchronously on the search store's queue, so they exist before the
    // search runs, and a failed insert stops the test.
    ASSERT_TRUE(search.queue().sync([&] { return search.addCustomRulesSearch(extra); }));

    // The duplicate rows collapse into one hit each, and the order stays as it was without them.
    EXPECT_EQ(found("tracker"), (Strings{"third", "second", "first"}));
    EXPECT_EQ(found("three"), (Strings{"third"}));
}

} // namespace
