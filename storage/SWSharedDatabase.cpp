/*
 * Builds the SQL for the store shared with the toolbar extension from one table, kWrittenColumns,
 * that pairs each written SharedData column with a record accessor. The same list drives the
 * insert, the partial update after an edit and the parameter binding, so column names and bound
 * values stay in one order. Public methods run on queue() through sync and open a transaction
 * there. The *InTurn and private helpers expect to run on the queue already, inside the caller's
 * transaction. Pending custom rules are read together with their rowids, so taking them over
 * deletes exactly the rows that were handed to the saver.
 */
#include "storage/SWSharedDatabase.h"

#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/NoDestructor.h"
#include "storage/ModelColumns.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

#include <cmath>
#include <type_traits>
#include <variant>

namespace qm {
namespace {

constexpr const char* kSharedFileName = "shared_data";
constexpr const char* kSharedQueueLabel = "com.kestrelmoor.osx.Quillmere.SharedDatabaseQueue";
// The column counts sharedDataFromRow accepts: the current layout, and the older one without the
// last two columns, domainStatus and reload.
constexpr int kSharedDataColumns = 11;
constexpr int kOlderSharedDataColumns = 9;
// The status rows; the last one read is the record.
constexpr std::string_view kSelectSharedData = "SELECT * FROM SharedData ORDER BY addDate DESC";

// A value of a SharedData column, as it is bound.
using ColumnValue = std::variant<std::string_view, std::int64_t>;

// A plain function pointer, so the captureless lambdas below convert to it and the table can be
// constexpr.
struct SharedDataColumn {
    std::string_view name;
    ColumnValue (*value)(const SWSharedData&);
};

// The columns of SharedData that the writers set, in table order (all but
// `addDate`, which only an insert sets).
constexpr SharedDataColumn kWrittenColumns[] = {
    {"activeProfileID", [](const SWSharedData& d) -> ColumnValue { return d.activeProfileID(); }},
    {"timestamps", [](const SWSharedData& d) -> ColumnValue { return d.timestamps(); }},
    {"profiles", [](const SWSharedData& d) -> ColumnValue { return d.profiles(); }},
    {"profileIDs", [](const SWSharedData& d) -> ColumnValue { return d.profileIDs(); }},
    {"profileUpdates", [](const SWSharedData& d) -> ColumnValue { return d.profileUpdates(); }},
    {"status", [](const SWSharedData& d) -> ColumnValue { return d.status(); }},
    {"appVersion", [](const SWSharedData& d) -> ColumnValue { return d.appVersion(); }},
    {"extVersion", [](const SWSharedData& d) -> ColumnValue { return d.extVersion(); }},
    {"domainStatus", [](const SWSharedData& d) -> ColumnValue { return d.domainStatus(); }},
    {"reload", [](const SWSharedData& d) -> ColumnValue { return d.reload(); }},
};

using Columns = std::vector<const SharedDataColumn*>;

// Pointers into the static kWrittenColumns table, so they stay valid; used where every column is
// written, as an insert does.
Columns allWrittenColumns()
{
    Columns columns;
    for (const auto& column : kWrittenColumns) {
        columns.push_back(&column);
    }
    return columns;
}

// The columns whose values differ between the two records.
Columns changedColumns(const SWSharedData& before, const SWSharedData& after)
{
    Columns columns;
    for (const auto& column : kWrittenColumns) {
        // Variants compare the alternative first, then the value; both sides come from the same
        // accessor, so this compares values, text by content. Example: an edit that only sets
        // reload from 0 to 1 yields just the reload column.
        if (column.value(before) != column.value(after)) {
            columns.push_back(&column);
        }
    }
    return columns;
}

void bindColumns(ParameterBinder& binder, const Columns& columns, const SWSharedData& data)
{
    for (const auto* column : columns) {
        // Binds one parameter per column in the list's order, which is the order columnList()
        // names them, so each placeholder gets its own column's value.
        std::visit(
            [&](const auto& value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::int64_t>) {
                    binder.integer(value);
                } else {
                    binder.text(value);
                }
            },
            column->value(data));
    }
}

// "a, b" for the columns a and b.
std::string columnList(const Columns& columns)
{
    std::string list;
    for (const auto* column : columns) {
        list += (list.empty() ? "" : ", ") + std::string(column->name);
    }
    return list;
}

// Writes the columns of every status row from the record, on the caller's
// turn; nothing to write succeeds at once.
StoreResult updateColumns(SWDatabase& database, const Columns& columns, const SWSharedData& data)
{
    // An edit that changed nothing issues no statement at all.
    if (columns.empty()) {
        return {};
    }
    // There is no WHERE clause, so every status row gets these columns.
    return runStatement(database, "UPDATE SharedData SET " + columnAssignments(columnList(columns)),
                        [&](ParameterBinder& binder) { bindColumns(binder, columns, data); });
}

// Inserts a status row, its addDate the current whole second, on the
// caller's turn.
StoreResult insertSharedData(SWDatabase& database, const SWSharedData& data)
{
    // All ten written columns in table order, then addDate as the last placeholder, which is bound
    // last below.
    const auto columns = allWrittenColumns();
    const auto names = columnList(columns);
    return runStatement(database,
                        "INSERT INTO SharedData (" + names + ", addDate) VALUES (" +
                            columnPlaceholders(names) + ", ?)",
                        [&](ParameterBinder& binder) {
                            bindColumns(binder, columns, data);
                            // std::trunc drops the fraction, e.g. 12.7 becomes 12.0.
                            binder.real(std::trunc(platform::currentTimestamp()));
                        });
}

// The columns of SharedCustomRules: the identifier, then the custom rule's.
const std::string& sharedCustomRuleColumns()
{
    // Built once and shared by the insert and the select, so the order bindSharedCustomRule writes
    // is the order sharedCustomRuleFromRow reads: ruleID at 0, the rule's settings from column 1.
    static const std::string columns = "ruleID, " + customRuleColumns();
    return columns;
}

// addDate and modDate are stamped now.
void bindSharedCustomRule(ParameterBinder& binder, const SWSharedCustomRule& rule)
{
    const double addDate = platform::currentTimestamp();
    const double modDate = platform::currentTimestamp();
    binder.text(rule.ruleID());
    bindSharedRuleSettings(binder, rule, addDate, modDate);
}

} // namespace

SWSharedDatabase& SWSharedDatabase::sharedInstance()
{
    // Never destroyed: work on another thread may still use it at exit.
    static platform::NoDestructor<SWSharedDatabase> instance;
    return instance.get();
}

SWSharedDatabase::SWSharedDatabase()
    : SWDatabase(kSharedFileName,
                 std::make_shared<SWFileHandler>(".Shared", platform::Bundle::kGroupIdentifier),
                 kSharedQueueLabel)
{
    // Connecting in the constructor means sharedInstance() hands out a store that has already
    // opened its file.
    connect();
}

void SWSharedDatabase::reconnectDatabase()
{
    closeDatabase();
    connect();
}

bool SWSharedDatabase::checkTables()
{
    // Only the presence of both tables is checked, not their columns; sharedDataFromRow handles
    // the older SharedData layout itself.
    if (tableExists("SharedData") && tableExists("SharedCustomRules")) {
        return true;
    }
    databaseLog().error("Checking " + fileName() + " tables and data failed");
    return false;
}

StoreResult SWSharedDatabase::addSharedDataDetails(const SWSharedData& data)
{
    return queue().sync(
        [&] { return runTransaction(*this, [&] { return insertSharedData(*this, data); }); });
}

std::optional<SWSharedData> SWSharedDatabase::getSharedData()
{
    return queue().sync([&] { return sharedDataInTurn(); });
}

std::optional<SWSharedData> SWSharedDatabase::sharedDataInTurn()
{
    // The last row read: the oldest, when there is more than one.
    auto rows = queryRows(*this, kSelectSharedData, kNoParameters, sharedDataFromRow);
    // With no status row the caller gets nothing rather than a default record.
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.back());
}

SharedDataChange SWSharedDatabase::changeSharedData(const SharedDataEdit& edit,
                                                    const std::optional<SWSharedData>& missingRow)
{
    return queue().sync([&]() -> SharedDataChange {
        // The transaction takes the write lock before the read, so the other program cannot write
        // between the read and the update. A failed begin leaves no transaction to roll back.
        if (auto begun = beginImmediateTransaction(); !begun) {
            return {std::move(begun), std::nullopt};
        }
        auto changed = changeSharedDataInTurn(edit, missingRow);
        // A failed read, insert or update is rolled back, which also undoes a missingRow inserted
        // in this transaction.
        if (!changed.result) {
            rollbackTransaction();
            return changed;
        }
        // The edited record is returned only once the commit went through.
        if (auto committed = commitTransaction(); !committed) {
            return {std::move(committed), std::nullopt};
        }
        return changed;
    });
}

SharedDataChange
SWSharedDatabase::changeSharedDataInTurn(const SharedDataEdit& edit,
                                         const std::optional<SWSharedData>& missingRow)
{
    // readRows, unlike queryRows, tells a failed read (nothing) apart from an empty table (an
    // empty vector), so a failure is never taken for a missing row.
    auto rows = readRows(*this, kSelectSharedData, kNoParameters, sharedDataFromRow);
    if (!rows) {
        return {lastError(), std::nullopt};
    }
    if (rows->empty()) {
        if (!missingRow) {
            return {StoreResult::readFailed(), std::nullopt};
        }
        if (auto added = insertSharedData(*this, *missingRow); !added) {
            return {std::move(added), std::nullopt};
        }
        // The inserted row is then treated as the stored one, so the edit's changes reach it
        // through the update below.
        rows->push_back(missingRow->fullCopy());
    }
    // The last row read, as getSharedData() answers.
    const auto& stored = rows->back();
    // The edit works on a full copy, so `stored` keeps the values as read and changedColumns can
    // compare the two.
    auto changed = stored.fullCopy();
    edit(changed);
    if (auto written = updateColumns(*this, changedColumns(stored, changed), changed); !written) {
        return {std::move(written), std::nullopt};
    }
    return {{}, std::move(changed)};
}

StoreResult
SWSharedDatabase::addSharedCustomRulesDetails(const std::vector<SWSharedCustomRule>& rules)
{
    return queue().sync([&] {
        if (auto begun = beginImmediateTransaction(); !begun) {
            return begun;
        }
        // One insert text, run by runBatch with the values that bindSharedCustomRule binds.
        auto inserted =
            runBatch(*this,
                     "INSERT INTO SharedCustomRules (" + sharedCustomRuleColumns() + ") VALUES (" +
                         columnPlaceholders(sharedCustomRuleColumns()) + ")",
                     rules, bindSharedCustomRule);
        if (!inserted) {
            rollbackTransaction();
            return inserted;
        }
        return commitTransaction();
    });
}

std::optional<std::vector<SWSharedCustomRule>> SWSharedDatabase::getSharedCustomRules()
{
    return queue().sync([&]() -> std::optional<std::vector<SWSharedCustomRule>> {
        auto pending = readPendingRules();
        // A read that stopped early gives nothing rather than the rows read so far.
        if (!pending.complete) {
            return std::nullopt;
        }
        return std::move(pending.rules);
    });
}

StoreResult SWSharedDatabase::removeSharedCustomRulesDetails()
{
    return write("DELETE FROM SharedCustomRules", kNoParameters);
}

StoreResult SWSharedDatabase::takeOverSharedCustomRules(const SavePendingRules& save)
{
    return queue().sync([&]() -> StoreResult {
        if (auto begun = beginImmediateTransaction(); !begun) {
            return begun;
        }
        auto pending = readPendingRules();
        // An incomplete read is rolled back and reported with the store's last error; save never
        // sees a partial list.
        if (!pending.complete) {
            rollbackTransaction();
            return lastError();
        }
        // With nothing pending the transaction is only ended, and save is not called.
        if (pending.rules.empty()) {
            return commitTransaction();
        }
        // The rows go only once their save has committed elsewhere.
        auto taken = allOf([&] { return save(std::move(pending.rules)); },
                           [&] { return deleteRows(pending.rowIDs); });
        // A failing save or delete rolls back any deletions made here, so the rules stay pending.
        if (!taken) {
            rollbackTransaction();
            return taken;
        }
        return commitTransaction();
    });
}

StoreResult SWSharedDatabase::deleteRows(const std::vector<std::int64_t>& rowIDs)
{
    // Deleting by rowid removes exactly the rows that were read and handed to save.
    for (const std::int64_t rowID : rowIDs) {
        auto deleted = runStatement(*this, "DELETE FROM SharedCustomRules WHERE rowid=?",
                                    [rowID](ParameterBinder& binder) { binder.integer64(rowID); });
        // Stops at the first failure; the rows deleted before it come back through the caller's
        // rollback.
        if (!deleted) {
            return deleted;
        }
    }
    return {};
}

SWSharedData SWSharedDatabase::sharedDataFromRow(sqlite3_stmt* statement)
{
    SWSharedData data;
    const int columns = sqlite3_column_count(statement);
    // Columns are read by position from SELECT *, so any count other than the two known layouts
    // returns a default record instead of misreading columns.
    if (columns != kSharedDataColumns && columns != kOlderSharedDataColumns) {
        return data;
    }
    data.setActiveProfileID(columnText(statement, 0));
    data.setTimestamps(columnText(statement, 1));
    data.setProfiles(columnText(statement, 2));
    data.setProfileIDs(columnText(statement, 3));
    data.setProfileUpdates(columnText(statement, 4));
    data.setStatus(columnInteger(statement, 5));
    // In the table, addDate sits between status and appVersion, which is why it is column 6 here.
    data.setAddDate(columnReal(statement, 6));
    data.setAppVersion(columnText(statement, 7));
    data.setExtVersion(columnText(statement, 8));
    // The older layout ends at extVersion, so domainStatus and reload keep their defaults.
    if (columns == kSharedDataColumns) {
        data.setDomainStatus(columnText(statement, 9));
        data.setReload(columnInteger(statement, 10));
    }
    return data;
}

SWSharedCustomRule SWSharedDatabase::sharedCustomRuleFromRow(sqlite3_stmt* statement)
{
    SWSharedCustomRule rule;
    rule.setRuleID(columnText(statement, 0));
    readSharedRuleSettings(statement, 1, rule);
    return rule;
}

SWSharedDatabase::PendingRules SWSharedDatabase::readPendingRules()
{
    PendingRules pending;
    // rowid is selected last, so the rule's columns keep the positions that
    // sharedCustomRuleFromRow reads.
    auto statement = prepare("SELECT " + sharedCustomRuleColumns() +
                             ", rowid FROM SharedCustomRules ORDER BY addDate DESC");
    // A statement that cannot be prepared leaves complete false, so callers treat it as a failed
    // read.
    if (!statement) {
        return pending;
    }
    int result = SQLITE_ROW;
    while ((result = statement.step()) == SQLITE_ROW) {
        // The rule and its rowid are pushed together, so rules[i] and rowIDs[i] always belong to
        // the same row.
        pending.rules.push_back(sharedCustomRuleFromRow(statement.get()));
        const int rowIDColumn = sqlite3_column_count(statement.get()) - 1;
        pending.rowIDs.push_back(sqlite3_column_int64(statement.get(), rowIDColumn));
    }
    // Only SQLITE_DONE means every row was read; any other step result marks the list incomplete
    // and is logged.
    pending.complete = result == SQLITE_DONE;
    if (!pending.complete) {
        logDatabaseError();
    }
    return pending;
}

StoreResult SWSharedDatabase::write(std::string_view sql,
                                    const std::function<void(ParameterBinder&)>& bind)
{
    // The caller's bind callback fills the statement's parameters.
    return queue().sync(
        [&] { return runTransaction(*this, [&] { return runStatement(*this, sql, bind); }); });
}

} // namespace qm
