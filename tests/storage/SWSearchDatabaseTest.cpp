/*
 * Exercises the full-text search store of custom rule texts, kept in ".Data/search" under the
 * documents location; each row carries content, a profile identifier and a rule identifier. Writes
 * run inside inTransaction, and reads pass through the store's queue. The tests compare batch
 * removals, updates and replacements with the rows that simpler writes leave, and check that the
 * CustomRulesSearchIDs table mirrors the full-text table's identifiers after every write. They
 * check that rows already as given leave the index untouched, and that work handed to writeBehind
 * runs before any later use and before the store goes. A process killed inside such work makes the
 * next start restore the file empty.
 */
#include "storage/SWSearchDatabase.h"

#include "StorageTestSupport.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "support/ChildTestProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::CustomRuleSearch;
using qm::SWSearchDatabase;
using qmtest::databaseMessages;
using qmtest::inTransaction;
using Strings = std::vector<std::string>;

fs::path searchFile()
{
    return qm::SWFileHandler(".Data", qm::Location::documents).path() / "search";
}

// A row built here may have no rule identifier, so tests can store rows whose ruleID is NULL.
CustomRuleSearch row(std::string content, std::string profileID, qm::OptString ruleID)
{
    CustomRuleSearch search;
    search.setContent(std::move(content));
    search.setBlockerProfileID(std::move(profileID));
    search.setRuleID(std::move(ruleID));
    return search;
}

// The rule identifiers of the rows, sorted.
Strings ruleIDs(const std::vector<CustomRuleSearch>& rows)
{
    // Absent identifiers print "<absent>"; sorting makes the result independent of the order rows
    // come back in.
    Strings identifiers;
    for (const auto& search : rows) {
        identifiers.push_back(search.ruleID().value_or("<absent>"));
    }
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

std::string contentOf(SWSearchDatabase& store, const std::string& profileID,
                      const std::string& ruleID)
{
    // The first row of the profile whose identifier matches is used; "<no row>" tells a missing
    // row apart from an empty content.
    for (const auto& search : store.getCustomRulesSearch(profileID)) {
        if (search.ruleID() == ruleID) {
            return search.content().value_or("<absent>");
        }
    }
    return "<no row>";
}

class SWSearchDatabaseTest : public testing::Test {
protected:
    qmtest::ScopedHome m_home;
};

TEST_F(SWSearchDatabaseTest, OpensItsFileFromTheTemplate)
{
    SWSearchDatabase store;
    EXPECT_EQ(store.path(), searchFile());
    EXPECT_EQ(store.queue().label(), "com.kestrelmoor.osx.Quillmere.SearchDatabaseQueue");
    // A file made from the template counts as restored, unlike a file that was already in place
    // with its tables.
    EXPECT_TRUE(store.restored());
    EXPECT_TRUE(store.searchCustomRulesSearch("anything").empty());
}

TEST_F(SWSearchDatabaseTest, FullTextQueriesFindEveryTermWithinTheirProfile)
{
    SWSearchDatabase store;
    inTransaction(store, [&] {
        EXPECT_STORED(store.addCustomRulesSearch({
            row("Block Content ads.js Websites Include Subdomains example.com", "p1", "r1"),
            row("Block Content Resources Specific Pop-up Script", "p1", "r2"),
            row("Hide Content ads.js example.com pop-up", "p2", "r3"),
        }));
    });
    platform::LogCapture log;
    // Every term is required and the profile identifier is matched too, so "p1 ads.js" finds r1
    // but not r3 of p2. Matching ignores case, as "p1 block" shows, and "Hide" occurs only in p2.
    // Unbalanced quotes find nothing instead of failing.
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"p1 ads.js", {"r1"}},
        {"p1 example.com", {"r1"}},
        {"p1 pop-up", {"r2"}},
        {"p1 Block Content", {"r1", "r2"}},
        {"p1 block", {"r1", "r2"}},
        {"p2 ads.js", {"r3"}},
        {"p1 Hide", {}},
        {"p2 \"ads", {}},
        {"\"", {}},
    };
    for (const auto& [query, expected] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(ruleIDs(store.searchCustomRulesSearch(query)), expected);
        // searchCustomRuleIDs must give, in the same order, the identifiers that
        // searchCustomRulesSearch finds in that profile, with absent identifiers as "".
        for (const std::string profileID : {"p1", "p2"}) {
            Strings ofProfile;
            for (const auto& found : store.searchCustomRulesSearch(query)) {
                if (found.blockerProfileID() == profileID) {
                    ofProfile.push_back(found.ruleID().value_or(""));
                }
            }
            EXPECT_EQ(store.searchCustomRuleIDs(query, profileID), ofProfile) << profileID;
        }
    }
    // Even the malformed queries log nothing.
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(SWSearchDatabaseTest, IdentifiersReachOnlyTheirOwnRows)
{
    SWSearchDatabase store;
    inTransaction(store, [&] {
        EXPECT_STORED(store.addCustomRulesSearch({
            row("first", "p1", "abc"),
            row("second", "p1", "abc-def"),
            row("third", "p2", "x"),
            row("no identifier", "p2", std::nullopt),
        }));
    });
    platform::LogCapture log;

    inTransaction(store, [&] {
        // Only "abc" gets the new text; "abc-def" keeps its own, and "none", which matches no row,
        // adds nothing.
        EXPECT_STORED(store.updateCustomRulesSearch(
            {row("first changed", "p1", "abc"), row("new", "p1", "none")}));
        // Each entry must equal a stored rule identifier exactly. The query-syntax, prefix, quote,
        // empty and profile-identifier strings remove nothing, not even the p2 row whose
        // identifier is NULL.
        EXPECT_STORED(
            store.removeSpecificCustomRulesSearch({"x OR abc", "abc*", "\"abc", "", "p1"}));
    });

    EXPECT_EQ(contentOf(store, "p1", "abc"), "first changed");
    EXPECT_EQ(contentOf(store, "p1", "abc-def"), "second");
    EXPECT_EQ(ruleIDs(store.getCustomRulesSearch("p1")), (Strings{"abc", "abc-def"}));
    // The NULL identifier reads back as "".
    EXPECT_EQ(ruleIDs(store.getCustomRulesSearch("p2")), (Strings{"", "x"}));

    // An exact "abc" removes its row but not "abc-def", which contains it.
    inTransaction(store, [&] { EXPECT_STORED(store.removeSpecificCustomRulesSearch({"abc"})); });
    EXPECT_EQ(ruleIDs(store.getCustomRulesSearch("p1")), (Strings{"abc-def"}));
    inTransaction(store,
                  [&] { EXPECT_STORED(store.removeCustomRulesSearchByBlockerProfileIDs({"p2"})); });
    EXPECT_TRUE(store.getCustomRulesSearch("p2").empty());
    EXPECT_EQ(ruleIDs(store.getCustomRulesSearch("p1")), (Strings{"abc-def"}));
    EXPECT_TRUE(databaseMessages(log).empty());
}

TEST_F(SWSearchDatabaseTest, OneRuleOrEveryRowIsRemoved)
{
    SWSearchDatabase store;
    inTransaction(store, [&] {
        EXPECT_STORED(store.addCustomRulesSearch(
            {row("first", "p1", "abc"), row("second", "p1", "abc-def"), row("third", "p2", "x")}));
    });
    platform::LogCapture log;

    inTransaction(store, [&] {
        // Single removals follow the same exact-match rule, and an unknown identifier still
        // succeeds.
        for (const char* ruleID : {"x OR abc", "abc*", "\"abc", "", "p1", "missing"}) {
            EXPECT_STORED(store.removeCustomRuleSearch(ruleID));
        }
    });
    // "p1 OR p2" serves as a search for every row of both profiles.
    EXPECT_EQ(ruleIDs(store.searchCustomRulesSearch("p1 OR p2")), (Strings{"abc", "abc-def", "x"}));

    inTransaction(store, [&] { EXPECT_STORED(store.removeCustomRuleSearch("abc")); });
    EXPECT_EQ(ruleIDs(store.searchCustomRulesSearch("p1 OR p2")), (Strings{"abc-def", "x"}));

    inTransaction(store, [&] { EXPECT_STORED(store.removeAllCustomRulesSearch()); });
    EXPECT_TRUE(store.searchCustomRulesSearch("p1 OR p2").empty());
    // Clearing an already empty store succeeds and logs nothing.
    inTransaction(store, [&] { EXPECT_STORED(store.removeAllCustomRulesSearch()); });
    EXPECT_TRUE(databaseMessages(log).empty());
}

// Every row of the store as "ruleID=content", sorted.
Strings allRows(SWSearchDatabase& store)
{
    Strings rows;
    // Only the two profiles these tests write are read.
    for (const char* profileID : {"p1", "p2"}) {
        for (const auto& search : store.getCustomRulesSearch(profileID)) {
            rows.push_back(search.ruleID().value_or("") + "=" + search.content().value_or(""));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<CustomRuleSearch> sharedTokenRows()
{
    // "10", "10-11" and "11 10" share tokens, "10" exists in both profiles, and one row has no
    // identifier. So a write that matched by token instead of by whole identifier would reach
    // extra rows.
    return {row("one", "p1", "10"),  row("two", "p1", "10-11"), row("three", "p1", "11 10"),
            row("four", "p2", "12"), row("five", "p2", "10"),   row("six", "p2", std::nullopt)};
}

void addSharedTokenRows(SWSearchDatabase& store)
{
    inTransaction(store, [&] { EXPECT_STORED(store.addCustomRulesSearch(sharedTokenRows())); });
}

TEST_F(SWSearchDatabaseTest, RemovingManyRulesLeavesWhatRemovingEachDid)
{
    // The cases cover a single identifier, a repeat, shared tokens, missing and empty identifiers,
    // query syntax, and every identifier at once.
    const std::vector<Strings> cases = {
        {"10"},
        {"10", "12", "10"},
        {"10-11", "11", "missing", ""},
        {"10 OR 12", "1*", "\"10", "p1"},
        {"10", "10-11", "11 10", "12"},
    };
    SWSearchDatabase store;
    for (const auto& ruleIDs : cases) {
        SCOPED_TRACE(testing::PrintToString(ruleIDs));
        // Each pass starts from a restored store and the same rows, once for the single removals
        // and once for the batch.
        ASSERT_TRUE(store.restoreDatabase(false));
        addSharedTokenRows(store);
        inTransaction(store, [&] {
            for (const auto& ruleID : ruleIDs) {
                EXPECT_STORED(store.removeCustomRuleSearch(ruleID));
            }
        });
        const Strings eachRemoved = allRows(store);
        ASSERT_TRUE(store.restoreDatabase(false));
        addSharedTokenRows(store);

        inTransaction(store,
                      [&] { EXPECT_STORED(store.removeSpecificCustomRulesSearch(ruleIDs)); });

        // The batch must leave exactly the rows that the one-by-one removals left.
        EXPECT_EQ(allRows(store), eachRemoved);
    }
}

TEST_F(SWSearchDatabaseTest, UpdatingManyRulesRewritesExactlyTheirRows)
{
    SWSearchDatabase store;
    addSharedTokenRows(store);

    inTransaction(store, [&] {
        // "" and the absent identifier match nothing, leaving the NULL row "six" as it was, and
        // "13" adds no row.
        EXPECT_STORED(store.updateCustomRulesSearch(
            {row("ten", "p1", "10"), row("none", "p1", ""), row("eleven", "p1", "10-11"),
             row("eleven again", "p1", "10-11"), row("absent", "p1", std::nullopt),
             row("missing", "p1", "13")}));
    });

    // The same rule in both profiles gets the text; the last record of a rule wins.
    EXPECT_EQ(allRows(store), (Strings{"10-11=eleven again", "10=ten", "10=ten", "11 10=three",
                                       "12=four", "=six"}));
}

TEST_F(SWSearchDatabaseTest, ReplacingAProfilesRowsLeavesWhatRemovingAndAddingThemDid)
{
    // The cases are the same rows, a changed and a new row, no rows, a duplicated row with a rule
    // given twice, and rows for profile p2 or with no identifier passed for p1.
    const std::vector<std::vector<CustomRuleSearch>> cases = {
        {row("one", "p1", "10"), row("two", "p1", "10-11"), row("three", "p1", "11 10")},
        {row("ONE", "p1", "10"), row("two", "p1", "10-11"), row("new", "p1", "13")},
        {},
        {row("one", "p1", "10"), row("one", "p1", "10"), row("two", "p1", "10")},
        {row("seven", "p2", "14"), row("five", "p2", "10"), row("", "p1", std::nullopt)},
    };
    // The stored rows, with one rule's row twice.
    const auto storeRows = [](SWSearchDatabase& store) {
        ASSERT_TRUE(store.restoreDatabase(false));
        addSharedTokenRows(store);
        // One more "10" row in p1 makes that rule's row appear twice before the replacement.
        inTransaction(store,
                      [&] { EXPECT_STORED(store.addCustomRulesSearch({row("one", "p1", "10")})); });
    };
    SWSearchDatabase store;
    for (const auto& rows : cases) {
        SCOPED_TRACE(testing::PrintToString(ruleIDs(rows)));
        storeRows(store);
        inTransaction(store, [&] {
            // This is the reference result: drop every p1 row, then add the new ones as given.
            EXPECT_STORED(store.removeCustomRulesSearchByBlockerProfileIDs({"p1"}));
            EXPECT_STORED(store.addCustomRulesSearch(rows));
        });
        const Strings rebuilt = allRows(store);
        storeRows(store);
        platform::LogCapture log;

        // Replacement must reach the same rows, including rows whose own profile is not "p1", and
        // must log nothing.
        inTransaction(store, [&] { EXPECT_TRUE(store.replaceCustomRulesSearch("p1", rows)); });

        EXPECT_EQ(allRows(store), rebuilt);
        EXPECT_TRUE(databaseMessages(log).empty());
    }
}

// The first column of the query's one row on the connection.
std::string queryText(sqlite3* connection, const char* sql)
{
    std::string text;
    // The callback runs once per result row and keeps the last row's first column; a NULL value,
    // no row or a failing statement leaves the text empty.
    sqlite3_exec(
        connection, sql,
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
        },
        &text, nullptr);
    return text;
}

// The same, read on the store's connection.
std::string queryText(SWSearchDatabase& store, const char* sql)
{
    // It runs on the store's queue so the connection is not used alongside the store's own work.
    return store.queue().sync([&] { return queryText(store.connection(), sql); });
}

// The full-text index's segments: any row written adds one.
std::string indexSegments(SWSearchDatabase& store)
{
    // Each segment is written as level.index:root in hex and joined with spaces, so two reads
    // compare as plain strings.
    return queryText(store, "SELECT group_concat(level || '.' || idx || ':' || hex(root), ' ') "
                            "FROM CustomRulesSearch_segdir");
}

// Every full-text row's docid and identifiers, and the same as the
// identifier table searches read holds them.
std::pair<std::string, std::string> identifiersOfRowsAndOfTheirTable(SWSearchDatabase& store)
{
    const auto identifiers = [&](const std::string& table) {
        // Both tables are listed by docid, so equal strings mean the same identifiers on the same
        // docids.
        const std::string sql = "SELECT group_concat(docid || ':' || blockerProfileID || ':' || "
                                "ruleID, ' ') FROM (SELECT docid, blockerProfileID, ruleID FROM " +
                                table + " ORDER BY docid)";
        return queryText(store, sql.c_str());
    };
    return {identifiers("CustomRulesSearch"), identifiers("CustomRulesSearchIDs")};
}

TEST_F(SWSearchDatabaseTest, TheIdentifierTableFollowsEveryWrite)
{
    SWSearchDatabase store;
    // The writes run in this order on one store and each is checked right after it, so later steps
    // act on what earlier ones left.
    const std::vector<std::pair<std::string, std::function<void()>>> writes = {
        {"add", [&] { EXPECT_STORED(store.addCustomRulesSearch(sharedTokenRows())); }},
        {"update", [&] { EXPECT_STORED(store.updateCustomRulesSearch({row("ten", "p1", "10")})); }},
        {"remove one rule", [&] { EXPECT_STORED(store.removeCustomRuleSearch("11 10")); }},
        {"remove rules", [&] { EXPECT_STORED(store.removeSpecificCustomRulesSearch({"10-11"})); }},
        {"replace a profile's rows",
         [&] {
             EXPECT_STORED(store.replaceCustomRulesSearch(
                 "p1", {row("ten", "p1", "10"), row("new", "p1", "13")}));
         }},
        {"remove a profile",
         [&] { EXPECT_STORED(store.removeCustomRulesSearchByBlockerProfileIDs({"p2"})); }},
        {"add again", [&] { EXPECT_STORED(store.addCustomRulesSearch(sharedTokenRows())); }},
        {"remove other profiles",
         [&] { EXPECT_STORED(store.removeCustomRulesSearchOfOtherBlockerProfiles({"p2"})); }},
        {"remove all", [&] { EXPECT_STORED(store.removeAllCustomRulesSearch()); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        inTransaction(store, write);
        const auto [ofRows, ofTable] = identifiersOfRowsAndOfTheirTable(store);
        EXPECT_EQ(ofTable, ofRows);
        // Every step but the last leaves rows, so an empty mirror cannot pass by accident.
        EXPECT_EQ(ofRows.empty(), name == "remove all");
    }
}

constexpr const char* kIdentifierTableSql =
    "SELECT sql FROM sqlite_master WHERE name='CustomRulesSearchIDs'";

// How the bundle's search template defines the identifier table.
std::string identifierTableOfTheTemplate()
{
    // The bundled template is opened read-only, so it is never changed.
    const auto file = platform::Bundle::resourceDirectory() / "search";
    sqlite3* connection = nullptr;
    std::string sql;
    if (sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sql = queryText(connection, kIdentifierTableSql);
    }
    // sqlite3_close accepts a null handle, and a handle from a failed open still needs closing.
    sqlite3_close(connection);
    return sql;
}

TEST_F(SWSearchDatabaseTest, AFileWithoutTheIdentifierTableGetsItFromItsRows)
{
    {
        SWSearchDatabase store;
        addSharedTokenRows(store);
    }
    // The table is dropped directly on the file after the first store has gone.
    ASSERT_EQ(qmtest::runSql(searchFile(), "DROP TABLE CustomRulesSearchIDs;"), std::nullopt);
    platform::LogCapture log;

    SWSearchDatabase store;

    // The file was not restored, so its rows survive, and the table is added back with a single
    // log line.
    EXPECT_FALSE(store.restored());
    EXPECT_EQ(databaseMessages(log), Strings{"Database search adds CustomRulesSearchIDs"});
    // The added table is defined exactly as in the template.
    EXPECT_EQ(queryText(store, kIdentifierTableSql), identifierTableOfTheTemplate());
    // This guards against both definitions being empty and so trivially equal.
    EXPECT_FALSE(identifierTableOfTheTemplate().empty());
    // Searches through the new table find rows that were written before it existed.
    EXPECT_EQ(store.searchCustomRuleIDs("one", "p1"), Strings{"10"});
    EXPECT_EQ(store.searchCustomRuleIDs("five", "p2"), Strings{"10"});
    // Rows written now reach the table as well.
    inTransaction(store,
                  [&] { EXPECT_STORED(store.addCustomRulesSearch({row("seven", "p1", "14")})); });
    EXPECT_EQ(store.searchCustomRuleIDs("seven", "p1"), Strings{"14"});
}

TEST_F(SWSearchDatabaseTest, RowsAlreadyAsGivenAreNotRewritten)
{
    struct Case {
        const char* name;
        std::function<qm::StoreResult(SWSearchDatabase&)> write;
        bool indexWritten;
    };
    // The same texts, or the same rows in another order, leave the index alone; one changed text
    // in either kind of write must change it.
    const std::vector<Case> cases = {
        {"update, same texts",
         [](SWSearchDatabase& store) {
             return store.updateCustomRulesSearch(
                 {row("one", "p1", "10"), row("four", "p2", "12")});
         },
         false},
        {"replace, same rows",
         [](SWSearchDatabase& store) {
             return store.replaceCustomRulesSearch(
                 "p1",
                 {row("three", "p1", "11 10"), row("one", "p1", "10"), row("two", "p1", "10-11")});
         },
         false},
        {"update, one text changed",
         [](SWSearchDatabase& store) {
             return store.updateCustomRulesSearch({row("one", "p1", "10"), row("4", "p2", "12")});
         },
         true},
        {"replace, one row changed",
         [](SWSearchDatabase& store) {
             return store.replaceCustomRulesSearch(
                 "p1",
                 {row("three", "p1", "11 10"), row("1", "p1", "10"), row("two", "p1", "10-11")});
         },
         true},
    };
    SWSearchDatabase store;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(store.restoreDatabase(false));
        inTransaction(store, [&] {
            EXPECT_STORED(
                store.addCustomRulesSearch({row("one", "p1", "10"), row("two", "p1", "10-11"),
                                            row("three", "p1", "11 10"), row("four", "p2", "12")}));
        });
        const std::string before = indexSegments(store);
        // The added rows must have produced segments, so that a change is visible.
        ASSERT_FALSE(before.empty());

        inTransaction(store, [&] { EXPECT_STORED(c.write(store)); });

        EXPECT_EQ(indexSegments(store) != before, c.indexWritten);
    }
}

TEST_F(SWSearchDatabaseTest, WritesBehindComeBeforeWhateverUsesTheStoreNext)
{
    // A slow writer: the uses after it must not overtake it.
    const auto slowly = [](SWSearchDatabase& store, std::vector<CustomRuleSearch> rows) {
        // The sleep keeps the queued write unfinished while the calls after slowly() are made.
        store.writeBehind([&store, rows = std::move(rows)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return store.addCustomRulesSearch(rows);
        });
    };
    SWSearchDatabase store;

    slowly(store, {row("one", "p1", "10"), row("two", "p1", "11")});
    // allRows must see both rows, so reads wait for pending writes behind.
    EXPECT_EQ(allRows(store), (Strings{"10=one", "11=two"}));

    slowly(store, {row("three", "p2", "12")});
    inTransaction(store, [&] {
        // "12" exists only once the slow write has run, so its removal shows the ordering held;
        // "10" was stored earlier.
        EXPECT_STORED(store.removeSpecificCustomRulesSearch({"12", "10"}));
    });
    EXPECT_EQ(allRows(store), (Strings{"11=two"}));

    // The removal of p1 is queued before the slow add of "13", so the search finds "13" only if
    // both ran in that order.
    store.writeBehind(
        [&store] { return store.removeCustomRulesSearchByBlockerProfileIDs({"p1"}); });
    slowly(store, {row("four", "p1", "13")});
    EXPECT_EQ(ruleIDs(store.searchCustomRulesSearch("p1 four")), (Strings{"13"}));
}

TEST_F(SWSearchDatabaseTest, AStoreGoesOnlyAfterItsWritesBehind)
{
    {
        SWSearchDatabase store;
        // The store is destroyed at the closing brace while this write is still sleeping.
        store.writeBehind([&store] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return store.addCustomRulesSearch({row("kept", "p1", "10")});
        });
    }
    SWSearchDatabase reopened;
    EXPECT_EQ(allRows(reopened), (Strings{"10=kept"}));
    // Reopening the existing file is not a restore.
    EXPECT_FALSE(reopened.restored());
}

// The home of the process that the next test has killed in its writes behind.
constexpr const char* kKilledSearchHomeVariable = "QM_TEST_KILLED_SEARCH_HOME";

// Run by the next test as a process of its own.
TEST(SWSearchDatabaseKilledProcess, DISABLED_DiesInItsWritesBehind)
{
    const char* home = std::getenv(kKilledSearchHomeVariable);
    ASSERT_NE(home, nullptr);
    // The child uses the parent test's home, so the parent can open the same file afterwards.
    const qmtest::ScopedEnvironment inHome("QUILLMERE_HOME", std::string(home));
    SWSearchDatabase store;
    store.writeBehind([&store] {
        EXPECT_STORED(store.addCustomRulesSearch({row("half written", "p1", "20")}));
        // The process dies after the add reports success but before the write behind returns.
        std::raise(SIGKILL);
        return qm::StoreResult();
    });
    // This keeps the process alive until the write behind runs, so the process dies inside it.
    store.waitForWritesBehind();
}

TEST_F(SWSearchDatabaseTest, WritesBehindOfAKilledProcessMakeTheNextStartFillTheRowsAgain)
{
    const qmtest::ScopedEnvironment home(kKilledSearchHomeVariable, m_home.path().string());
    // Runs the disabled test above in a child process, which must start but not succeed.
    qmtest::ChildTestProcess child("SWSearchDatabaseKilledProcess.DISABLED_DiesInItsWritesBehind");
    ASSERT_TRUE(child.started());
    EXPECT_FALSE(child.succeeded());

    SWSearchDatabase reopened;
    // After the interrupted writes behind, the next start has an empty, restored file, telling the
    // caller to fill the rows again.
    EXPECT_TRUE(allRows(reopened).empty());
    EXPECT_TRUE(reopened.restored());
    // Once the file is marked refilled, a later start opens it without restoring.
    EXPECT_TRUE(reopened.markRefilled());
    EXPECT_FALSE(SWSearchDatabase().restored());
}

TEST_F(SWSearchDatabaseTest, FailedWritesByRuleAreReported)
{
    SWSearchDatabase store;
    addSharedTokenRows(store);
    const Strings before = allRows(store);
    platform::LogCapture log;
    // The stage the writes use cannot be made while another table takes its name.
    store.queue().sync([&] {
        // The view is created on the queue, so it exists on the store's own connection, where a
        // temporary name is visible.
        ASSERT_EQ(sqlite3_exec(store.connection(),
                               "CREATE TEMP VIEW SearchRuleStage AS SELECT 1 AS ruleID", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    });

    inTransaction(store, [&] {
        EXPECT_FALSE(store.removeSpecificCustomRulesSearch({"10", "12"}));
        EXPECT_FALSE(store.updateCustomRulesSearch({row("ten", "p1", "10")}));
    });

    // Neither failed write changed any row, and the failures were logged.
    EXPECT_EQ(allRows(store), before);
    EXPECT_FALSE(databaseMessages(log).empty());
}

TEST_F(SWSearchDatabaseTest, NullColumnsReadAsEmptyText)
{
    SWSearchDatabase store;
    // The row is written straight to the file with NULL content and NULL identifier.
    ASSERT_EQ(
        qmtest::runSql(searchFile(), "INSERT INTO CustomRulesSearch VALUES (NULL, 'p1', NULL)"),
        std::nullopt);

    const auto rows = store.getCustomRulesSearch("p1");
    ASSERT_EQ(rows.size(), 1U);
    // Both NULL columns come back as empty text.
    EXPECT_EQ(rows[0].content(), "");
    EXPECT_EQ(rows[0].ruleID(), "");
}

TEST_F(SWSearchDatabaseTest, EmptyListsChangeNothing)
{
    SWSearchDatabase store;
    inTransaction(store,
                  [&] { EXPECT_STORED(store.addCustomRulesSearch({row("kept", "p1", "r1")})); });
    platform::LogCapture log;

    inTransaction(store, [&] {
        // Each empty list succeeds.
        EXPECT_STORED(store.addCustomRulesSearch({}));
        EXPECT_STORED(store.updateCustomRulesSearch({}));
        EXPECT_STORED(store.removeSpecificCustomRulesSearch({}));
        EXPECT_STORED(store.removeCustomRulesSearchByBlockerProfileIDs({}));
    });

    EXPECT_EQ(contentOf(store, "p1", "r1"), "kept");
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(SWSearchDatabaseTest, FileWithoutItsTableIsRebuiltEmptyAndReported)
{
    fs::create_directories(searchFile().parent_path());
    // An unrelated table stands in place of the search file's tables.
    ASSERT_EQ(qmtest::runSql(searchFile(), "CREATE TABLE Other(x TEXT);"), std::nullopt);
    platform::LogCapture log;

    SWSearchDatabase store;

    EXPECT_EQ(databaseMessages(log).front(), "Checking search tables and data failed");
    // The file is rebuilt from the template, hence restored, and holds no rows.
    EXPECT_TRUE(store.restored());
    EXPECT_TRUE(store.getCustomRulesSearch("p1").empty());
}

} // namespace
