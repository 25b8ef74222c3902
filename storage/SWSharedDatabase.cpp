#include "storage/SWSharedDatabase.h"

#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/NoDestructor.h"
#include "storage/ModelColumns.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

#include <cmath>

namespace qm {
namespace {

constexpr const char* kSharedFileName = "shared_data";
constexpr const char* kSharedQueueLabel = "com.kestrelmoor.osx.Quillmere.SharedDatabaseQueue";
constexpr int kSharedDataColumns = 11;
constexpr int kOlderSharedDataColumns = 9;

// The columns of SharedData in their order; `addDate` only for an insert.
void bindSharedData(ParameterBinder& binder, const SWSharedData& data,
                    std::optional<double> addDate)
{
    binder.text(data.activeProfileID())
        .text(data.timestamps())
        .text(data.profiles())
        .text(data.profileIDs())
        .text(data.profileUpdates())
        .integer(data.status());
    if (addDate) {
        binder.real(*addDate);
    }
    binder.text(data.appVersion())
        .text(data.extVersion())
        .text(data.domainStatus())
        .integer(data.reload());
}

// The columns of SharedCustomRules: the identifier, then the custom rule's.
const std::string& sharedCustomRuleColumns()
{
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
    connect();
}

void SWSharedDatabase::reconnectDatabase()
{
    closeDatabase();
    connect();
}

bool SWSharedDatabase::checkTables()
{
    if (tableExists("SharedData") && tableExists("SharedCustomRules")) {
        return true;
    }
    databaseLog().error("Checking " + fileName() + " tables and data failed");
    return false;
}

StoreResult SWSharedDatabase::addSharedDataDetails(const SWSharedData& data)
{
    return write("INSERT INTO SharedData VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                 [&](ParameterBinder& binder) {
                     bindSharedData(binder, data, std::trunc(platform::currentTimestamp()));
                 });
}

StoreResult SWSharedDatabase::updateSharedDataDetails(const SWSharedData& data)
{
    return write("UPDATE SharedData SET activeProfileID=?, timestamps=?, profiles=?, profileIDs=?, "
                 "profileUpdates=?, status=?, appVersion=?, extVersion=?, domainStatus=?, reload=?",
                 [&](ParameterBinder& binder) { bindSharedData(binder, data, std::nullopt); });
}

std::optional<SWSharedData> SWSharedDatabase::getSharedData()
{
    return queue().sync([&] { return sharedDataInTurn(); });
}

std::optional<SWSharedData> SWSharedDatabase::sharedDataInTurn()
{
    // The last row read: the oldest, when there is more than one.
    auto rows = queryRows(*this, "SELECT * FROM SharedData ORDER BY addDate DESC", kNoParameters,
                          sharedDataFromRow);
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.back());
}

std::optional<SWSharedData> SWSharedDatabase::changeSharedStatus()
{
    return changeSharedData("UPDATE SharedData SET status=?",
                            [](ParameterBinder& binder, const SWSharedData& stored) {
                                binder.integer(stored.status() == 1 ? 0 : 1);
                            });
}

std::optional<SWSharedData>
SWSharedDatabase::changeSharedActiveProfileID(const std::string& blockerProfileID)
{
    return changeSharedData(
        "UPDATE SharedData SET activeProfileID=?",
        [&](ParameterBinder& binder, const SWSharedData&) { binder.text(blockerProfileID); });
}

std::optional<SWSharedData> SWSharedDatabase::changeSharedData(
    std::string_view sql, const std::function<void(ParameterBinder&, const SWSharedData&)>& bind)
{
    return queue().sync([&]() -> std::optional<SWSharedData> {
        if (!beginImmediateTransaction()) {
            return std::nullopt;
        }
        const auto stored = sharedDataInTurn();
        auto changed =
            stored
                ? runStatement(*this, sql, [&](ParameterBinder& binder) { bind(binder, *stored); })
                : StoreResult::readFailed();
        auto written = changed ? sharedDataInTurn() : std::nullopt;
        if (!written) {
            rollbackTransaction();
            return std::nullopt;
        }
        if (!commitTransaction()) {
            return std::nullopt;
        }
        return written;
    });
}

StoreResult
SWSharedDatabase::addSharedCustomRulesDetails(const std::vector<SWSharedCustomRule>& rules)
{
    return queue().sync([&] {
        if (auto begun = beginImmediateTransaction(); !begun) {
            return begun;
        }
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
        if (!pending.complete) {
            rollbackTransaction();
            return lastError();
        }
        if (pending.rules.empty()) {
            return commitTransaction();
        }
        // The rows go only once their save has committed elsewhere.
        auto taken = allOf([&] { return save(std::move(pending.rules)); },
                           [&] { return deleteRows(pending.rowIDs); });
        if (!taken) {
            rollbackTransaction();
            return taken;
        }
        return commitTransaction();
    });
}

StoreResult SWSharedDatabase::deleteRows(const std::vector<std::int64_t>& rowIDs)
{
    for (const std::int64_t rowID : rowIDs) {
        auto deleted = runStatement(*this, "DELETE FROM SharedCustomRules WHERE rowid=?",
                                    [rowID](ParameterBinder& binder) { binder.integer64(rowID); });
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
    if (columns != kSharedDataColumns && columns != kOlderSharedDataColumns) {
        return data;
    }
    data.setActiveProfileID(columnText(statement, 0));
    data.setTimestamps(columnText(statement, 1));
    data.setProfiles(columnText(statement, 2));
    data.setProfileIDs(columnText(statement, 3));
    data.setProfileUpdates(columnText(statement, 4));
    data.setStatus(columnInteger(statement, 5));
    data.setAddDate(columnReal(statement, 6));
    data.setAppVersion(columnText(statement, 7));
    data.setExtVersion(columnText(statement, 8));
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
    auto statement = prepare("SELECT " + sharedCustomRuleColumns() +
                             ", rowid FROM SharedCustomRules ORDER BY addDate DESC");
    if (!statement) {
        return pending;
    }
    int result = SQLITE_ROW;
    while ((result = statement.step()) == SQLITE_ROW) {
        pending.rules.push_back(sharedCustomRuleFromRow(statement.get()));
        const int rowIDColumn = sqlite3_column_count(statement.get()) - 1;
        pending.rowIDs.push_back(sqlite3_column_int64(statement.get(), rowIDColumn));
    }
    pending.complete = result == SQLITE_DONE;
    if (!pending.complete) {
        logDatabaseError();
    }
    return pending;
}

StoreResult SWSharedDatabase::write(std::string_view sql,
                                    const std::function<void(ParameterBinder&)>& bind)
{
    return queue().sync(
        [&] { return runTransaction(*this, [&] { return runStatement(*this, sql, bind); }); });
}

} // namespace qm
