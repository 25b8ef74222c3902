// The built-in rules database that the build made from resources/rules.

#include "SqliteReader.h"
#include "model/ContentRuleSyntax.h"
#include "rules/BuiltInRuleStats.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "tools/rules-db/RulesDatabaseBuilder.h"

#include <fstream>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Google Test builds a new fixture for each test, so each test opens the database at
// QM_RULES_DATABASE through its own reader.
class BuiltInRulesDatabaseTest : public testing::Test {
protected:
    qmtest::SqliteReader m_database{QM_RULES_DATABASE};
};

// Splits at every comma and keeps the empty items between neighbouring commas: "script,,image"
// gives {"script", "", "image"}. A trailing comma adds no empty item, so "a," gives {"a"}, and ""
// gives no items at all.
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> items;
    std::istringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) {
        items.push_back(item);
    }
    return items;
}

TEST_F(BuiltInRulesDatabaseTest, HoldsOnlyTheRulesTableWithItsThirteenColumns)
{
    // sqlite_master lists every table, index, view and trigger, so a single "Rules" entry also
    // means the file holds no indexes or views.
    EXPECT_THAT(m_database.strings("SELECT name FROM sqlite_master"), ElementsAre("Rules"));
    EXPECT_THAT(m_database.strings("SELECT name || ' ' || type FROM pragma_table_info('Rules') "
                                   "ORDER BY cid"),
                ElementsAre("ruleID TEXT", "blocker INTEGER", "action INTEGER", "selector TEXT",
                            "filter TEXT", "resources TEXT", "loads TEXT", "domains TEXT",
                            "domainType INTEGER", "addDate INTEGER", "language INTEGER",
                            "filterSensitive INTEGER", "version INTEGER"));
}

// The generated header's counts are those of the database built with it.
TEST_F(BuiltInRulesDatabaseTest, EveryRuleGroupHasEnglishRulesAsTheStatsHeaderCountsThem)
{
    EXPECT_GE(m_database.integer("SELECT COUNT(*) FROM Rules"), 800);
    // The selections of the built-in rules store, with the English language set.
    const char* groups[] = {
        "blocker=1 AND (action=1 OR action=6)",
        "blocker=1 AND action=2",
        "blocker=2 AND (action=1 OR action=6)",
        "blocker=3 AND (action=1 OR action=6)",
        "blocker=3 AND action=2",
        "blocker=6 AND (action=1 OR action=6)",
        "blocker=6 AND action=2",
    };
    // The index pairs each selection with kBuiltInRuleCounts[index], so this list must stay in the
    // same order as the generated header.
    for (std::size_t index = 0; index < std::size(groups); ++index) {
        const auto* group = groups[index];
        // Each group's query is limited to language 1, the English setting the comment above
        // refers to.
        const auto where = std::string(" FROM Rules WHERE ") + group + " AND language IN (1)";
        EXPECT_GE(m_database.integer("SELECT COUNT(*)" + where), 30) << group;
        EXPECT_EQ(m_database.integer("SELECT COUNT(*)" + where), qm::kBuiltInRuleCounts[index])
            << group;
        EXPECT_GE(m_database.integer("SELECT COUNT(*)" + where + " AND version=1"), 20) << group;
    }
    // Rows with any other blocker or action, or with blocker 2 and action 2, would fall into none
    // of the seven groups and go uncounted, so none may exist.
    EXPECT_EQ(m_database.integer("SELECT COUNT(*) FROM Rules WHERE blocker NOT IN (1,2,3,6) OR "
                                 "action NOT IN (1,2,6) OR (blocker=2 AND action=2)"),
              0);
    EXPECT_GT(m_database.integer("SELECT COUNT(*) FROM Rules WHERE action=6"), 0);
}

TEST_F(BuiltInRulesDatabaseTest, CoversSeveralLanguagesAndBothVersions)
{
    EXPECT_GE(m_database.integer("SELECT COUNT(DISTINCT language) FROM Rules"), 6);
    // Every language value must lie between 1 and 22 inclusive.
    EXPECT_EQ(m_database.integer("SELECT COUNT(*) FROM Rules WHERE language NOT BETWEEN 1 AND 22"),
              0);
    EXPECT_GT(m_database.integer("SELECT COUNT(*) FROM Rules WHERE version=2"), 0);
    EXPECT_EQ(m_database.integer("SELECT COUNT(*) FROM Rules WHERE version NOT IN (1,2)"), 0);
}

TEST_F(BuiltInRulesDatabaseTest, IdentifiersAreUnique)
{
    // COUNT(DISTINCT) skips NULL ids, and the <> '' test drops empty ids. The two counts match
    // only when every row has a distinct, non-empty ruleID.
    EXPECT_EQ(m_database.integer("SELECT COUNT(DISTINCT ruleID) FROM Rules WHERE ruleID <> ''"),
              m_database.integer("SELECT COUNT(*) FROM Rules"));
}

TEST_F(BuiltInRulesDatabaseTest, FiltersAreInTheSubsetTheBrowserCompiles)
{
    // A NULL filter fails the ASSERT, which ends the whole test at that row.
    for (const auto& filter : m_database.column("SELECT filter FROM Rules")) {
        ASSERT_TRUE(filter.has_value());
        EXPECT_EQ(qm::urlFilterError(*filter), std::nullopt) << *filter;
        // The faults that make the browser refuse a whole list, checked on their own.
        int depth = 0;
        for (std::size_t index = 0; index < filter->size(); ++index) {
            const char c = (*filter)[index];
            // The test c > ' ' rules out spaces and control characters, and c < 0x7f rules out DEL
            // and bytes above ASCII.
            EXPECT_TRUE(c > ' ' && c < 0x7f) << *filter;
            EXPECT_TRUE(c != '|' && c != '{') << *filter;
            // "$" may appear only as the very last character.
            EXPECT_TRUE(c != '$' || index + 1 == filter->size()) << *filter;
            // depth counts the open parentheses. It must never drop below zero, and it must come
            // back to zero at the end.
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            EXPECT_GE(depth, 0) << *filter;
        }
        EXPECT_EQ(depth, 0) << *filter;
    }
}

TEST_F(BuiltInRulesDatabaseTest, SelectorsAreInTheSubsetTheBrowserCompiles)
{
    // The comparison is true when a hide rule (action 2) has no selector, or when any other rule
    // has one. A count of zero therefore means a selector is present exactly on action-2 rows.
    EXPECT_EQ(
        m_database.integer("SELECT COUNT(*) FROM Rules WHERE (action=2) = (selector IS NULL)"), 0);
    for (const auto& selector : m_database.column("SELECT selector FROM Rules WHERE action=2")) {
        ASSERT_TRUE(selector.has_value());
        EXPECT_EQ(qm::selectorError(*selector), std::nullopt) << *selector;
        for (const char c : *selector) {
            // Unlike filters, selectors may contain spaces, so this bound starts at ' ' itself.
            EXPECT_TRUE(c >= ' ' && c < 0x7f) << *selector;
        }
    }
}

TEST_F(BuiltInRulesDatabaseTest, ListsHoldKnownValues)
{
    // domainType must be 3 exactly when domains is NULL, and 1 or 2 whenever a list is present.
    EXPECT_EQ(
        m_database.integer("SELECT COUNT(*) FROM Rules WHERE (domains IS NULL AND domainType <> 3) "
                           "OR (domains IS NOT NULL AND domainType NOT IN (1,2))"),
        0);
    for (const auto& domains :
         m_database.column("SELECT domains FROM Rules WHERE domains IS NOT NULL")) {
        for (const auto& entry : split(*domains)) {
            EXPECT_EQ(qm::websiteError(entry), std::nullopt) << *domains;
        }
    }
    const std::set<std::string> resourceTypes = {"document",     "image", "style-sheet",
                                                 "script",       "font",  "raw",
                                                 "svg-document", "media", "popup"};
    for (const auto& resources :
         m_database.column("SELECT resources FROM Rules WHERE resources IS NOT NULL")) {
        for (const auto& type : split(*resources)) {
            EXPECT_TRUE(resourceTypes.contains(type)) << *resources;
        }
    }
    // The allowed set includes the text "NULL" for rows that have no loads value.
    EXPECT_THAT(m_database.strings("SELECT DISTINCT loads FROM Rules ORDER BY loads"),
                testing::IsSubsetOf({"NULL", "first-party", "third-party"}));
}

TEST_F(BuiltInRulesDatabaseTest, RebuildingFromTheSourcesGivesTheSameBytes)
{
    // directory_iterator gives no fixed order, so the byte comparison below only passes if the
    // build's output does not depend on the order of the sources.
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::directory_iterator(QM_RULE_SOURCE_DIR)) {
        if (entry.path().extension() == ".rules") {
            sources.push_back(entry.path());
        }
    }
    qmtest::TempDir dir;
    const auto rebuilt = dir.path() / "rules.sqlite";
    ASSERT_THAT(qm::buildRulesDatabase(sources, rebuilt).errors, IsEmpty());
    EXPECT_EQ(qmtest::readFile(rebuilt), qmtest::readFile(QM_RULES_DATABASE));
}

} // namespace
