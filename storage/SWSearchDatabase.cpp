#include "storage/SWSearchDatabase.h"

#include "platform/FileDescriptor.h"
#include "platform/Log.h"
#include "platform/NoDestructor.h"
#include "storage/SearchQuery.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

#include <algorithm>
#include <fcntl.h>
#include <future>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace qm {
namespace {

constexpr const char* kQueueLabel = "com.kestrelmoor.osx.Quillmere.SearchDatabaseQueue";

constexpr const char* kRemoveRuleRows =
    "DELETE FROM CustomRulesSearch WHERE ruleID MATCH ? AND ruleID=?";

// The rules of one set-based write, kept by the connection: a rule's row
// (the last given for it) and its new content, if any.
constexpr const char* kCreateStage = "CREATE TEMP TABLE IF NOT EXISTS SearchRuleStage "
                                     "(ruleID TEXT PRIMARY KEY, content TEXT) WITHOUT ROWID";
constexpr const char* kClearStage = "DELETE FROM temp.SearchRuleStage";
constexpr const char* kStageRule = "INSERT OR REPLACE INTO temp.SearchRuleStage VALUES (?,?)";
constexpr const char* kRemoveStagedRows =
    "DELETE FROM CustomRulesSearch WHERE ruleID IN (SELECT ruleID FROM temp.SearchRuleStage)";
// Rows whose text is already the staged one are left alone: rewriting a
// full-text row tokenises it twice.
constexpr const char* kUpdateStagedRows =
    "UPDATE CustomRulesSearch SET content=(SELECT staged.content FROM temp.SearchRuleStage "
    "AS staged WHERE staged.ruleID=CustomRulesSearch.ruleID) "
    "WHERE ruleID IN (SELECT ruleID FROM temp.SearchRuleStage) "
    "AND content IS NOT (SELECT staged.content FROM temp.SearchRuleStage "
    "AS staged WHERE staged.ruleID=CustomRulesSearch.ruleID)";

constexpr const char* kProfileRows = "SELECT docid, content, ruleID FROM CustomRulesSearch "
                                     "WHERE blockerProfileID MATCH ? AND blockerProfileID=?";
constexpr const char* kRemoveRow = "DELETE FROM CustomRulesSearch WHERE docid=?";
constexpr const char* kAddRow = "INSERT INTO CustomRulesSearch VALUES (?,?,?)";

// What tells two rows apart: their three columns as written.
std::string rowKey(std::string_view content, std::string_view blockerProfileID,
                   std::string_view ruleID)
{
    std::string key;
    key.reserve(content.size() + blockerProfileID.size() + ruleID.size() + 2);
    key.append(content).append(1, '\0').append(blockerProfileID).append(1, '\0').append(ruleID);
    return key;
}

std::string rowKey(const CustomRuleSearch& row)
{
    return rowKey(row.content().value_or(""), row.blockerProfileID().value_or(""),
                  row.ruleID().value_or(""));
}

struct StoredRow {
    sqlite3_int64 docid;
    std::string key;
};

struct StagedRule {
    std::string_view ruleID;
    std::string_view content;
};

void bindIdentifierMatch(ParameterBinder& binder, std::string_view identifier)
{
    binder.text(identifierPhrase(identifier)).text(identifier);
}

StoreResult removeByIdentifier(SWDatabase& database, std::string_view sql,
                               const std::vector<std::string>& identifiers)
{
    return runBatch(database, sql, identifiers,
                    [](ParameterBinder& binder, const std::string& identifier) {
                        bindIdentifierMatch(binder, identifier);
                    });
}

// Runs `sql` once over the staged rules. An empty identifier names no rule
// and is left out. Nothing is written when the rules cannot all be staged.
// The first failure; the stage is cleared in any case.
StoreResult writeStagedRules(SWDatabase& database, const std::vector<StagedRule>& rules,
                             std::string_view sql)
{
    std::vector<StagedRule> named;
    named.reserve(rules.size());
    std::copy_if(rules.begin(), rules.end(), std::back_inserter(named),
                 [](const StagedRule& rule) { return !rule.ruleID.empty(); });
    if (named.empty()) {
        return {};
    }
    const auto written =
        allOf([&] { return runStatement(database, kCreateStage); },
              [&] { return runStatement(database, kClearStage); },
              [&] {
                  return runBatch(database, kStageRule, named,
                                  [](ParameterBinder& binder, const StagedRule& rule) {
                                      binder.text(rule.ruleID).text(rule.content);
                                  });
              },
              [&] { return runStatement(database, sql); });
    auto cleared = runStatement(database, kClearStage);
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
    : SWDatabase("search", dataFolder(), kQueueLabel, ConnectionUse::onItsQueue)
{
    connect();
    if (std::filesystem::exists(unfinishedMarker())) {
        databaseLog().error("Database: search rows written behind were left unfinished");
        setRestored(true);
        m_markKept = true;
    }
}

SWSearchDatabase::~SWSearchDatabase()
{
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
    if (--m_marks == 0 && !m_markKept) {
        removeUnfinishedMarker();
    }
}

StoreResult SWSearchDatabase::runFollowingTransaction(const std::function<StoreResult()>& writes)
{
    auto written = runTransaction(*this, writes);
    if (!written) {
        const std::lock_guard lock(m_markMutex);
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
    const std::lock_guard lock(m_writerMutex);
    // The previous writer holds queue() already and needs nothing else.
    if (m_writer.joinable()) {
        m_writer.join();
    }
    std::promise<void> holding;
    const auto held = holding.get_future();
    m_writer = std::thread([this, mark = markUnfinished(), writes = std::move(writes),
                            holding = std::move(holding)]() mutable {
        queue().sync([&] {
            holding.set_value();
            if (const auto written = runFollowingTransaction(writes); !written) {
                databaseLog().error("Database: search rows written behind failed: " +
                                    written.message());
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
    return m_marks > 0 || removeUnfinishedMarker();
}

std::filesystem::path SWSearchDatabase::unfinishedMarker() const
{
    auto marker = path();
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
        platform::generalLog().error(std::string(failure));
    }
}

bool SWSearchDatabase::checkTables()
{
    if (tableExists("CustomRulesSearch")) {
        return true;
    }
    databaseLog().error("Checking " + fileName() + " tables and data failed");
    return false;
}

CustomRuleSearch SWSearchDatabase::customRuleSearchFromRow(sqlite3_stmt* statement)
{
    CustomRuleSearch row;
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
    // order; their identifiers are read from the table's own content rows by
    // docid, which is cheaper than the virtual table handing over each row's
    // columns. Like searchCustomRulesSearch(), a query that is no full-text
    // query ends the rows quietly.
    // Rows of other profiles are passed over without copying their text.
    auto rows = queue().sync([&] {
        return queryRows(
            *this,
            "SELECT content.c1blockerProfileID, content.c2ruleID FROM CustomRulesSearch AS found "
            "JOIN CustomRulesSearch_content AS content ON content.docid=found.docid "
            "WHERE CustomRulesSearch MATCH ? ORDER BY found.docid",
            [&](ParameterBinder& binder) { binder.text(query); },
            [&](sqlite3_stmt* statement) {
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
            *this,
            "SELECT * FROM CustomRulesSearch "
            "WHERE blockerProfileID MATCH ? AND blockerProfileID=?",
            [&](ParameterBinder& binder) { bindIdentifierMatch(binder, blockerProfileID); },
            customRuleSearchFromRow);
    });
}

StoreResult SWSearchDatabase::addCustomRulesSearch(const std::vector<CustomRuleSearch>& rows)
{
    return runBatch(*this, kAddRow, rows, [](ParameterBinder& binder, const CustomRuleSearch& row) {
        binder.textOrEmpty(row.content())
            .textOrEmpty(row.blockerProfileID())
            .textOrEmpty(row.ruleID());
    });
}

StoreResult SWSearchDatabase::updateCustomRulesSearch(const std::vector<CustomRuleSearch>& rows)
{
    std::vector<StagedRule> rules;
    rules.reserve(rows.size());
    for (const auto& row : rows) {
        rules.push_back({row.ruleID() ? std::string_view(*row.ruleID()) : std::string_view(),
                         row.content() ? std::string_view(*row.content()) : std::string_view()});
    }
    return writeStagedRules(*this, rules, kUpdateStagedRows);
}

StoreResult
SWSearchDatabase::removeSpecificCustomRulesSearch(const std::vector<std::string>& ruleIDs)
{
    std::vector<StagedRule> rules;
    rules.reserve(ruleIDs.size());
    for (const auto& ruleID : ruleIDs) {
        rules.push_back({ruleID, {}});
    }
    return writeStagedRules(*this, rules, kRemoveStagedRows);
}

StoreResult SWSearchDatabase::replaceCustomRulesSearch(std::string_view blockerProfileID,
                                                       const std::vector<CustomRuleSearch>& rows)
{
    const auto stored = readRows(
        *this, kProfileRows,
        [&](ParameterBinder& binder) { bindIdentifierMatch(binder, blockerProfileID); },
        [&](sqlite3_stmt* statement) {
            return StoredRow{
                sqlite3_column_int64(statement, 0),
                rowKey(columnText(statement, 1), blockerProfileID, columnText(statement, 2))};
        });
    if (!stored) {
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
        ++wanted[rowKey(row)];
    }
    std::vector<sqlite3_int64> removed;
    for (const auto& row : *stored) {
        const auto kept = wanted.find(row.key);
        if (kept != wanted.end() && kept->second > 0) {
            --kept->second;
        } else {
            removed.push_back(row.docid);
        }
    }
    std::vector<CustomRuleSearch> added;
    for (const auto& row : rows) {
        auto& missing = wanted[rowKey(row)];
        if (missing > 0) {
            --missing;
            added.push_back(row);
        }
    }
    return allOf(
        [&] {
            return runBatch(
                *this, kRemoveRow, removed,
                [](ParameterBinder& binder, sqlite3_int64 docid) { binder.integer64(docid); });
        },
        [&] { return addCustomRulesSearch(added); });
}

StoreResult SWSearchDatabase::removeCustomRuleSearch(std::string_view ruleID)
{
    return runStatement(*this, kRemoveRuleRows,
                        [&](ParameterBinder& binder) { bindIdentifierMatch(binder, ruleID); });
}

StoreResult SWSearchDatabase::removeCustomRulesSearchByBlockerProfileIDs(
    const std::vector<std::string>& blockerProfileIDs)
{
    return removeByIdentifier(
        *this,
        "DELETE FROM CustomRulesSearch WHERE blockerProfileID MATCH ? AND blockerProfileID=?",
        blockerProfileIDs);
}

StoreResult SWSearchDatabase::removeCustomRulesSearchOfOtherBlockerProfiles(
    const std::vector<std::string>& blockerProfileIDs)
{
    // One parameter per profile kept: there are at most a few thousand.
    std::string sql = "DELETE FROM CustomRulesSearch WHERE blockerProfileID NOT IN (";
    for (std::size_t index = 0; index < blockerProfileIDs.size(); ++index) {
        sql += index == 0 ? "?" : ",?";
    }
    sql += ")";
    return runStatement(*this, sql, [&](ParameterBinder& binder) {
        for (const auto& blockerProfileID : blockerProfileIDs) {
            binder.text(blockerProfileID);
        }
    });
}

StoreResult SWSearchDatabase::removeAllCustomRulesSearch()
{
    return runStatement(*this, "DELETE FROM CustomRulesSearch");
}

} // namespace qm
