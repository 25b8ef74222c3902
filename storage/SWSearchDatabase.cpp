/*
 * Keeps the full-text store "search": the full-text table CustomRulesSearch and a plain table
 * CustomRulesSearchIDs that holds each row's profile and rule identifiers under the same docid.
 * Every write keeps the two in step. Removals delete identifier rows before full-text rows, and
 * additions number new rows past the largest stored docid and write both tables. Writes over many
 * rules stage their identifiers in a temporary table so that one statement covers them. Reads run
 * synchronously through queue(). writeBehind runs a transaction on a background thread, while a
 * marker file beside the store stays present during such writes and after one fails. When the
 * marker is found at start, the store is set restored until markRefilled.
 */
#include "storage/SWSearchDatabase.h"

#include "model/SWGlobals.h"
#include "platform/FileDescriptor.h"
#include "platform/NoDestructor.h"
#include "platform/NotificationCenter.h"
#include "storage/SearchQuery.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <future>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace qm {
namespace {

constexpr const char* kSearchQueueLabel = "com.kestrelmoor.osx.Quillmere.SearchDatabaseQueue";

// Which rows a removal takes: a condition on CustomRulesSearch. One without
// a full-text match holds for the identifier table's own columns as well,
// which are read faster than the full-text rows.
struct RowCondition {
    // A condition with a MATCH can only be evaluated on the full-text table, so removalsWhere
    // selects the identifier rows through it by docid; otherwise the same text applies to both
    // tables.
    std::string_view where;
    bool matchesText = false;
};
// Two parameters each, bound by bindIdentifierMatch: the match phrase, which goes through the
// index, then the exact value, which keeps only rows whose column equals the identifier.
constexpr RowCondition kRowsOfRule{"ruleID MATCH ? AND ruleID=?", true};
constexpr RowCondition kRowsOfProfile{"blockerProfileID MATCH ? AND blockerProfileID=?", true};

// The rules of one set-based write, kept by the connection: a rule's row
// (the last given for it) and its new content, if any.
constexpr const char* kCreateStage = "CREATE TEMP TABLE IF NOT EXISTS SearchRuleStage "
                                     "(ruleID TEXT PRIMARY KEY, content TEXT) WITHOUT ROWID";
constexpr const char* kClearStage = "DELETE FROM temp.SearchRuleStage";
// The primary key makes a repeated ruleID replace its earlier row: staging ("a","x") then
// ("a","y") leaves a with y.
constexpr const char* kStageRule = "INSERT OR REPLACE INTO temp.SearchRuleStage VALUES (?,?)";
// No MATCH and no parameters, so both deletes use it as it stands against the staged ruleIDs.
constexpr RowCondition kRowsOfStagedRules{"ruleID IN (SELECT ruleID FROM temp.SearchRuleStage)"};
// Rows whose text is already the staged one are left alone: rewriting a
// full-text row tokenises it twice.
constexpr const char* kUpdateStagedRows =
    "UPDATE CustomRulesSearch SET content=(SELECT staged.content FROM temp.SearchRuleStage "
    "AS staged WHERE staged.ruleID=CustomRulesSearch.ruleID) "
    "WHERE ruleID IN (SELECT ruleID FROM temp.SearchRuleStage) "
    "AND content IS NOT (SELECT staged.content FROM temp.SearchRuleStage "
    "AS staged WHERE staged.ruleID=CustomRulesSearch.ruleID)";

// Each full-text row's identifiers by docid, written beside the rows: a
// search reads its hits' identifiers here instead of from the full-text
// content rows, which hold each rule's text as well. A file of an earlier
// version gets the template's table, filled from the rows, when the store
// opens.
constexpr std::string_view kIdentifierTable = "CustomRulesSearchIDs";
constexpr const char* kCreateIdentifierTable =
    "CREATE TABLE CustomRulesSearchIDs "
    "(docid INTEGER PRIMARY KEY, blockerProfileID TEXT, ruleID TEXT)";
// Copies the existing rows with their own docids, so identifier rows and full-text rows share
// numbers from the start.
constexpr const char* kFillIdentifierTable =
    "INSERT INTO CustomRulesSearchIDs SELECT docid, blockerProfileID, ruleID FROM "
    "CustomRulesSearch";
// max() over no rows yields one row holding NULL, read back as 0, so the first added row gets
// docid 1.
constexpr const char* kLastDocid = "SELECT max(docid) FROM CustomRulesSearch_content";
constexpr const char* kAddIdentifiers = "INSERT INTO CustomRulesSearchIDs VALUES (?,?,?)";

// One docid parameter; without a MATCH it applies directly to both tables.
constexpr RowCondition kRowOfDocid{"docid=?"};
// The docid is given explicitly so the identifier row written beside it can use the same number.
constexpr const char* kAddRow =
    "INSERT INTO CustomRulesSearch (docid, content, blockerProfileID, ruleID) VALUES (?,?,?,?)";

// What tells two rows apart: their three columns as written.
std::string rowKey(std::string_view content, std::string_view blockerProfileID,
                   std::string_view ruleID)
{
    std::string key;
    key.reserve(content.size() + blockerProfileID.size() + ruleID.size() + 2);
    // The NUL separators keep differently split columns apart: ("ab","c") and ("a","bc") give
    // "ab\0c" and "a\0bc", as long as no text contains a NUL.
    key.append(content).append(1, '\0').append(blockerProfileID).append(1, '\0').append(ruleID);
    return key;
}

std::string rowKey(const CustomRuleSearch& row)
{
    // An absent column counts as empty, as textOrEmpty writes it, so an absent and an empty value
    // give the same key.
    return rowKey(row.content().value_or(""), row.blockerProfileID().value_or(""),
                  row.ruleID().value_or(""));
}

struct StoredRow {
    sqlite3_int64 docid;
    std::string key;
};

// Views into the caller's strings, which must outlive the write that binds them.
struct StagedRule {
    std::string_view ruleID;
    std::string_view content;
};

void bindIdentifierMatch(ParameterBinder& binder, std::string_view identifier)
{
    binder.text(identifierPhrase(identifier)).text(identifier);
}

// The deletes of the rows a condition selects: their identifiers first,
// while the rows still tell which they are, then the rows.
std::array<std::string, 2> removalsWhere(const RowCondition& condition)
{
    // For kRowsOfRule the first delete becomes "DELETE FROM CustomRulesSearchIDs WHERE docid IN
    // (SELECT docid FROM CustomRulesSearch WHERE ruleID MATCH ? AND ruleID=?)". Both statements
    // take the same parameters, so one bind serves both.
    const std::string where(condition.where);
    return {condition.matchesText ? "DELETE FROM CustomRulesSearchIDs WHERE docid IN "
                                    "(SELECT docid FROM CustomRulesSearch WHERE " +
                                        where + ")"
                                  : "DELETE FROM CustomRulesSearchIDs WHERE " + where,
            "DELETE FROM CustomRulesSearch WHERE " + where};
}

template <typename Bind = decltype(kNoParameters)>
StoreResult removeRowsWhere(SWDatabase& database, const RowCondition& condition,
                            const Bind& bind = kNoParameters)
{
    const auto removals = removalsWhere(condition);
    // The identifier delete must run first: its subquery finds docids through the full-text rows
    // that the second statement removes.
    return allOf([&] { return runStatement(database, removals[0], bind); },
                 [&] { return runStatement(database, removals[1], bind); });
}

// removeRowsWhere once for each element.
template <typename Elements, typename Bind>
StoreResult removeRowsWhereForEach(SWDatabase& database, const RowCondition& condition,
                                   const Elements& elements, const Bind& bind)
{
    // runBatch takes every element through the identifier delete before any full-text row goes,
    // which keeps the same order for each element.
    const auto removals = removalsWhere(condition);
    return allOf([&] { return runBatch(database, removals[0], elements, bind); },
                 [&] { return runBatch(database, removals[1], elements, bind); });
}

StoreResult removeByIdentifierMatch(SWDatabase& database, const RowCondition& condition,
                                    const std::vector<std::string>& identifiers)
{
    return removeRowsWhereForEach(database, condition, identifiers,
                                  [](ParameterBinder& binder, const std::string& identifier) {
                                      bindIdentifierMatch(binder, identifier);
                                  });
}

// Runs `write` once over the staged rules. An empty identifier names no rule
// and is left out. Nothing is written when the rules cannot all be staged.
// The first failure; the stage is cleared in any case.
template <typename Write>
StoreResult writeStagedRules(SWDatabase& database, const std::vector<StagedRule>& rules,
                             const Write& write)
{
    std::vector<StagedRule> named;
    named.reserve(rules.size());
    std::copy_if(rules.begin(), rules.end(), std::back_inserter(named),
                 [](const StagedRule& rule) { return !rule.ruleID.empty(); });
    // When every identifier is empty, success is returned without creating or touching the stage.
    if (named.empty()) {
        return {};
    }
    // The stage is created once per connection, then emptied of any rows a previous write left,
    // then filled, and only then written from.
    const auto written =
        allOf([&] { return runStatement(database, kCreateStage); },
              [&] { return runStatement(database, kClearStage); },
              [&] {
                  return runBatch(database, kStageRule, named,
                                  [](ParameterBinder& binder, const StagedRule& rule) {
                                      binder.text(rule.ruleID).text(rule.content);
                                  });
              },
              write);
    auto cleared = runStatement(database, kClearStage);
    // A failed write is returned ahead of the clearing's result; otherwise the clearing's result
    // decides.
    return written ? cleared : written;
}

} // namespace

SWSearchDatabase& SWSearchDatabase::sharedInstance()
{
    // Never destroyed: work on a global queue (a sync pass) may still use it at exit.
    static platform::NoDestructor<SWSearchDatabase> database;
    return database.get();
}

SWSearchDatabase::SWSearchDatabase()
    : SWDatabase("search", dataFolder(), kSearchQueueLabel, ConnectionUse::onItsQueue,
                 IntegrityCheck::beforeFirstWrite)
{
    connect();
    // A marker left at start means earlier writes behind did not finish. Keeping it means releases
    // leave the file in place until markRefilled.
    if (std::filesystem::exists(unfinishedMarker())) {
        databaseLog().error("Database: search rows written behind were left unfinished");
        setRestored(true);
        m_markKept = true;
    }
}

SWSearchDatabase::~SWSearchDatabase()
{
    // A std::thread still joinable when destroyed ends the program, so the writer is joined first.
    waitForWritesBehind();
}

SWSearchDatabase::UnfinishedMark::UnfinishedMark(SWSearchDatabase& store)
    : m_store(&store)
{
}

SWSearchDatabase::UnfinishedMark::UnfinishedMark(UnfinishedMark&& other) noexcept
    : m_store(std::exchange(other.m_store, nullptr))
{
}

SWSearchDatabase::UnfinishedMark::~UnfinishedMark()
{
    if (m_store) {
        m_store->releaseMark();
    }
}

SWSearchDatabase::UnfinishedMark SWSearchDatabase::markUnfinished()
{
    const std::lock_guard lock(m_markMutex);
    // Only the first outstanding mark creates the file, and only when it is not already kept. A
    // failed open is logged, but the count still rises and the mark is still returned.
    if (m_marks++ == 0 && !m_markKept) {
        const platform::FileDescriptor marker(
            ::open(unfinishedMarker().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        if (!marker.valid()) {
            databaseLog().error("Database: the mark of unfinished search writes could not be made");
        }
    }
    return UnfinishedMark(*this);
}

void SWSearchDatabase::releaseMark()
{
    const std::lock_guard lock(m_markMutex);
    // The last release removes the file unless a failure or a leftover from an earlier run has
    // kept it.
    if (--m_marks == 0 && !m_markKept) {
        removeUnfinishedMarker();
    }
}

StoreResult SWSearchDatabase::runFollowingTransaction(const std::function<StoreResult()>& writes)
{
    auto written = runTransaction(*this, writes);
    if (!written) {
        const std::lock_guard lock(m_markMutex);
        // A failed transaction keeps the marker through every later release, so the next start
        // finds it.
        m_markKept = true;
    }
    return written;
}

void SWSearchDatabase::waitForWritesBehind()
{
    const std::lock_guard lock(m_writerMutex);
    if (m_writer.joinable()) {
        m_writer.join();
    }
}

void SWSearchDatabase::writeBehind(std::function<StoreResult()> writes)
{
    // Holding this mutex while joining and starting keeps at most one writer thread at a time.
    const std::lock_guard lock(m_writerMutex);
    // The previous writer holds queue() already and needs nothing else.
    if (m_writer.joinable()) {
        m_writer.join();
    }
    // The caller waits until the new thread is inside queue().sync, so work the caller then sends
    // through queue() runs after these writes.
    std::promise<void> holding;
    const auto held = holding.get_future();
    // The mark is taken before the thread starts and lives in the thread's callable, so it is
    // released once that callable goes.
    m_writer = std::thread([this, mark = markUnfinished(), writes = std::move(writes),
                            holding = std::move(holding)]() mutable {
        queue().sync([&] {
            holding.set_value();
            if (const auto written = runFollowingTransaction(writes); !written) {
                databaseLog().error("Database: search rows written behind failed: " +
                                    written.message());
                // Failures are posted with this store as the sender, since no caller is waiting
                // for the result.
                platform::defaultCenter().post(std::string(kWriteBehindFailed), this);
            }
        });
    });
    held.wait();
}

bool SWSearchDatabase::markRefilled()
{
    setRestored(false);
    const std::lock_guard lock(m_markMutex);
    m_markKept = false;
    // While marks are outstanding the file stays for the last release to remove. Otherwise it is
    // removed now, and a file that is already gone counts as removed.
    return m_marks > 0 || removeUnfinishedMarker();
}

std::filesystem::path SWSearchDatabase::unfinishedMarker() const
{
    auto marker = path();
    // A store at path P gets the marker P-unfinished beside it.
    marker += "-unfinished";
    return marker;
}

bool SWSearchDatabase::removeUnfinishedMarker() const
{
    std::error_code error;
    std::filesystem::remove(unfinishedMarker(), error);
    if (error) {
        databaseLog().error(
            "Database: the mark of unfinished search writes could not be removed: " +
            error.message());
        return false;
    }
    return true;
}

void SWSearchDatabase::reportWrite(const StoreResult& written, std::string_view failure)
{
    if (!written) {
        // The store logged the error itself.
        SWGlobals::log().error(std::string(failure));
    }
}

bool SWSearchDatabase::checkTables()
{
    if (tableExists("CustomRulesSearch") &&
        (tableExists(kIdentifierTable) || addIdentifierTable())) {
        return true;
    }
    databaseLog().error("Checking " + fileName() + " tables and data failed");
    return false;
}

bool SWSearchDatabase::addIdentifierTable()
{
    databaseLog().debug("Database " + fileName() + " adds " + std::string(kIdentifierTable));
    return queue()
        .sync([&] {
            // Creating and filling in one transaction means a failed fill leaves no empty
            // identifier table behind.
            return runTransaction(*this, [&] {
                return allOf([&] { return runStatement(*this, kCreateIdentifierTable); },
                             [&] { return runStatement(*this, kFillIdentifierTable); });
            });
        })
        .ok();
}

CustomRuleSearch SWSearchDatabase::customRuleSearchFromRow(sqlite3_stmt* statement)
{
    CustomRuleSearch row;
    // These indices rely on SELECT * giving content, blockerProfileID and ruleID in that order.
    row.setContent(columnText(statement, 0));
    row.setBlockerProfileID(columnText(statement, 1));
    row.setRuleID(columnText(statement, 2));
    return row;
}

std::vector<CustomRuleSearch> SWSearchDatabase::searchCustomRulesSearch(std::string_view query)
{
    return queue().sync([&] {
        return queryRows(
            *this, "SELECT * FROM CustomRulesSearch WHERE CustomRulesSearch MATCH ?",
            [&](ParameterBinder& binder) { binder.text(query); }, customRuleSearchFromRow);
    });
}

std::vector<std::string> SWSearchDatabase::searchCustomRuleIDs(std::string_view query,
                                                               std::string_view blockerProfileID)
{
    // The full-text query gives the matching rows' docids, in the index's
    // order; their identifiers are read from the identifier table by docid,
    // which is cheaper than the virtual table handing over each row's
    // columns. Like searchCustomRulesSearch(), a query that is no full-text
    // query ends the rows quietly.
    // Rows of other profiles are passed over without copying their text.
    auto rows = queue().sync([&] {
        return queryRows(
            *this,
            "SELECT ids.blockerProfileID, ids.ruleID FROM CustomRulesSearch AS found "
            "JOIN CustomRulesSearchIDs AS ids ON ids.docid=found.docid "
            "WHERE CustomRulesSearch MATCH ? ORDER BY found.docid",
            [&](ParameterBinder& binder) { binder.text(query); },
            [&](sqlite3_stmt* statement) {
                // Rows of other profiles become empty entries without their ruleID being copied;
                // the loop below drops them.
                return columnTextIs(statement, 0, blockerProfileID)
                           ? std::optional(columnText(statement, 1))
                           : std::nullopt;
            });
    });
    std::vector<std::string> ruleIDs;
    ruleIDs.reserve(rows.size());
    for (auto& ruleID : rows) {
        if (ruleID) {
            ruleIDs.push_back(std::move(*ruleID));
        }
    }
    return ruleIDs;
}

std::vector<CustomRuleSearch>
SWSearchDatabase::getCustomRulesSearch(std::string_view blockerProfileID)
{
    return queue().sync([&] {
        return queryRows(
            *this, "SELECT * FROM CustomRulesSearch WHERE " + std::string(kRowsOfProfile.where),
            [&](ParameterBinder& binder) { bindIdentifierMatch(binder, blockerProfileID); },
            customRuleSearchFromRow);
    });
}

StoreResult SWSearchDatabase::addCustomRulesSearch(const std::vector<CustomRuleSearch>& rows)
{
    if (rows.empty()) {
        return {};
    }
    // readRows returns nothing on a failed read, and that case goes to lastError.
    const auto lastDocid = readRows(*this, kLastDocid, kNoParameters, [](sqlite3_stmt* statement) {
        return sqlite3_column_int64(statement, 0); // none stored: 0
    });
    // An empty list is also taken as failure, since max() always yields one row.
    if (!lastDocid || lastDocid->empty()) {
        return lastError();
    }
    // Each row takes the next docid, as the full-text table would give it,
    // and its identifiers go beside it under the same docid.
    struct NumberedRow {
        sqlite3_int64 docid;
        const CustomRuleSearch* row;
    };
    std::vector<NumberedRow> numbered;
    numbered.reserve(rows.size());
    for (const auto& row : rows) {
        // Numbers run on from the largest stored docid: with 41 stored and three rows, they get
        // 42, 43 and 44.
        numbered.push_back({lastDocid->front() + std::ssize(numbered) + 1, &row});
    }
    // The full-text rows go in first, then the identifier rows under the same docids.
    return allOf(
        [&] {
            return runBatch(*this, kAddRow, numbered,
                            [](ParameterBinder& binder, const NumberedRow& entry) {
                                binder.integer64(entry.docid)
                                    .textOrEmpty(entry.row->content())
                                    .textOrEmpty(entry.row->blockerProfileID())
                                    .textOrEmpty(entry.row->ruleID());
                            });
        },
        [&] {
            return runBatch(*this, kAddIdentifiers, numbered,
                            [](ParameterBinder& binder, const NumberedRow& entry) {
                                binder.integer64(entry.docid)
                                    .textOrEmpty(entry.row->blockerProfileID())
                                    .textOrEmpty(entry.row->ruleID());
                            });
        });
}

StoreResult SWSearchDatabase::updateCustomRulesSearch(const std::vector<CustomRuleSearch>& rows)
{
    std::vector<StagedRule> rules;
    rules.reserve(rows.size());
    for (const auto& row : rows) {
        // A row without a ruleID stages an empty identifier and is dropped. With repeated ruleIDs
        // the last row's content wins, and every stored row carrying that ruleID, whatever its
        // profile, receives it.
        rules.push_back({row.ruleID() ? std::string_view(*row.ruleID()) : std::string_view(),
                         row.content() ? std::string_view(*row.content()) : std::string_view()});
    }
    // A row keeps its docid: its identifiers stay as they are.
    return writeStagedRules(*this, rules, [&] { return runStatement(*this, kUpdateStagedRows); });
}

StoreResult
SWSearchDatabase::removeSpecificCustomRulesSearch(const std::vector<std::string>& ruleIDs)
{
    std::vector<StagedRule> rules;
    rules.reserve(ruleIDs.size());
    for (const auto& ruleID : ruleIDs) {
        // Only the identifiers matter here; the empty content is staged but never read.
        rules.push_back({ruleID, {}});
    }
    return writeStagedRules(*this, rules,
                            [&] { return removeRowsWhere(*this, kRowsOfStagedRules); });
}

StoreResult SWSearchDatabase::replaceCustomRulesSearch(std::string_view blockerProfileID,
                                                       const std::vector<CustomRuleSearch>& rows)
{
    const auto stored = readRows(
        *this,
        "SELECT docid, content, ruleID FROM CustomRulesSearch WHERE " +
            std::string(kRowsOfProfile.where),
        [&](ParameterBinder& binder) { bindIdentifierMatch(binder, blockerProfileID); },
        [&](sqlite3_stmt* statement) {
            // The profile's own identifier goes into the key, since the condition selects only
            // rows whose blockerProfileID equals it.
            return StoredRow{
                sqlite3_column_int64(statement, 0),
                rowKey(columnText(statement, 1), blockerProfileID, columnText(statement, 2))};
        });
    if (!stored) {
        // When the stored rows cannot be read, the profile's rows are all removed and every given
        // row is added.
        return allOf(
            [&] {
                return removeCustomRulesSearchByBlockerProfileIDs({std::string(blockerProfileID)});
            },
            [&] { return addCustomRulesSearch(rows); });
    }
    // How many rows of each kind are wanted and not yet there.
    std::unordered_map<std::string, std::size_t> wanted;
    wanted.reserve(rows.size());
    for (const auto& row : rows) {
        // The keys are counted as a multiset, so repeated identical rows are kept as many times as
        // they are wanted.
        ++wanted[rowKey(row)];
    }
    std::vector<sqlite3_int64> removed;
    for (const auto& row : *stored) {
        const auto kept = wanted.find(row.key);
        // Example: stored A, A, B against wanted A, C gives wanted {A:1, C:1}. The first A is
        // kept, the second A and B are removed, and the loop below adds only C. A given row naming
        // another profile never matches a stored key and is always added.
        if (kept != wanted.end() && kept->second > 0) {
            --kept->second;
        } else {
            removed.push_back(row.docid);
        }
    }
    std::vector<CustomRuleSearch> added;
    for (const auto& row : rows) {
        // Every key is already in the map from the counting above, so no zero entry is made here.
        auto& missing = wanted[rowKey(row)];
        if (missing > 0) {
            --missing;
            added.push_back(row);
        }
    }
    return allOf(
        [&] {
            // Removals come before additions, which then take docids past the largest one left.
            return removeRowsWhereForEach(
                *this, kRowOfDocid, removed,
                [](ParameterBinder& binder, sqlite3_int64 docid) { binder.integer64(docid); });
        },
        [&] { return addCustomRulesSearch(added); });
}

StoreResult SWSearchDatabase::removeCustomRuleSearch(std::string_view ruleID)
{
    return removeRowsWhere(*this, kRowsOfRule,
                           [&](ParameterBinder& binder) { bindIdentifierMatch(binder, ruleID); });
}

StoreResult SWSearchDatabase::removeCustomRulesSearchByBlockerProfileIDs(
    const std::vector<std::string>& blockerProfileIDs)
{
    return removeByIdentifierMatch(*this, kRowsOfProfile, blockerProfileIDs);
}

StoreResult SWSearchDatabase::removeCustomRulesSearchOfOtherBlockerProfiles(
    const std::vector<std::string>& blockerProfileIDs)
{
    // One parameter per profile kept: there are at most a few thousand.
    std::string condition = "blockerProfileID NOT IN (";
    for (std::size_t index = 0; index < blockerProfileIDs.size(); ++index) {
        condition += index == 0 ? "?" : ",?";
    }
    condition += ")";
    // The condition has no MATCH, so removalsWhere applies it directly to the identifier table,
    // which has its own blockerProfileID column.
    return removeRowsWhere(*this, {condition}, [&](ParameterBinder& binder) {
        for (const auto& blockerProfileID : blockerProfileIDs) {
            binder.text(blockerProfileID);
        }
    });
}

StoreResult SWSearchDatabase::removeAllCustomRulesSearch()
{
    // The identifier rows are deleted first, in the same order removalsWhere uses.
    return allOf([&] { return runStatement(*this, "DELETE FROM CustomRulesSearchIDs"); },
                 [&] { return runStatement(*this, "DELETE FROM CustomRulesSearch"); });
}

} // namespace qm
