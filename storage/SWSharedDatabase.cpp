#include "storage/SWSharedDatabase.h"

#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "storage/ModelColumns.h"
#include "storage/StoreStatements.h"

#include <cmath>

namespace qm {
namespace {

constexpr const char* kFileName = "shared_data";
constexpr const char* kQueueLabel = "com.kestrelmoor.osx.Quillmere.SharedDatabaseQueue";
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
    binder.text(rule.ruleID());
    bindRuleBody(binder, rule);
    binder.real(platform::currentTimestamp())
        .text(rule.blockerProfileID())
        .text(rule.ruleName())
        .integer(rule.filterSensitive())
        .real(platform::currentTimestamp())
        .integer(rule.regularExpression())
        .integer(rawValue(rule.ruleType()))
        .integer(rule.active())
        .textOrNull(rule.filterDomain())
        .integer(rawValue(rule.filterInfo()));
}

} // namespace

SWSharedDatabase& SWSharedDatabase::sharedInstance()
{
    static SWSharedDatabase instance;
    return instance;
}

SWSharedDatabase::SWSharedDatabase()
    : SWDatabase(kFileName,
                 std::make_shared<SWFileHandler>(".Shared", platform::Bundle::kGroupIdentifier),
                 kQueueLabel)
{
    connect();
}

void SWSharedDatabase::reconnectDatabase()
{
    closeDatabase();
    connect();
}

void SWSharedDatabase::addSharedDataDetails(const SWSharedData& data)
{
    write("INSERT INTO SharedData VALUES (?,?,?,?,?,?,?,?,?,?,?)", [&](ParameterBinder& binder) {
        bindSharedData(binder, data, std::trunc(platform::currentTimestamp()));
    });
}

void SWSharedDatabase::updateSharedDataDetails(const SWSharedData& data)
{
    write("UPDATE SharedData SET activeProfileID=?, timestamps=?, profiles=?, profileIDs=?, "
          "profileUpdates=?, status=?, appVersion=?, extVersion=?, domainStatus=?, reload=?",
          [&](ParameterBinder& binder) { bindSharedData(binder, data, std::nullopt); });
}

std::optional<SWSharedData> SWSharedDatabase::getSharedData()
{
    // The last row read: the oldest, when there is more than one.
    auto rows = queue().sync([&] {
        return queryRows(*this, "SELECT * FROM SharedData ORDER BY addDate DESC", kNoParameters,
                         sharedDataFromRow);
    });
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.back());
}

void SWSharedDatabase::addSharedCustomRulesDetails(const std::vector<SWSharedCustomRule>& rules)
{
    queue().sync([&] {
        beginTransaction();
        runBatch(*this,
                 "INSERT INTO SharedCustomRules (" + sharedCustomRuleColumns() + ") VALUES (" +
                     columnPlaceholders(sharedCustomRuleColumns()) + ")",
                 rules, bindSharedCustomRule);
        commitTransaction();
    });
}

std::vector<SWSharedCustomRule> SWSharedDatabase::getSharedCustomRules()
{
    return queue().sync([&] { return readPendingRules().rules; });
}

void SWSharedDatabase::removeSharedCustomRulesDetails()
{
    write("DELETE FROM SharedCustomRules", kNoParameters);
}

void SWSharedDatabase::takeOverSharedCustomRules(
    const std::function<bool(std::vector<SWSharedCustomRule>)>& adopt)
{
    auto pending = queue().sync([&] { return readPendingRules(); });
    if (pending.rules.empty() || !adopt(std::move(pending.rules))) {
        return;
    }
    queue().sync([&] {
        beginTransaction();
        runBatch(*this, "DELETE FROM SharedCustomRules WHERE rowid=?", pending.rowIDs,
                 [](ParameterBinder& binder, std::int64_t rowID) { binder.integer64(rowID); });
        commitTransaction();
    });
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
    readRuleBody(statement, 1, rule, NullText::empty);
    rule.setAddDate(columnReal(statement, 9));
    rule.setBlockerProfileID(columnText(statement, 10));
    rule.setRuleName(columnText(statement, 11));
    rule.setFilterSensitive(columnInteger(statement, 12));
    rule.setModDate(columnReal(statement, 13));
    rule.setRegularExpression(columnInteger(statement, 14));
    rule.setRuleType(static_cast<CustomRuleType>(columnInteger(statement, 15)));
    rule.setActive(columnInteger(statement, 16));
    rule.setFilterDomain(columnText(statement, 17));
    rule.setFilterInfo(static_cast<FilterInfo>(columnInteger(statement, 18)));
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
    while (statement.step() == SQLITE_ROW) {
        pending.rules.push_back(sharedCustomRuleFromRow(statement.get()));
        const int rowIDColumn = sqlite3_column_count(statement.get()) - 1;
        pending.rowIDs.push_back(sqlite3_column_int64(statement.get(), rowIDColumn));
    }
    return pending;
}

void SWSharedDatabase::write(std::string_view sql,
                             const std::function<void(ParameterBinder&)>& bind)
{
    queue().sync([&] {
        beginTransaction();
        runStatement(*this, sql, bind);
        commitTransaction();
    });
}

} // namespace qm
