/*
 * Checks how qm::customRuleSearchQuery turns free text and a profile identifier into a full-text
 * query, and how qm::identifierPhrase quotes an identifier. The first three tests compare the
 * built strings with expected ones. The last stores four search rows through SWSearchDatabase and
 * runs each built query against them, so the strings are also checked as the engine reads them.
 * Each word of the text becomes its own quoted phrase, characters such as *, -, : and ( become
 * spaces, and each token of the profile identifier becomes a separate blockerProfileID term.
 */
#include "storage/SearchQuery.h"

#include "StorageTestSupport.h"
#include "model/CustomRuleSearch.h"
#include "platform/Log.h"
#include "storage/SWSearchDatabase.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// One input text and the query expected for profile "p1"; no value means the text yields no query
// at all.
struct QueryCase {
    std::string text;
    std::optional<std::string> query;
};

TEST(SearchQueryTest, EveryWordIsOnePhraseAndTheProfileBareTerms)
{
    // Words split on any run of spaces or tabs, and OR, NOT and NEAR come out as plain phrases
    // rather than operators. Text with nothing left after the cleaning, such as "...", "… «»", a
    // lone quote or the empty string, gives no query. The « and » around a word stay inside its
    // phrase, and "... ads" keeps only the phrase "ads".
    const std::vector<QueryCase> cases = {
        {"ads", R"("ads" blockerProfileID:p1)"},
        {"Ads tracker", R"("Ads" "tracker" blockerProfileID:p1)"},
        {"  Ads \t tracker  ", R"("Ads" "tracker" blockerProfileID:p1)"},
        {"x OR y", R"("x" "OR" "y" blockerProfileID:p1)"},
        {"NOT ads", R"("NOT" "ads" blockerProfileID:p1)"},
        {"NEAR", R"("NEAR" blockerProfileID:p1)"},
        {"ads*", R"("ads " blockerProfileID:p1)"},
        {"-ads", R"(" ads" blockerProfileID:p1)"},
        {"\"", std::nullopt},
        {"content:ads", R"("content ads" blockerProfileID:p1)"},
        {"blockerProfileID:other", R"("blockerProfileID other" blockerProfileID:p1)"},
        {"(a", R"(" a" blockerProfileID:p1)"},
        {"كتاب", "\"كتاب\" blockerProfileID:p1"},
        {"«ads»", "\"«ads»\" blockerProfileID:p1"},
        {"...", std::nullopt},
        {"… «»", std::nullopt},
        {"... ads", R"("ads" blockerProfileID:p1)"},
        {"", std::nullopt},
    };
    for (const auto& [text, query] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(qm::customRuleSearchQuery(text, "p1"), query);
    }
}

// Profile "a-b" splits at the hyphen into the terms a and b. Quotes and * in the profile are
// dropped, so "\"x\" OR *" leaves x and OR. A profile made only of hyphens adds no term, and the
// query is the text's phrase alone.
TEST(SearchQueryTest, EachTokenOfTheProfileIsOneTerm)
{
    EXPECT_EQ(qm::customRuleSearchQuery("ads", "a-b"),
              R"("ads" blockerProfileID:a blockerProfileID:b)");
    EXPECT_EQ(qm::customRuleSearchQuery("ads", "defaultProfile"),
              R"("ads" blockerProfileID:defaultProfile)");
    EXPECT_EQ(qm::customRuleSearchQuery("ads", "\"x\" OR *"),
              R"("ads" blockerProfileID:x blockerProfileID:OR)");
    EXPECT_EQ(qm::customRuleSearchQuery("ads", "--"), R"("ads")");
}

// Hyphens, quotes and * each become one space inside a single quoted phrase, so the two replaced
// quotes leave two spaces on each side of OR. The empty identifier still gives a pair of quotes.
TEST(SearchQueryTest, IdentifiersBecomeOnePhrase)
{
    EXPECT_EQ(qm::identifierPhrase("abc-def"), R"("abc def")");
    EXPECT_EQ(qm::identifierPhrase("x\" OR \"y*"), R"("x  OR  y ")");
    EXPECT_EQ(qm::identifierPhrase(""), R"("")");
}

// The queries as the full-text engine reads them: no text is syntax, and a
// profile's terms keep other profiles' rows out except those whose
// identifiers share its tokens.
TEST(SearchQueryTest, QueriesFindTheWordsOfTheirProfileOnly)
{
    const qmtest::ScopedHome home;
    qm::SWSearchDatabase store;
    const auto row = [](std::string content, std::string profileID, std::string ruleID) {
        qm::CustomRuleSearch search;
        search.setContent(std::move(content));
        search.setBlockerProfileID(std::move(profileID));
        search.setRuleID(std::move(ruleID));
        return search;
    };
    qmtest::inTransaction(store, [&] {
        EXPECT_STORED(store.addCustomRulesSearch({
            row("Block Content ads tracker OR NOT NEAR content", "a-b", "r1"),
            row("Block Content ads tracker OR NOT NEAR content", "b-a", "r2"),
            row("Block Content ads tracker OR NOT NEAR content", "other", "r3"),
            row("Hide Content pop-up", "a-b", "r4"),
        }));
    });
    // The capture starts after the rows are stored, so only the searches below must leave the log
    // empty.
    platform::LogCapture log;
    // r1, r2 and r3 share one content. r2's profile "b-a" has the same tokens as "a-b", so it is
    // found with r1, while r3 of profile "other" never is. "x OR tracker" finds nothing because
    // every phrase, x included, must match. "(a" also finds r4, whose content has no word a, so
    // that phrase matches in another column such as the profile identifier.
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"ads", {"r1", "r2"}},
        {"Ads tracker", {"r1", "r2"}},
        {"x OR tracker", {}},
        {"OR tracker", {"r1", "r2"}},
        {"NOT ads", {"r1", "r2"}},
        {"NEAR", {"r1", "r2"}},
        {"ads*", {"r1", "r2"}},
        {"-ads", {"r1", "r2"}},
        {"content:ads", {"r1", "r2"}},
        {"blockerProfileID:other", {}},
        {"(a", {"r1", "r2", "r4"}},
        {"pop-up", {"r4"}},
        {"content", {"r1", "r2", "r4"}},
        {"other", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto query = qm::customRuleSearchQuery(text, "a-b");
        ASSERT_TRUE(query);
        Strings found;
        for (const auto& search : store.searchCustomRulesSearch(*query)) {
            found.push_back(*search.ruleID());
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
    EXPECT_TRUE(log.entries().empty());
}

} // namespace
