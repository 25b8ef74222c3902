// Every write path of every store, driven into each fault of the disk and of
// another connection: the write reports the fault and the stores keep their
// old rows. The reads whose result is written or acted on give nothing when
// their step fails, never "none".

#include "StorageTestSupport.h"
#include "model/SWProfileRule.h"
#include "platform/NotificationCenter.h"
#include "storage/SWDataWrapper.h"
#include "storage/SWProfileDatabase.h"
#include "storage/SWSharedDatabase.h"
#include "storage/SyncJournalWriter.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::StoreError;
using qm::StoreResult;
using qmtest::FileOperation;

// The profile that every fixture row belongs to, and the profile of the compiled-rule store.
constexpr const char* kProfileID = "p";

class SyncOn final : public qm::SyncSwitch {
public:
    // Reports the cloud as available on every check, so the stores run with sync on.
    bool checkCloudStatus() const override { return true; }
};

// Made before the stores, so that their connections pass through the seam.
struct SeamInstalled {
    SeamInstalled() { qmtest::installStoreFaultSeam(); }
};

// Every store on a fresh home, sync on, with rows in each: profile "p" with
// rules r1 and r2 (their search rows gone, so that a rebuild writes some),
// journal records of both (the profile's marked as uploading), two compiled
// rules and one pending toolbar rule.
struct Stores {
    // Seeds in dependency order: the profile first, then its rules. The rules' search rows are
    // then removed, the profile's journal record is marked, a record field for r2 is kept, and the
    // compiled and pending rows are added.
    Stores()
    {
        for (qm::SWDatabase* store : all()) {
            // A lock held by another connection fails at once, not after the time-out.
            sqlite3_busy_timeout(store->connection(), 0);
        }
        EXPECT_STORED(wrapper.addBlockerProfilesDetails({profile(kProfileID)}));
        EXPECT_STORED(wrapper.addCustomRulesDetails({rule("r1"), rule("r2")}));
        // Runs on the search store's queue inside a transaction, as its callers do. Afterwards r1
        // and r2 have no search rows, so the rebuild path has rows to write.
        qmtest::inTransaction(search, [&] {
            EXPECT_STORED(search.removeCustomRulesSearchByBlockerProfileIDs({kProfileID}));
        });
        // The profile's journal record is read back and passed in the first list. .value() throws
        // if that read failed, so a fixture that could not seed fails loudly.
        EXPECT_STORED(wrapper.updateRecordProcessingDetails(
            {cloud.getBlockerProfileRecord("p").value()}, {}));
        // r2's record field gives the journal's field table a row before any write under test.
        auto field = std::make_shared<qm::RecordField>();
        field->recordID = "r2";
        field->data = qmtest::bytesOf("earlier fields");
        EXPECT_STORED(wrapper.processSyncRecordDetails({field}, {}, {}));
        EXPECT_STORED(compiled.addProfileRules({compiledRule("c1"), compiledRule("c2")}));
        EXPECT_STORED(shared.addSharedCustomRulesDetails({sharedRule("s1")}));
    }

    // The five stores whose files the tests compare; the wrapper is not among them, since it is
    // not a store.
    std::vector<qm::SWDatabase*> all() { return {&data, &cloud, &search, &shared, &compiled}; }

    static qm::BlockerProfilePtr profile(const std::string& id)
    {
        auto made = std::make_shared<qm::BlockerProfile>();
        made->setBlockerProfileID(id);
        made->setName("Profile " + id);
        return made;
    }
    // Every rule belongs to kProfileID, blocks content and has filter "ads-" plus its id, so
    // rule("r1") has filter "ads-r1".
    static qm::CustomRulePtr rule(const std::string& id)
    {
        auto made = std::make_shared<qm::CustomRule>();
        made->setRuleID(id);
        made->setBlockerProfileID(std::string(kProfileID));
        made->setRuleName("Rule " + id);
        made->setAction(qm::BlockerAction::blockContent);
        made->setFilter("ads-" + id);
        return made;
    }
    static qm::SWProfileRule compiledRule(const std::string& id)
    {
        qm::SWProfileRule made;
        made.setRuleID(id);
        made.setBlocker(qm::BlockerType::custom);
        made.setAction(qm::BlockerAction::blockContent);
        made.setFilter("ads-" + id);
        return made;
    }
    static qm::SWSharedCustomRule sharedRule(const std::string& id)
    {
        qm::SWSharedCustomRule made;
        made.setRuleID(id);
        made.setBlockerProfileID(std::string(kProfileID));
        made.setFilter("ads-" + id);
        return made;
    }

    // Members are built in declaration order. The seam is installed and the home made before any
    // store opens its connection, and data, cloud and search exist before the wrapper that takes
    // them.
    SeamInstalled seam;
    qmtest::ScopedHome home;
    SyncOn syncOn;
    qm::SWDataDatabase data;
    qm::SWCloudDatabase cloud;
    qm::SWSearchDatabase search;
    qm::SWDataWrapper wrapper{syncOn, data, cloud, search};
    qm::SWSharedDatabase shared;
    qm::SWProfileDatabase compiled{kProfileID};
};

// One write path: the store whose file the fault hits (its files compared
// too), the other stores' files that must keep their rows, and the write.
struct WritePath {
    // Used in test names through pathWhenFault, so each name must differ from the others.
    const char* name;
    // The store whose file the fault strikes; it is compared first.
    std::function<qm::SWDatabase&(Stores&)> target;
    // Further stores whose rows must also stay unchanged when the write fails.
    std::function<std::vector<qm::SWDatabase*>(Stores&)> alsoKept;
    std::function<StoreResult(Stores&)> write;
};

// Accessors for the target field; as plain functions they can be shared by many rows of the tables
// below.
qm::SWDatabase& dataStore(Stores& stores)
{
    return stores.data;
}
qm::SWDatabase& journalStore(Stores& stores)
{
    return stores.cloud;
}
qm::SWDatabase& searchStore(Stores& stores)
{
    return stores.search;
}
qm::SWDatabase& sharedStore(Stores& stores)
{
    return stores.shared;
}
qm::SWDatabase& compiledStore(Stores& stores)
{
    return stores.compiled;
}
std::vector<qm::SWDatabase*> nothingElse(Stores&)
{
    return {};
}
// A failed profile-store turn leaves the search rows and the journal alone.
std::vector<qm::SWDatabase*> searchAndJournal(Stores& stores)
{
    return {&stores.search, &stores.cloud};
}

// Built once; a row's index is the test parameter. The 28 rows each meet the 5 faults. Rows named
// "profile store:" also run in JournalHeldTest, and every row runs once without a fault in
// StoreWritePathTest.
const std::vector<WritePath>& writePaths()
{
    using qm::SWDataWrapper;
    static const std::vector<WritePath> paths = {
        {"profile store: add profiles", dataStore, searchAndJournal,
         [](Stores& s) { return s.wrapper.addBlockerProfilesDetails({Stores::profile("q")}); }},
        {"profile store: update profiles", dataStore, searchAndJournal,
         [](Stores& s) {
             // Keeps the identifier and changes only the name, so the write is an update of an
             // existing row.
             auto changed = Stores::profile(kProfileID);
             changed->setName("Renamed");
             return s.wrapper.updateBlockerProfilesDetails({changed});
         }},
        {"profile store: remove profiles", dataStore, searchAndJournal,
         [](Stores& s) { return s.wrapper.removeBlockerProfilesDetails({kProfileID}); }},
        {"profile store: add rules", dataStore, searchAndJournal,
         [](Stores& s) { return s.wrapper.addCustomRulesDetails({Stores::rule("r3")}); }},
        {"profile store: update rules", dataStore, searchAndJournal,
         [](Stores& s) {
             auto changed = Stores::rule("r1");
             changed->setFilter("changed");
             return s.wrapper.updateCustomRulesDetails({changed});
         }},
        {"profile store: remove rules", dataStore, searchAndJournal,
         [](Stores& s) { return s.wrapper.removeCustomRulesDetails({"r1"}); }},
        {"profile store: add a profile with its rules", dataStore, searchAndJournal,
         [](Stores& s) {
             // Rule r5 belongs to the new profile q, so both the profile and its rule are new
             // rows.
             auto rule = Stores::rule("r5");
             rule->setBlockerProfileID("q");
             return s.wrapper.addBlockerProfileWithCustomRulesDetails(Stores::profile("q"), {rule});
         }},
        {"profile store: change rules in one turn", dataStore, searchAndJournal,
         [](Stores& s) {
             auto changed = Stores::rule("r2");
             changed->setFilter("changed");
             // The callback supplies the changes inside the wrapper's turn: a new rule r4 and r2
             // with a changed filter.
             return s.wrapper.changeCustomRulesDetails([&] {
                 return std::optional(
                     SWDataWrapper::CustomRuleChanges{{Stores::rule("r4")}, {changed}});
             });
         }},
        {"search store: rebuild a profile's rows", searchStore, nothingElse,
         [](Stores& s) { return s.wrapper.addCurrentCustomRulesSearch(kProfileID); }},
        {"journal: add records", journalStore, nothingElse,
         [](Stores& s) {
             // A journal record for r9 with the save operation; no profile records are passed.
             return s.wrapper.addRecordsDetails(
                 {}, {std::make_shared<qm::CustomRuleRecord>(*Stores::rule("r9"),
                                                             qm::SyncRecordOperation::save)});
         }},
        {"journal: remove uploaded records", journalStore, nothingElse,
         [](Stores& s) { return s.wrapper.removeRecordsDetails(4e9); }},
        {"journal: remove uploaded records by name", journalStore, nothingElse,
         [](Stores& s) { return s.wrapper.removeSpecificRecordDetails(4e9, {kProfileID}, {}); }},
        {"journal: keep record fields", journalStore, nothingElse,
         [](Stores& s) {
             // A field for r1, next to the fixture's field for r2.
             auto field = std::make_shared<qm::RecordField>();
             field->recordID = "r1";
             field->data = qmtest::bytesOf("fields");
             return s.wrapper.processSyncRecordDetails({field}, {}, {});
         }},
        {"journal: clear", journalStore, nothingElse,
         [](Stores& s) { return s.wrapper.removeAllDetails(); }},
        {"journal: replace with records", journalStore, nothingElse,
         [](Stores& s) {
             return s.wrapper.replaceAllDetails(
                 {}, {std::make_shared<qm::CustomRuleRecord>(*Stores::rule("r9"),
                                                             qm::SyncRecordOperation::save)});
         }},
        {"journal: forget the record fields", journalStore, nothingElse,
         [](Stores& s) { return s.wrapper.removeAllRecordFieldsDetails(); }},
        {"journal: the whole store, marked first", journalStore, nothingElse,
         [](Stores& s) { return s.wrapper.journalWholeStore(); }},
        {"journal: mark records as uploading", journalStore, nothingElse,
         [](Stores& s) {
             // The second list carries rule records, here r1's, read back from the journal.
             // .value() fails the test if that read failed.
             return s.wrapper.updateRecordProcessingDetails(
                 {}, {s.cloud.getCustomRuleRecord("r1").value()});
         }},
        {"shared store: status row", sharedStore, nothingElse,
         [](Stores& s) {
             // The mutator edits the status row in place; the call's result field is what is
             // checked.
             return s.shared
                 .changeSharedData(
                     [](qm::SWSharedData& data) { data.setActiveProfileID("changed"); })
                 .result;
         }},
        {"shared store: add pending rules", sharedStore, nothingElse,
         [](Stores& s) {
             return s.shared.addSharedCustomRulesDetails({Stores::sharedRule("s2")});
         }},
        {"shared store: remove pending rules", sharedStore, nothingElse,
         [](Stores& s) { return s.shared.removeSharedCustomRulesDetails(); }},
        {"shared store: take pending rules over", sharedStore, nothingElse,
         [](Stores& s) {
             // The callback receives the pending rules and reports success, so the take-over
             // reaches its own writes.
             return s.shared.takeOverSharedCustomRules(
                 [](std::vector<qm::SWSharedCustomRule>) { return StoreResult(); });
         }},
        {"compiled store: add", compiledStore, nothingElse,
         [](Stores& s) { return s.compiled.addProfileRules({Stores::compiledRule("c3")}); }},
        {"compiled store: replace all", compiledStore, nothingElse,
         [](Stores& s) { return s.compiled.replaceAllProfileRules({Stores::compiledRule("c3")}); }},
        {"compiled store: update", compiledStore, nothingElse,
         [](Stores& s) {
             auto changed = Stores::compiledRule("c1");
             changed.setFilter("changed");
             return s.compiled.updateProfileRules({changed});
         }},
        {"compiled store: remove a family", compiledStore, nothingElse,
         [](Stores& s) {
             return s.compiled.removeProfileRules(qm::BlockerType::custom,
                                                  qm::BlockerAction::blockContent, "c1");
         }},
        {"compiled store: remove custom rules", compiledStore, nothingElse,
         [](Stores& s) {
             return s.compiled.removeProfileRulesCustom({Stores::compiledRule("c2")});
         }},
        {"compiled store: remove all", compiledStore, nothingElse,
         [](Stores& s) { return s.compiled.removeAllProfileRules(); }},
    };
    return paths;
}

// How a fault comes: from the disk under one file, another connection's lock,
// or a trigger that refuses every row the store's connection writes.
enum class FaultSource { disk, anotherConnection, trigger };

// A fault of the disk under one file of the store, or another connection's
// lock, or a refused row.
struct Fault {
    // Used in test names, so each must differ from the others.
    const char* name;
    // Appended to the store's file name: "" the database, "-journal" its journal.
    const char* fileSuffix;
    // The file operation the seam fails.
    FileOperation operation;
    // The code the seam returns. It is SQLITE_OK for the lock and trigger sources, which do not
    // use the seam.
    int sqliteCode;
    // The error the store must report for this fault.
    StoreError expected;
    FaultSource source = FaultSource::disk;
};

// Built once; a new row adds a case for every write path.
const std::vector<Fault>& faults()
{
    static const std::vector<Fault> all = {
        {"journal's first write finds the disk full", "-journal", FileOperation::write, SQLITE_FULL,
         StoreError::full},
        {"database's first write fails", "", FileOperation::write, SQLITE_IOERR_WRITE,
         StoreError::io},
        {"journal's sync fails", "-journal", FileOperation::sync, SQLITE_IOERR_FSYNC,
         StoreError::io},
        {"another connection holds the write lock", "", FileOperation::write, SQLITE_OK,
         StoreError::busy, FaultSource::anotherConnection},
        {"a trigger refuses the row", "", FileOperation::write, SQLITE_OK, StoreError::constraint,
         FaultSource::trigger},
    };
    return all;
}

// Every row of every table of the file, read on a connection of its own.
std::vector<std::string> rowsOf(const fs::path& file)
{
    std::vector<std::string> rows;
    sqlite3* connection = nullptr;
    if (sqlite3_open(file.c_str(), &connection) != SQLITE_OK) {
        sqlite3_close(connection);
        return {"<not opened>"};
    }
    // After a failed prepare the statement stays null, so the step loop is skipped and only the
    // marker is recorded.
    const auto each = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            rows.push_back("<not read: " + sql + ">");
        }
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            row(statement);
        }
        sqlite3_finalize(statement);
    };
    std::vector<std::string> tables;
    each("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
         [&](sqlite3_stmt* statement) {
             tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
         });
    for (const auto& table : tables) {
        each("SELECT * FROM \"" + table + "\"", [&](sqlite3_stmt* statement) {
            std::string row = table + ":";
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = sqlite3_column_text(statement, column);
                // sqlite3_column_text converts numbers and blobs to text as well, so every column
                // type can be compared.
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
                row += "|";
            }
            rows.push_back(std::move(row));
        });
    }
    sqlite3_close(connection);
    return rows;
}

// One list per store, in the order given.
std::vector<std::vector<std::string>> rowsOf(const std::vector<qm::SWDatabase*>& stores)
{
    std::vector<std::vector<std::string>> rows;
    for (const auto* store : stores) {
        rows.push_back(rowsOf(store->path()));
    }
    return rows;
}

// The target goes first, so before.front() in the fault test holds the target's rows.
std::vector<qm::SWDatabase*> comparedStores(const WritePath& path, Stores& stores)
{
    auto compared = path.alsoKept(stores);
    compared.insert(compared.begin(), &path.target(stores));
    return compared;
}

// While it lives, the store's own connection refuses every insert, update
// and delete of its tables, or of the one table named (full-text tables are
// written through their shadow tables, which get triggers too where SQLite
// allows them).
class ScopedRefusingTriggers {
public:
    // Triggers are created on the store's queue and connection. As TEMP triggers they fire only
    // for that connection, so the tests' own connections still read and write freely.
    explicit ScopedRefusingTriggers(qm::SWDatabase& store, std::optional<std::string> only = {})
        : m_store(store)
    {
        m_store.queue().sync([&] {
            // With a table named, only that table is refused; otherwise every table the store has.
            for (const auto& table : only ? std::vector{*only} : tables()) {
                for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
                    // Named after the count of triggers already created. A failed CREATE adds
                    // none, so the next trigger reuses that name without a clash.
                    const std::string trigger = "refuse_" + std::to_string(m_triggers.size());
                    std::string sql = "CREATE TEMP TRIGGER ";
                    sql.append(trigger)
                        .append(" BEFORE ")
                        .append(event)
                        .append(" ON main.\"")
                        .append(table)
                        .append("\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
                    // A CREATE that SQLite refuses is skipped, and only created names are kept, so
                    // the destructor drops exactly those.
                    if (sqlite3_exec(m_store.connection(), sql.c_str(), nullptr, nullptr,
                                     nullptr) == SQLITE_OK) {
                        m_triggers.push_back(trigger);
                    }
                }
            }
        });
    }
    // Drops the triggers on the same queue and connection that made them.
    ~ScopedRefusingTriggers()
    {
        m_store.queue().sync([&] {
            for (const auto& trigger : m_triggers) {
                sqlite3_exec(m_store.connection(), ("DROP TRIGGER temp." + trigger).c_str(),
                             nullptr, nullptr, nullptr);
            }
        });
    }
    ScopedRefusingTriggers(const ScopedRefusingTriggers&) = delete;
    ScopedRefusingTriggers& operator=(const ScopedRefusingTriggers&) = delete;

    // The tests assert this, so a store where no trigger could be made fails instead of passing
    // without a fault.
    bool refusing() const { return !m_triggers.empty(); }

private:
    // The store's tables but the full-text ones, read on its queue.
    std::vector<std::string> tables() const
    {
        std::vector<std::string> names;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_store.connection(),
                           "SELECT name FROM sqlite_master WHERE type='table' "
                           "AND sql NOT LIKE 'CREATE VIRTUAL%'",
                           -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        return names;
    }

    qm::SWDatabase& m_store;
    std::vector<std::string> m_triggers;
};

// The parameter is (write path index, fault index). gtest builds a fresh fixture for each case, so
// every case starts from newly seeded stores.
class StoreFaultTest : public testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {
protected:
    const WritePath& path() const { return writePaths()[std::get<0>(GetParam())]; }
    const Fault& fault() const { return faults()[std::get<1>(GetParam())]; }

    Stores m_stores;
};

TEST_P(StoreFaultTest, FailedWriteIsReportedAndTheOldRowsStay)
{
    auto& target = path().target(m_stores);
    const auto compared = comparedStores(path(), m_stores);
    // Snapshot taken on separate connections before the fault is in place.
    const auto before = rowsOf(compared);

    StoreResult written;
    bool struck = false;
    // Each fault is active only inside its branch and is removed before the checks. The lock and
    // trigger branches set struck themselves, after asserting that the lock is held or a trigger
    // exists. The disk branch asks the seam whether the fault was actually hit.
    if (fault().source == FaultSource::anotherConnection) {
        const qmtest::ScopedStoreLock lock(target.path());
        ASSERT_TRUE(lock.held());
        written = path().write(m_stores);
        struck = true;
    } else if (fault().source == FaultSource::trigger) {
        const ScopedRefusingTriggers triggers(target);
        ASSERT_TRUE(triggers.refusing());
        written = path().write(m_stores);
        struck = true;
    } else {
        const qmtest::ScopedStoreFault injected(target.fileName() + fault().fileSuffix,
                                                fault().operation, 1, fault().sqliteCode);
        written = path().write(m_stores);
        struck = injected.struck();
    }
    // The search store can write behind a call's return, so its writes are waited for before any
    // file is compared.
    m_stores.search.waitForWritesBehind();

    ASSERT_TRUE(struck) << "the fault never came: the write did not reach the file";
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(written.error(), qm::make_error_code(fault().expected)) << written.message();
    // Every compared store, the target first, must have exactly the rows it had before.
    EXPECT_EQ(rowsOf(compared), before);

    // The store stays writable: the same write again is stored, and another
    // connection sees it.
    EXPECT_STORED(path().write(m_stores));
    m_stores.search.waitForWritesBehind();
    // Compared with the target's rows, which before.front() holds since comparedStores puts the
    // target first.
    EXPECT_NE(rowsOf(target.path()), before.front());
}

// "<path> when <fault>" as a test name.
std::string pathWhenFault(std::string_view path, std::string_view fault)
{
    std::string name = std::string(path) + " when " + std::string(fault);
    for (char& c : name) {
        // The cast to unsigned char keeps bytes above 127, such as those of UTF-8 text, valid
        // input for std::isalnum.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

std::string caseName(const testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info)
{
    return pathWhenFault(writePaths()[std::get<0>(info.param)].name,
                         faults()[std::get<1>(info.param)].name);
}

// Combine yields every pair of indexes, so each of the 28 write paths meets each of the 5 faults.
INSTANTIATE_TEST_SUITE_P(EveryWritePath, StoreFaultTest,
                         testing::Combine(testing::Range<std::size_t>(0, writePaths().size()),
                                          testing::Range<std::size_t>(0, faults().size())),
                         caseName);

// Search rows that follow a profile-store commit and fail are rolled back and
// leave the search store marked unfinished, so that the next start fills them
// from the profile store; without the fault the mark goes with the commit.
TEST(FollowingSearchRowsFaultTest, RowsThatFailLeaveTheSearchStoreMarkedUnfinished)
{
    // The same checks run with and without the fault, and the expected values follow faulty.
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "search journal full" : "no fault");
        Stores stores;
        StoreResult written;
        {
            // The fault is made only in the faulty round and is destroyed at the end of the block,
            // before the checks.
            std::optional<qmtest::ScopedStoreFault> injected;
            if (faulty) {
                injected.emplace(stores.search.fileName() + "-journal", FileOperation::write, 1,
                                 SQLITE_FULL);
            }
            written = stores.wrapper.addCustomRulesDetails({Stores::rule("r3")});
        }

        // The profile store commits rule r3 either way; only the rows that follow in the search
        // store fail.
        EXPECT_NE(stores.data.getCustomRule("r3").value(), nullptr);
        EXPECT_EQ(written.ok(), !faulty) << written.message();
        // The fixture removed r1's and r2's search rows, so the profile has search rows only if
        // r3's were written, which happens without the fault.
        EXPECT_EQ(stores.search.getCustomRulesSearch(kProfileID).empty(), faulty);
        // A second SWSearchDatabase, opened afresh on the same home, reports restored() exactly
        // when the fault struck.
        EXPECT_EQ(qm::SWSearchDatabase().restored(), faulty);
    }
}

// Each write of search rows by rule that fails on the search store reports
// its own failure (the clearing of its stage that follows goes through) and
// leaves the store marked unfinished.
TEST(FollowingSearchRowsFaultTest, AWriteByRuleReportsItsOwnFailureAndKeepsTheMark)
{
    // Each write by rule: add r3, change r1's filter, remove r1.
    const std::vector<std::pair<const char*, std::function<StoreResult(Stores&)>>> writes = {
        {"add", [](Stores& s) { return s.wrapper.addCustomRulesDetails({Stores::rule("r3")}); }},
        {"update",
         [](Stores& s) {
             auto changed = Stores::rule("r1");
             changed->setFilter("changed");
             return s.wrapper.updateCustomRulesDetails({changed});
         }},
        {"remove", [](Stores& s) { return s.wrapper.removeCustomRulesDetails({"r1"}); }},
    };
    const std::vector<Fault> searchFaults = {
        {"search journal full", "-journal", FileOperation::write, SQLITE_FULL, StoreError::full},
        {"another connection's lock", "", FileOperation::write, SQLITE_OK, StoreError::busy,
         FaultSource::anotherConnection},
    };
    for (const auto& [name, write] : writes) {
        for (const auto& fault : searchFaults) {
            SCOPED_TRACE(pathWhenFault(name, fault.name));
            Stores stores;
            // The profile's search rows are rebuilt first, so update and remove have rows to
            // touch.
            EXPECT_STORED(stores.wrapper.addCurrentCustomRulesSearch(kProfileID));
            StoreResult written;
            if (fault.source == FaultSource::anotherConnection) {
                const qmtest::ScopedStoreLock lock(stores.search.path());
                ASSERT_TRUE(lock.held());
                written = write(stores);
            } else {
                const qmtest::ScopedStoreFault injected(stores.search.fileName() + fault.fileSuffix,
                                                        fault.operation, 1, fault.sqliteCode);
                written = write(stores);
                EXPECT_TRUE(injected.struck());
            }

            EXPECT_EQ(written.error(), qm::make_error_code(fault.expected)) << written.message();
            // The mark is read by a freshly opened search store, as in the test above.
            EXPECT_TRUE(qm::SWSearchDatabase().restored());
        }
    }
}

// Search rows written behind that fail are told (the search store posts
// kWriteBehindFailed) and leave the store marked unfinished.
TEST(WriteBehindFaultTest, RowsWrittenBehindThatFailAreToldAndKeepTheMark)
{
    Stores stores;
    EXPECT_STORED(stores.wrapper.addCurrentCustomRulesSearch(kProfileID));
    std::atomic<int> told = 0;
    // Observes only kWriteBehindFailed posted by this fixture's search store. The count is kept in
    // an atomic.
    const auto observation = platform::defaultCenter().addObserver(
        std::string(qm::SWSearchDatabase::kWriteBehindFailed), &stores.search,
        [&told](const platform::Notification&) { ++told; });
    {
        const qmtest::ScopedStoreFault full(stores.search.fileName() + "-journal",
                                            FileOperation::write, 1, SQLITE_FULL);
        // The profile's search rows go behind the removal.
        EXPECT_STORED(stores.wrapper.removeBlockerProfilesDetails({kProfileID}));
        // Waiting inside the block keeps the fault in place while the search rows are written
        // behind.
        stores.search.waitForWritesBehind();
        EXPECT_TRUE(full.struck());
    }

    // Exactly one notice for the one failed write behind.
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(qm::SWSearchDatabase().restored());
}

// A profile removal that cannot read its rules' identifiers (to journal their
// deletion) fails and changes nothing: profile, rules, search rows, journal.
TEST(ProfileRemovalFaultTest, UnreadRuleIdentifiersFailTheRemovalAndChangeNothing)
{
    Stores stores;
    // The three stores a profile removal can touch.
    const std::vector<qm::SWDatabase*> kept{&stores.data, &stores.cloud, &stores.search};
    const auto before = rowsOf(kept);

    StoreResult removed;
    {
        // A read of the profile store's file fails; this hits the read of the rules' identifiers
        // that the removal makes.
        const qmtest::ScopedStoreFault injected(stores.data.fileName(), FileOperation::read, 1,
                                                SQLITE_IOERR_READ);
        removed = stores.wrapper.removeBlockerProfilesDetails({kProfileID});
        EXPECT_TRUE(injected.struck());
    }
    stores.search.waitForWritesBehind();

    EXPECT_FALSE(removed.ok());
    EXPECT_EQ(rowsOf(kept), before);
}

// A profile and its rules go in one transaction: when the store takes the
// profile's row and refuses the rules' rows, no profile is left, nothing is
// journalled and no search row is written.
TEST(ProfileWithRulesFaultTest, RefusedRulesLeaveNoProfileAndNothingJournalled)
{
    Stores stores;
    const std::vector<qm::SWDatabase*> kept{&stores.data, &stores.cloud, &stores.search};
    const auto before = rowsOf(kept);
    auto rule = Stores::rule("r5");
    rule->setBlockerProfileID("q");

    StoreResult written;
    {
        // Only the CustomRules table refuses writes, so the profile's row goes in and the rules'
        // rows then fail in the same transaction.
        const ScopedRefusingTriggers refusing(stores.data, "CustomRules");
        ASSERT_TRUE(refusing.refusing());
        written =
            stores.wrapper.addBlockerProfileWithCustomRulesDetails(Stores::profile("q"), {rule});
    }
    stores.search.waitForWritesBehind();

    // The refused rule turns into a constraint error for the whole write.
    EXPECT_EQ(written.error(), qm::make_error_code(StoreError::constraint)) << written.message();
    EXPECT_EQ(rowsOf(kept), before);
}

// The profile store's write paths while another connection holds the journal:
// the change is stored, the edit reports that it was not journalled, and its
// items stay marked until their journal rows commit.
class JournalHeldTest : public testing::TestWithParam<std::size_t> {
protected:
    const WritePath& path() const { return writePaths()[GetParam()]; }
    // The in-turn getter runs on the data store's queue, as its callers' turns do.
    std::optional<qm::SWDataDatabase::UnjournalledChanges> marked()
    {
        return m_stores.data.queue().sync(
            [&] { return m_stores.data.getUnjournalledChangesInTurn(); });
    }

    Stores m_stores;
};

TEST_P(JournalHeldTest, TheEditIsStoredReportedAndKeepsItsMarks)
{
    const auto dataBefore = rowsOf(m_stores.data.path());
    const auto journalBefore = rowsOf(m_stores.cloud.path());

    StoreResult written;
    {
        // The lock on the journal is held only during the edit.
        const qmtest::ScopedStoreLock lock(m_stores.cloud.path());
        ASSERT_TRUE(lock.held());
        written = path().write(m_stores);
    }
    m_stores.search.waitForWritesBehind();

    // The error says the change was not journalled while stored() says it was kept; both hold at
    // once.
    EXPECT_EQ(written.error(), qm::make_error_code(StoreError::unjournalled)) << written.message();
    EXPECT_TRUE(written.stored());
    // The profile store changed while the journal did not.
    EXPECT_NE(rowsOf(m_stores.data.path()), dataBefore);
    EXPECT_EQ(rowsOf(m_stores.cloud.path()), journalBefore);
    const auto marks = marked();
    ASSERT_TRUE(marks);
    EXPECT_FALSE(marks->empty());

    // Journalling them fails while the journal is still held: the marks stay.
    {
        const qmtest::ScopedStoreLock lock(m_stores.cloud.path());
        ASSERT_TRUE(lock.held());
        EXPECT_FALSE(m_stores.wrapper.journalUnjournalledChanges().ok());
    }
    const auto kept = marked();
    ASSERT_TRUE(kept);
    // The failed retry leaves the same profile and rule marks as before.
    EXPECT_EQ(kept->blockerProfileIDs, marks->blockerProfileIDs);
    EXPECT_EQ(kept->ruleIDs, marks->ruleIDs);
    EXPECT_EQ(rowsOf(m_stores.cloud.path()), journalBefore);

    // With the lock gone the retry journals the changes, the journal gains rows and no marks
    // remain.
    EXPECT_STORED(m_stores.wrapper.journalUnjournalledChanges());
    EXPECT_NE(rowsOf(m_stores.cloud.path()), journalBefore);
    ASSERT_TRUE(marked());
    EXPECT_TRUE(marked()->empty());
}

// Chosen by the "profile store:" prefix, so renaming a write path changes whether it runs here.
std::vector<std::size_t> profileStorePaths()
{
    std::vector<std::size_t> indexes;
    for (std::size_t index = 0; index < writePaths().size(); ++index) {
        if (std::string_view(writePaths()[index].name).starts_with("profile store:")) {
            indexes.push_back(index);
        }
    }
    return indexes;
}

std::string journalHeldName(const testing::TestParamInfo<std::size_t>& info)
{
    return pathWhenFault(writePaths()[info.param].name, "the journal is held");
}

// One case per profile-store path, named after the path with "the journal is held".
INSTANTIATE_TEST_SUITE_P(EveryEdit, JournalHeldTest, testing::ValuesIn(profileStorePaths()),
                         journalHeldName);

// One read whose result is written, uploaded or acted on: how many items it
// found (a single item: 1, or 0 for none); nothing when it failed.
using Found = std::optional<std::size_t>;

// A list read gives its size, and a failed read gives no value.
template <typename Rows> Found found(const std::optional<std::vector<Rows>>& rows)
{
    return rows ? Found(rows->size()) : std::nullopt;
}

// A single-item read gives 1 for an item and 0 for none, so "none" stays distinct from a failed
// read.
template <typename Item> Found found(const std::optional<std::shared_ptr<Item>>& item)
{
    return item ? Found(*item ? 1 : 0) : std::nullopt;
}

// A count is taken as the number of items it counts.
Found found(const std::optional<std::int64_t>& count)
{
    return count ? Found(static_cast<std::size_t>(*count)) : std::nullopt;
}

// One read: the store whose file the fault hits and the read with its found count.
struct ReadPath {
    const char* name;
    std::function<qm::SWDatabase&(Stores&)> target;
    std::function<Found(Stores&)> read;
};

// Built once; each of the 16 reads meets each read fault. Each must find at least one item without
// a fault, which the test asserts first.
const std::vector<ReadPath>& readPaths()
{
    using qm::BlockerAction;
    static const std::vector<ReadPath> paths = {
        {"profiles by identifier", dataStore,
         [](Stores& s) {
             // Asks for p and q; only p exists, so the read finds one.
             return found(s.data.getBlockerProfilesWithIDs({kProfileID, "q"}));
         }},
        {"rules by identifier", dataStore,
         [](Stores& s) {
             return found(s.data.getCustomRulesWithIDs({"r1", "r2"}));
         }},
        {"one rule", dataStore, [](Stores& s) { return found(s.data.getCustomRule("r1")); }},
        {"rules of an action", dataStore,
         [](Stores& s) {
             return found(s.data.getCustomRulesByType(kProfileID, BlockerAction::blockContent));
         }},
        {"rules of an action in turn", dataStore,
         [](Stores& s) {
             return found(s.data.queue().sync([&] {
                 return s.data.getCustomRulesByTypeInTurn(kProfileID, BlockerAction::blockContent);
             }));
         }},
        {"profile records", journalStore,
         [](Stores& s) { return found(s.cloud.getBlockerProfileRecords(10)); }},
        {"rule records", journalStore,
         [](Stores& s) { return found(s.cloud.getCustomRuleRecords(10)); }},
        {"one profile record", journalStore,
         [](Stores& s) { return found(s.cloud.getBlockerProfileRecord(kProfileID)); }},
        {"one rule record", journalStore,
         [](Stores& s) { return found(s.cloud.getCustomRuleRecord("r1")); }},
        {"profile records by identifier", journalStore,
         [](Stores& s) { return found(s.cloud.getBlockerProfileRecordsWithIDs({kProfileID})); }},
        {"rule records by identifier", journalStore,
         [](Stores& s) {
             return found(s.cloud.getCustomRuleRecordsWithIDs({"r1", "r2"}));
         }},
        {"journaled profile identifiers", journalStore,
         [](Stores& s) {
             return found(s.cloud.queue().sync([&] {
                 // p is journalled by the fixture and q is not.
                 return s.cloud.getBlockerProfileRecordIDsInTurn({kProfileID, "q"});
             }));
         }},
        {"journaled rule identifiers", journalStore,
         [](Stores& s) {
             return found(s.cloud.queue().sync([&] {
                 return s.cloud.getCustomRuleRecordIDsInTurn({"r1", "r3"});
             }));
         }},
        {"record fields", journalStore,
         [](Stores& s) { return found(s.cloud.getRecordField("r1")); }},
        {"profile record count", journalStore,
         [](Stores& s) { return found(s.cloud.getBlockerProfileRecordsCount()); }},
        {"rule record count", journalStore,
         [](Stores& s) { return found(s.cloud.getCustomRuleRecordsCount()); }},
    };
    return paths;
}

// A step that fails: another connection's exclusive lock (the store's
// time-out is 0), or a read of the file that fails.
struct ReadFault {
    const char* name;
    // true for another connection's exclusive lock, false for a failed read of the store's file
    // through the seam.
    bool lockedByAnother;
};

const ReadFault kReadFaults[] = {
    {"another connection holds an exclusive lock", true},
    {"the file cannot be read", false},
};

class StoreReadFaultTest : public testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {
protected:
    StoreReadFaultTest()
    {
        auto field = std::make_shared<qm::RecordField>();
        field->recordID = "r1";
        field->data = qmtest::bytesOf("fields");
        // Gives r1 a record field, so the "record fields" read finds an item.
        EXPECT_STORED(m_stores.wrapper.processSyncRecordDetails({field}, {}, {}));
    }

    const ReadPath& path() const { return readPaths()[std::get<0>(GetParam())]; }
    const ReadFault& fault() const { return kReadFaults[std::get<1>(GetParam())]; }

    Stores m_stores;
};

TEST_P(StoreReadFaultTest, FailedReadGivesNothingNeverNone)
{
    // A failed read counts as 0 through value_or, so a read that fails or finds nothing without a
    // fault also fails this precondition.
    ASSERT_GT(path().read(m_stores).value_or(0), 0U) << "without a fault the read finds items";
    auto& target = path().target(m_stores);

    Found read;
    if (fault().lockedByAnother) {
        // An exclusive lock blocks reading as well, and with the time-out at 0 the step fails at
        // once.
        const qmtest::ScopedStoreLock lock(target.path(), qmtest::StoreLock::exclusive);
        ASSERT_TRUE(lock.held());
        read = path().read(m_stores);
    } else {
        const qmtest::ScopedStoreFault injected(target.fileName(), FileOperation::read, 1,
                                                SQLITE_IOERR_READ);
        read = path().read(m_stores);
        ASSERT_TRUE(injected.struck()) << "the read never reached the file";
    }

    // The failure must come back as no value, not as zero items.
    EXPECT_EQ(read, std::nullopt);
    // Once the fault is gone the same read finds its items again.
    EXPECT_GT(path().read(m_stores).value_or(0), 0U) << "the next read finds them again";
}

std::string readCaseName(const testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info)
{
    return pathWhenFault(readPaths()[std::get<0>(info.param)].name,
                         kReadFaults[std::get<1>(info.param)].name);
}

INSTANTIATE_TEST_SUITE_P(EveryReadPath, StoreReadFaultTest,
                         testing::Combine(testing::Range<std::size_t>(0, readPaths().size()),
                                          testing::Range<std::size_t>(0, std::size(kReadFaults))),
                         readCaseName);

// A journal write whose look-up of the known records cannot read fails and
// writes nothing: the record is never taken for unknown and added twice.
TEST(JournalLookUpFaultTest, AnUnreadLookUpFailsAndWritesNoSecondRow)
{
    // r1 already has a journal record from the fixture, the one the "one rule record" read finds.
    Stores stores;
    const auto before = rowsOf(stores.cloud.path());

    StoreResult written;
    {
        const qmtest::ScopedStoreFault injected(stores.cloud.fileName(), FileOperation::read, 1,
                                                SQLITE_IOERR_READ);
        // The writer works directly on the journal store. Its look-up of known records is the read
        // that fails, so it must not add a second row for r1.
        written = qm::SyncJournalWriter(stores.cloud)
                      .journalCustomRules({Stores::rule("r1")}, qm::SyncRecordOperation::save);
        EXPECT_TRUE(injected.struck());
    }

    EXPECT_FALSE(written.ok());
    EXPECT_EQ(rowsOf(stores.cloud.path()), before);
}

// A schema migration whose column cannot be added reports the fault and adds
// it on the next run; columns already there are passed over without a fault.
TEST(MigrationFaultTest, ColumnThatCannotBeAddedIsReportedAndAddedOnTheNextRun)
{
    struct Migration {
        const char* name;
        std::function<qm::SWDatabase&(Stores&)> store;
        const char* table;
        const char* column;
        std::function<StoreResult(Stores&)> migrate;
    };
    const std::vector<Migration> migrations = {
        {"profile store", dataStore, "BlockerProfiles", "smBannerHide",
         [](Stores& s) { return s.data.processMigration(); }},
        {"journal", journalStore, "CustomRuleRecords", "failures",
         [](Stores& s) { return s.cloud.processMigration(); }},
    };
    for (const auto& migration : migrations) {
        SCOPED_TRACE(migration.name);
        Stores stores;
        auto& store = migration.store(stores);
        const std::string count = "SELECT COUNT(*) FROM pragma_table_info('" +
                                  std::string(migration.table) + "') WHERE name='" +
                                  migration.column + "'";
        // A first run makes sure the column exists before it is dropped on a separate connection,
        // which must report no error.
        EXPECT_STORED(migration.migrate(stores));
        ASSERT_EQ(qmtest::runSql(store.path(), "ALTER TABLE " + std::string(migration.table) +
                                                   " DROP COLUMN " + migration.column),
                  std::nullopt);

        StoreResult migrated;
        {
            // The journal's write fails with a full disk during the migration that would add the
            // column back.
            const qmtest::ScopedStoreFault injected(store.fileName() + "-journal",
                                                    FileOperation::write, 1, SQLITE_FULL);
            migrated = migration.migrate(stores);
            EXPECT_TRUE(injected.struck());
        }
        EXPECT_EQ(migrated.error(), qm::make_error_code(StoreError::full)) << migrated.message();
        // Read on a connection of its own, the column is still missing after the failed run.
        EXPECT_EQ(qmtest::queryInteger(store.path(), count), 0);

        // A run without the fault adds the column.
        EXPECT_STORED(migration.migrate(stores));
        EXPECT_EQ(qmtest::queryInteger(store.path(), count), 1);
    }
}

// The table above proves something only when each write changes its rows.
class StoreWritePathTest : public testing::TestWithParam<std::size_t> {
protected:
    Stores m_stores;
};

TEST_P(StoreWritePathTest, WriteWithoutFaultChangesItsStore)
{
    const auto& path = writePaths()[GetParam()];
    // Only the target's file is compared; the write must change its rows.
    const auto before = rowsOf(path.target(m_stores).path());

    EXPECT_STORED(path.write(m_stores));
    m_stores.search.waitForWritesBehind();

    EXPECT_NE(rowsOf(path.target(m_stores).path()), before) << path.name;
}

// One case per write path, named by its index.
INSTANTIATE_TEST_SUITE_P(EveryWritePath, StoreWritePathTest,
                         testing::Range<std::size_t>(0, writePaths().size()));

} // namespace
