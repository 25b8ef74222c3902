/*
 * Exercises the shared rules store, which reads a Rules table from ".Data/rules" under the
 * documents location and answers getLanguageRules(group, language set). Most tests first write
 * their own rows with writeRules, using a schema the store accepts as it is. They then check which
 * rows each group and language set selects, and in what order. Other tests leave the file absent
 * or without the table and check that the bundled rules are unpacked in its place. Whether version
 * 2 rows are read depends on the operating system version, which is set per case through
 * ScopedSystemOverride.
 */
#include "storage/SWRuleDatabase.h"

#include "StorageTestSupport.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "support/TempDir.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::SWRuleDatabase;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// The column order here is the order in which writeRules' VALUES lists are filled.
constexpr const char* kRulesTable =
    "CREATE TABLE Rules(ruleID TEXT, blocker INTEGER, action INTEGER, selector TEXT, "
    "filter TEXT, resources TEXT, loads TEXT, domains TEXT, domainType INTEGER, "
    "addDate INTEGER, language INTEGER, filterSensitive INTEGER, version INTEGER);";

fs::path rulesFile()
{
    return qm::SWFileHandler(".Data", qm::Location::documents).path() / "rules";
}

// A rules store over a file of our own rows, which the store keeps as it is.
class SWRuleDatabaseTest : public testing::Test {
protected:
    // ruleID, blocker, action, filter, language, version
    struct Row {
        std::string ruleID;
        int blocker;
        int action;
        std::string filter; // "NULL" for none
        // By default a row is in language 1 at version 1, so it is read with the set "(1)" on
        // every system version tried.
        int language = 1;
        int version = 1;
    };

    void writeRules(const std::vector<Row>& rows)
    {
        std::string sql = kRulesTable;
        for (const auto& row : rows) {
            // The literal "NULL" goes in unquoted to store SQL NULL. Any other filter is quoted
            // without escaping, so test filters must not contain a quote.
            const auto filter = row.filter == "NULL" ? row.filter : "'" + row.filter + "'";
            // Every row written here has NULL selector, resources, loads and domains, domainType
            // 3, addDate 0 and filterSensitive 0.
            sql += "INSERT INTO Rules VALUES ('" + row.ruleID + "'," + std::to_string(row.blocker) +
                   "," + std::to_string(row.action) + ",NULL," + filter + ",NULL,NULL,NULL,3,0," +
                   std::to_string(row.language) + ",0," + std::to_string(row.version) + ");";
        }
        // The folder must exist before the file is opened, and each test writes the file before it
        // makes the store.
        fs::create_directories(rulesFile().parent_path());
        ASSERT_EQ(qmtest::runSql(rulesFile(), sql), std::nullopt);
    }

    static std::vector<std::string> ids(const std::vector<std::shared_ptr<qm::SWRule>>& rules)
    {
        std::vector<std::string> result;
        for (const auto& rule : rules) {
            result.push_back(rule->ruleID());
        }
        return result;
    }

    qmtest::ScopedHome m_home;
};

TEST_F(SWRuleDatabaseTest, GroupsSelectTheirFamilyInActionAndFilterOrder)
{
    // Rows of blockers 4 and 5, and the action 4 row of "ad", fit no group, so they never appear
    // below.
    writeRules({
        {"ad-b", 1, 1, "b"},
        {"ad-allow", 1, 6, "a"},
        {"ad-null", 1, 1, "NULL"},
        {"ad-a", 1, 1, "a"},
        {"ad-hide", 1, 2, ".*"},
        {"tr", 2, 1, "t"},
        {"tr-allow", 2, 6, "t"},
        {"sm", 3, 1, "s"},
        {"sm-hide", 3, 2, ".*"},
        {"bn", 6, 1, "n"},
        {"bn-allow", 6, 6, "n"},
        {"bn-hide", 6, 2, ".*"},
        {"custom", 4, 1, "c"},
        {"resources", 5, 1, "r"},
        {"ad-cookies", 1, 4, "x"},
    });
    SWRuleDatabase store;
    platform::LogCapture log;

    // Group 4 holds only "sm" because blocker 3 has no action 6 row. Within a group, action 1 rows
    // precede action 6 ones, and a NULL filter comes first.
    const std::vector<std::vector<std::string>> expected = {
        {"ad-null", "ad-a", "ad-b", "ad-allow"},
        {"ad-hide"},
        {"tr", "tr-allow"},
        {"sm"},
        {"sm-hide"},
        {"bn", "bn-allow"},
        {"bn-hide"},
    };
    for (int group = 1; group <= 7; ++group) {
        EXPECT_THAT(ids(store.getLanguageRules(group, "(1)").value()),
                    ElementsAreArray(expected[static_cast<std::size_t>(group - 1)]))
            << group;
    }
    // Numbers outside 1 to 7, negative ones included, give an engaged empty list and no log line.
    for (const int group : {0, 8, -1}) {
        EXPECT_THAT(store.getLanguageRules(group, "(1)"), testing::Optional(IsEmpty())) << group;
    }
    EXPECT_THAT(log.messages(), IsEmpty());
}

TEST_F(SWRuleDatabaseTest, OnlyRulesOfTheLanguagesInTheSet)
{
    writeRules({
        {"en", 1, 1, "a", 1},
        {"ar", 1, 1, "b", 2},
        {"fr", 1, 1, "c", 5},
    });
    SWRuleDatabase store;
    EXPECT_THAT(ids(store.getLanguageRules(1, "(1)").value()), ElementsAre("en"));
    // A set is a parenthesized, comma-separated list of language numbers; "(1,5)" keeps "en" and
    // "fr" but not the language 2 row.
    EXPECT_THAT(ids(store.getLanguageRules(1, "(1,5)").value()), ElementsAre("en", "fr"));
    EXPECT_THAT(ids(store.getLanguageRules(1, "(2,5)").value()), ElementsAre("ar", "fr"));
    // An empty list is accepted and selects nothing.
    EXPECT_THAT(store.getLanguageRules(1, "()"), testing::Optional(IsEmpty()));
}

TEST_F(SWRuleDatabaseTest, LanguageSetsThatAreNotNumberListsAreRefused)
{
    writeRules({{"en", 1, 1, "a", 1}});
    SWRuleDatabase store;
    // Refused are text after the closing parenthesis, missing parentheses, empty elements, spaces,
    // other separators and negative numbers. Each yields no result and exactly one log line.
    for (const std::string set :
         {"(1) OR 1=1", "(1) OR (1)", "1", "", "(", "(1,)", "(,1)", "(1,,2)", "( 1)", "(1;2)",
          "(1))", "(-1)", "(1);DROP TABLE Rules"}) {
        platform::LogCapture log;
        EXPECT_EQ(store.getLanguageRules(1, set), std::nullopt) << set;
        EXPECT_THAT(log.messages(), ElementsAre("Invalid language set: " + set));
    }
    // After the refusals, the table still answers as before.
    EXPECT_THAT(ids(store.getLanguageRules(1, "(1)").value()), ElementsAre("en"));
}

TEST_F(SWRuleDatabaseTest, VersionTwoRulesFromMacOS11Point5)
{
    writeRules({
        {"v1", 1, 1, "a", 1, 1},
        {"v2", 1, 1, "b", 1, 2},
    });
    SWRuleDatabase store;
    struct Case {
        platform::OperatingSystemVersion system;
        std::vector<std::string> rules;
    };
    // Version 2 rows come in at 11.5. 10.14.6 stays below it although its minor number is larger,
    // so the major number is compared first.
    const std::vector<Case> cases = {
        {{11, 4, 0}, {"v1"}},
        {{10, 14, 6}, {"v1"}},
        {{11, 5, 0}, {"v1", "v2"}},
        {{14, 0, 0}, {"v1", "v2"}},
    };
    for (const auto& c : cases) {
        platform::SystemFacts facts;
        facts.operatingSystemVersion = c.system;
        // The override ends with each loop pass, so cases do not leak into one another.
        const platform::ScopedSystemOverride system(facts);
        EXPECT_THAT(ids(store.getLanguageRules(1, "(1)").value()), ElementsAreArray(c.rules))
            << c.system.majorVersion << "." << c.system.minorVersion;
    }
}

TEST_F(SWRuleDatabaseTest, RowBecomesARuleColumnByColumn)
{
    fs::create_directories(rulesFile().parent_path());
    // One row is full, and the other is NULL in every column but blocker, action, language and
    // version. Both fall in group 2, blocker 1 with action 2.
    ASSERT_EQ(qmtest::runSql(rulesFile(),
                             std::string(kRulesTable) +
                                 "INSERT INTO Rules VALUES ('id', 1, 2, '.ad', '.*', 'image', "
                                 "'third-party', '*example.com', 2, 1700000000, 5, 1, 2);"
                                 "INSERT INTO Rules VALUES (NULL, 1, 2, NULL, NULL, NULL, NULL, "
                                 "NULL, NULL, NULL, 1, NULL, 1);"),
              std::nullopt);
    SWRuleDatabase store;
    // The bare row comes first because its filter is NULL.
    const auto rules = store.getLanguageRules(2, "(1,5)").value();
    ASSERT_EQ(rules.size(), 2u);

    const auto& bare = *rules[0];
    // A NULL ruleID reads as an empty string, while NULL texts read as absent values and NULL
    // numbers read as 0.
    EXPECT_EQ(bare.ruleID(), "");
    EXPECT_EQ(bare.selector(), std::nullopt);
    EXPECT_EQ(bare.filter(), std::nullopt);
    EXPECT_EQ(bare.resources(), std::nullopt);
    EXPECT_EQ(bare.loads(), std::nullopt);
    EXPECT_EQ(bare.domains(), std::nullopt);
    EXPECT_EQ(qm::rawValue(bare.domainType()), 0);
    EXPECT_EQ(bare.addDate(), 0);
    EXPECT_EQ(bare.filterSensitive(), 0);

    const auto& full = *rules[1];
    EXPECT_EQ(full.ruleID(), "id");
    EXPECT_EQ(full.blocker(), qm::BlockerType::ads);
    EXPECT_EQ(full.action(), qm::BlockerAction::hideContent);
    EXPECT_EQ(full.selector(), ".ad");
    EXPECT_EQ(full.filter(), ".*");
    EXPECT_EQ(full.resources(), "image");
    EXPECT_EQ(full.loads(), "third-party");
    EXPECT_EQ(full.domains(), "*example.com");
    EXPECT_EQ(full.domainType(), qm::BlockerDomainType::exceptWebsites);
    EXPECT_EQ(full.addDate(), 1700000000);
    EXPECT_EQ(full.language(), 5);
    EXPECT_EQ(full.filterSensitive(), 1);
    EXPECT_EQ(full.version(), 2);
}

// The full language set: every rule language switched on.

TEST_F(SWRuleDatabaseTest, FirstStartUnpacksTheBundledRules)
{
    // Each test's home starts with no rules file.
    ASSERT_FALSE(fs::exists(rulesFile()));
    platform::LogCapture log;
    SWRuleDatabase store;
    EXPECT_TRUE(log.contains("Adding rules database ..."));
    EXPECT_TRUE(fs::is_regular_file(rulesFile()));
    for (int group = 1; group <= 7; ++group) {
        EXPECT_THAT(store.getLanguageRules(group, "(1)"),
                    testing::Optional(testing::Not(IsEmpty())))
            << group;
        // In every group, the bundled rules hold rows in languages other than 1, so the full set
        // returns more.
        EXPECT_GT(store.getLanguageRules(group, qmtest::allLanguages()).value().size(),
                  store.getLanguageRules(group, "(1)").value().size())
            << group;
    }
}

TEST_F(SWRuleDatabaseTest, FileWithoutTheTableIsUnpackedAgain)
{
    fs::create_directories(rulesFile().parent_path());
    ASSERT_EQ(qmtest::runSql(rulesFile(), "CREATE TABLE Other(x INTEGER);"), std::nullopt);
    platform::LogCapture log;
    SWRuleDatabase store;
    const auto messages = log.messages();
    const auto failed =
        std::find(messages.begin(), messages.end(), "Checking rules tables and data failed");
    ASSERT_NE(failed, messages.end());
    EXPECT_NE(std::find(failed, messages.end(), "Adding rules database ..."), messages.end());
    EXPECT_THAT(store.getLanguageRules(1, "(1)"), testing::Optional(testing::Not(IsEmpty())));
}

TEST_F(SWRuleDatabaseTest, SharedInstanceIsOneStore)
{
    // Two calls yield one object.
    EXPECT_EQ(&SWRuleDatabase::sharedInstance(), &SWRuleDatabase::sharedInstance());
    EXPECT_EQ(SWRuleDatabase::sharedInstance().queue().label(),
              "com.kestrelmoor.osx.Quillmere.RulesDatabaseQueue");
}

} // namespace
