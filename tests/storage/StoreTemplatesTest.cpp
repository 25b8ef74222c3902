/*
 * Tests that the bundled SQLite template databases ship with the expected tables, column order,
 * declared types, indexes and seed rows. Template opens one file read-only and returns the first
 * column of a query's rows, and each test compares those lists with literal expectations. The sync
 * and search tests also write data, so they copy the template into a temporary directory, write to
 * the copy with runSql and then reopen it with Template to read the result.
 */
#include "StorageTestSupport.h"
#include "platform/Bundle.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Only builds the path; whether the file exists is checked separately in
// EveryTemplateIsInTheBundle.
fs::path bundled(const std::string& name)
{
    return platform::Bundle::resourceDirectory() / name;
}

// A read-only connection to a database file.
class Template {
public:
    // The connection is read-only, so tests that insert rows write to a copy with runSql and then
    // open that copy here.
    explicit Template(const fs::path& file)
    {
        sqlite3_open_v2(file.c_str(), &m_connection, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Template() { sqlite3_close(m_connection); }
    // Copying is deleted so that two objects never close the same connection handle.
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;

    // The first column of every row, as text.
    Names column(const std::string& sql) const
    {
        Names values;
        sqlite3_stmt* statement = nullptr;
        // If preparing fails, or the query returns no rows, the result is an empty list, so a
        // mismatch shows up as a failed comparison rather than a crash.
        if (sqlite3_prepare_v2(m_connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                // Every value arrives as text, which is why counts are compared as strings such as
                // "0".
                values.push_back(qm::SWDatabase::columnText(statement, 0));
            }
        }
        // Finalizing a null statement is a harmless no-op in SQLite, so this also runs when
        // prepare failed.
        sqlite3_finalize(statement);
        return values;
    }

    Names columns(const std::string& table) const
    {
        return column("SELECT name FROM pragma_table_info('" + table + "')");
    }
    Names types(const std::string& table) const
    {
        // Returns the declared types as written in the schema, in the same order as columns().
        return column("SELECT type FROM pragma_table_info('" + table + "')");
    }

private:
    sqlite3* m_connection = nullptr;
};

// Shared by SharedCustomRules and CustomRules; entry i of kCustomRuleTypes is the type of column
// i, e.g. addDate at index 8 and modDate at index 12 are REAL.
const Names kCustomRuleColumns = {
    "ruleID",       "blocker",           "action",   "selector",
    "filter",       "resources",         "loads",    "domainType",
    "addDate",      "blockerProfileID",  "ruleName", "filterSensitive",
    "modDate",      "regularExpression", "ruleType", "active",
    "filterDomain", "filterInfo",        "domains"};
const Names kCustomRuleTypes = {"TEXT",    "INTEGER", "INTEGER", "TEXT",    "TEXT",
                                "TEXT",    "TEXT",    "INTEGER", "REAL",    "TEXT",
                                "TEXT",    "INTEGER", "REAL",    "INTEGER", "INTEGER",
                                "INTEGER", "TEXT",    "INTEGER", "TEXT"};

TEST(StoreTemplatesTest, EveryTemplateIsInTheBundle)
{
    // SCOPED_TRACE adds the template name to any failure raised inside this iteration.
    for (const char* name : {"profiles", "shared_data", "data", "search", "sync"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(bundled(name)));
    }
}

TEST(StoreTemplatesTest, ProfilesHasDomainTypeBeforeDomains)
{
    const Template profiles(bundled("profiles"));
    // domainType sits at position 7, directly before domains at position 8.
    EXPECT_EQ(profiles.columns("ProfileRules"),
              (Names{"ruleID", "blocker", "action", "selector", "filter", "resources", "loads",
                     "domainType", "domains", "filterSensitive"}));
    // The template ships with no rules.
    EXPECT_EQ(profiles.column("SELECT COUNT(*) FROM ProfileRules"), Names{"0"});
}

TEST(StoreTemplatesTest, SharedDataHoldsTheOneStatusRow)
{
    const Template shared(bundled("shared_data"));
    EXPECT_EQ(shared.columns("SharedData"),
              (Names{"activeProfileID", "timestamps", "profiles", "profileIDs", "profileUpdates",
                     "status", "addDate", "appVersion", "extVersion", "domainStatus", "reload"}));
    // Joining the fields with '|' checks the whole row in one string, and a one-element result
    // shows there is exactly one row; addDate, appVersion and extVersion are left out.
    EXPECT_EQ(shared.column("SELECT activeProfileID || '|' || timestamps || '|' || profiles || '|' "
                            "|| profileIDs || '|' || profileUpdates || '|' || status || '|' || "
                            "domainStatus || '|' || reload FROM SharedData"),
              Names{"defaultProfile|0,0|Default Profile|defaultProfile|0|1|-1,-1,-1|0"});
    EXPECT_EQ(shared.columns("SharedCustomRules"), kCustomRuleColumns);
    EXPECT_EQ(shared.types("SharedCustomRules"), kCustomRuleTypes);
}

TEST(StoreTemplatesTest, DataHasProfilesCustomRulesAndTheProfileIndex)
{
    const Template data(bundled("data"));
    EXPECT_EQ(data.columns("BlockerProfiles"),
              (Names{"blockerProfileID", "name", "atAds", "atTracking", "atAdHide", "wrSVGs",
                     "wrImages", "wrMedia", "wrScripts", "wrStylesheets", "smMedia", "smMediaHide",
                     "active", "type", "addDate", "modDate", "smBanner", "smBannerHide"}));
    EXPECT_EQ(data.columns("CustomRules"), kCustomRuleColumns);
    EXPECT_EQ(data.types("CustomRules"), kCustomRuleTypes);
    EXPECT_EQ(data.column("SELECT name FROM pragma_index_info('blockerProfilesID_index')"),
              Names{"blockerProfileID"});
    EXPECT_EQ(data.column("SELECT name FROM pragma_index_info('ruleID_index')"), Names{"ruleID"});
    // This is a composite index with blockerProfileID first, then addDate.
    EXPECT_EQ(data.column("SELECT name FROM pragma_index_info('blockerProfileAddDate_index')"),
              (Names{"blockerProfileID", "addDate"}));
    EXPECT_EQ(data.column("SELECT COUNT(*) FROM BlockerProfiles"), Names{"0"});
}

TEST(StoreTemplatesTest, SyncHasTheJournalTablesAndKeyedRecordFields)
{
    qmtest::TempDir home;
    const Template sync(bundled("sync"));
    EXPECT_EQ(
        sync.columns("BlockerProfileRecords"),
        (Names{"recordID",      "operation",  "addDate",     "modDate",      "name",    "atAds",
               "atTracking",    "atAdHide",   "wrSVGs",      "wrImages",     "wrMedia", "wrScripts",
               "wrStylesheets", "smMedia",    "smMediaHide", "active",       "type",    "rAddDate",
               "rModDate",      "processing", "smBanner",    "smBannerHide", "failures"}));
    EXPECT_EQ(sync.columns("CustomRuleRecords"),
              (Names{"recordID",          "operation", "addDate",         "modDate",
                     "blocker",           "action",    "selector",        "filter",
                     "resources",         "loads",     "domainType",      "rAddDate",
                     "blockerProfileID",  "ruleName",  "filterSensitive", "rModDate",
                     "regularExpression", "ruleType",  "active",          "filterDomain",
                     "filterInfo",        "domains",   "processing",      "failures"}));
    EXPECT_EQ(sync.columns("RecordFields"), (Names{"recordID", "data"}));
    // Both record tables are indexed on recordID alone.
    for (const char* index : {"blockerProfileRecordID_index", "customRuleRecordID_index"}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(sync.column(std::string("SELECT name FROM pragma_index_info('") + index + "')"),
                  Names{"recordID"});
    }

    const auto copy = home.path() / "sync";
    fs::copy_file(bundled("sync"), copy);
    // Both inserts use the key 'r'; a single row holding 02 afterwards shows that recordID is
    // unique and that the second write replaced the first.
    EXPECT_EQ(qmtest::runSql(copy, "INSERT OR REPLACE INTO RecordFields VALUES ('r', x'01');"
                                   "INSERT OR REPLACE INTO RecordFields VALUES ('r', x'02');"),
              std::nullopt);
    const Template written(copy);
    EXPECT_EQ(written.column("SELECT hex(data) FROM RecordFields"), Names{"02"});
}

TEST(StoreTemplatesTest, SearchMatchesHostsIdentifiersAndEveryTerm)
{
    qmtest::TempDir home;
    const auto copy = home.path() / "search";
    fs::copy_file(bundled("search"), copy);
    // ASSERT stops the test here, so the MATCH checks never run against an empty table.
    ASSERT_EQ(qmtest::runSql(copy, "INSERT INTO CustomRulesSearch VALUES "
                                   "('Block example.com ads', 'defaultProfile', '1a2b3c4d5e'),"
                                   "('Hide banners on news.org', '9f8e7d6c5b', 'ffee001122')"),
              std::nullopt);
    const Template search(copy);
    EXPECT_EQ(search.columns("CustomRulesSearch"),
              (Names{"content", "blockerProfileID", "ruleID"}));
    EXPECT_EQ(search.columns("CustomRulesSearchIDs"),
              (Names{"docid", "blockerProfileID", "ruleID"}));

    // Each call returns the ruleID of every row that satisfies the given WHERE clause.
    const auto ruleIDs = [&](const std::string& where) {
        return search.column("SELECT ruleID FROM CustomRulesSearch WHERE " + where);
    };
    // MATCH against the table name searches all columns; only the first row's content contains
    // example.com.
    EXPECT_EQ(ruleIDs("CustomRulesSearch MATCH 'example.com'"), Names{"1a2b3c4d5e"});
    // Both terms must occur in the same row; hide and news are both in the second row's content.
    EXPECT_EQ(ruleIDs("CustomRulesSearch MATCH 'hide news'"), Names{"ffee001122"});
    // block is only in the first row and news only in the second, so no single row holds both.
    EXPECT_TRUE(ruleIDs("CustomRulesSearch MATCH 'block news'").empty());
    // Naming a column in front of MATCH restricts the search to that column.
    EXPECT_EQ(ruleIDs("blockerProfileID MATCH '9f8e7d6c5b'"), Names{"ffee001122"});
    EXPECT_EQ(ruleIDs("blockerProfileID MATCH 'defaultProfile'"), Names{"1a2b3c4d5e"});
    // example occurs only in content, so a search restricted to blockerProfileID finds nothing.
    EXPECT_TRUE(ruleIDs("blockerProfileID MATCH 'example'").empty());
}

} // namespace
