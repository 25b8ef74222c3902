#include "storage/SWSharedDatabase.h"

#include "platform/Bundle.h"
#include "platform/Clock.h"

#include <cmath>

namespace qm {
namespace {

constexpr const char* kFileName = "shared_data";
constexpr const char* kQueueLabel = "com.kestrelmoor.osx.Quillmere.SharedDatabaseQueue";
constexpr int kSharedDataColumns = 11;
constexpr int kOlderSharedDataColumns = 9;

std::int32_t int32(std::int64_t value)
{
    return static_cast<std::int32_t>(value);
}

template <typename Enum> std::int32_t int32(Enum value)
{
    return int32(rawValue(value));
}

std::int64_t integer(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_int(statement, column);
}

} // namespace

SWSharedDatabase& SWSharedDatabase::sharedInstance()
{
    static SWSharedDatabase instance;
    return instance;
}

SWSharedDatabase::SWSharedDatabase()
{
    setFileName(kFileName);
    setFileHandler(std::make_shared<SWFileHandler>(".Shared", platform::Bundle::kGroupIdentifier));
    setQueue(std::make_unique<platform::StoreQueue>(kQueueLabel));
    setPath(fileHandler()->path() / fileName());
    connect();
}

void SWSharedDatabase::reconnectDatabase()
{
    closeDatabase();
    connect();
}

void SWSharedDatabase::addSharedDataDetails(const SWSharedData& data)
{
    write("INSERT INTO SharedData VALUES (?,?,?,?,?,?,?,?,?,?,?)", [&](SQLiteStatement& statement) {
        statement.bindText(1, data.activeProfileID());
        statement.bindText(2, data.timestamps());
        statement.bindText(3, data.profiles());
        statement.bindText(4, data.profileIDs());
        statement.bindText(5, data.profileUpdates());
        statement.bindInt(6, int32(data.status()));
        statement.bindDouble(7, std::trunc(platform::currentTimestamp()));
        statement.bindText(8, data.appVersion());
        statement.bindText(9, data.extVersion());
        statement.bindText(10, data.domainStatus());
        statement.bindInt(11, int32(data.reload()));
    });
}

void SWSharedDatabase::updateSharedDataDetails(const SWSharedData& data)
{
    write("UPDATE SharedData SET activeProfileID=?, timestamps=?, profiles=?, profileIDs=?, "
          "profileUpdates=?, status=?, appVersion=?, extVersion=?, domainStatus=?, reload=?",
          [&](SQLiteStatement& statement) {
              statement.bindText(1, data.activeProfileID());
              statement.bindText(2, data.timestamps());
              statement.bindText(3, data.profiles());
              statement.bindText(4, data.profileIDs());
              statement.bindText(5, data.profileUpdates());
              statement.bindInt(6, int32(data.status()));
              statement.bindText(7, data.appVersion());
              statement.bindText(8, data.extVersion());
              statement.bindText(9, data.domainStatus());
              statement.bindInt(10, int32(data.reload()));
          });
}

std::optional<SWSharedData> SWSharedDatabase::getSharedData()
{
    return queue().sync([&]() -> std::optional<SWSharedData> {
        auto statement = prepare("SELECT * FROM SharedData ORDER BY addDate DESC");
        if (!statement) {
            return std::nullopt;
        }
        std::optional<SWSharedData> data;
        while (statement.step() == SQLITE_ROW) {
            data = sharedDataFromRow(statement.get());
        }
        return data;
    });
}

void SWSharedDatabase::addSharedCustomRulesDetails(const std::vector<SWSharedCustomRule>& rules)
{
    queue().sync([&] {
        beginTransaction();
        if (auto statement = prepare(
                "INSERT INTO SharedCustomRules VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")) {
            for (const auto& rule : rules) {
                statement.bindText(1, rule.ruleID());
                statement.bindInt(2, int32(rule.blocker()));
                statement.bindInt(3, int32(rule.action()));
                statement.bindOptionalText(4, rule.selector());
                statement.bindOptionalText(5, rule.filter());
                statement.bindOptionalText(6, rule.resources());
                statement.bindOptionalText(7, rule.loads());
                statement.bindInt(8, int32(rule.domainType()));
                statement.bindDouble(9, platform::currentTimestamp());
                statement.bindText(10, rule.blockerProfileID());
                statement.bindText(11, rule.ruleName());
                statement.bindInt(12, int32(rule.filterSensitive()));
                statement.bindDouble(13, platform::currentTimestamp());
                statement.bindInt(14, int32(rule.regularExpression()));
                statement.bindInt(15, int32(rule.ruleType()));
                statement.bindInt(16, int32(rule.active()));
                statement.bindOptionalText(17, rule.filterDomain());
                statement.bindInt(18, int32(rule.filterInfo()));
                statement.bindOptionalText(19, rule.domains());
                if (statement.step() != SQLITE_DONE) {
                    logDatabaseError();
                }
                statement.reset();
            }
        }
        commitTransaction();
    });
}

std::vector<SWSharedCustomRule> SWSharedDatabase::getSharedCustomRules()
{
    return queue().sync([&] { return readPendingRules().rules; });
}

void SWSharedDatabase::removeSharedCustomRulesDetails()
{
    write("DELETE FROM SharedCustomRules", [](SQLiteStatement&) {});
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
        if (auto statement = prepare("DELETE FROM SharedCustomRules WHERE rowid=?")) {
            for (const auto rowID : pending.rowIDs) {
                statement.bindInt64(1, rowID);
                if (statement.step() != SQLITE_DONE) {
                    logDatabaseError();
                }
                statement.reset();
            }
        }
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
    data.setStatus(integer(statement, 5));
    data.setAddDate(sqlite3_column_double(statement, 6));
    data.setAppVersion(columnText(statement, 7));
    data.setExtVersion(columnText(statement, 8));
    if (columns == kSharedDataColumns) {
        data.setDomainStatus(columnText(statement, 9));
        data.setReload(integer(statement, 10));
    }
    return data;
}

SWSharedCustomRule SWSharedDatabase::sharedCustomRuleFromRow(sqlite3_stmt* statement)
{
    SWSharedCustomRule rule;
    rule.setRuleID(columnText(statement, 0));
    rule.setBlocker(static_cast<BlockerType>(integer(statement, 1)));
    rule.setAction(static_cast<BlockerAction>(integer(statement, 2)));
    rule.setSelector(columnText(statement, 3));
    rule.setFilter(columnText(statement, 4));
    rule.setResources(columnText(statement, 5));
    rule.setLoads(columnText(statement, 6));
    rule.setDomainType(static_cast<BlockerDomainType>(integer(statement, 7)));
    rule.setAddDate(sqlite3_column_double(statement, 8));
    rule.setBlockerProfileID(columnText(statement, 9));
    rule.setRuleName(columnText(statement, 10));
    rule.setFilterSensitive(integer(statement, 11));
    rule.setModDate(sqlite3_column_double(statement, 12));
    rule.setRegularExpression(integer(statement, 13));
    rule.setRuleType(static_cast<CustomRuleType>(integer(statement, 14)));
    rule.setActive(integer(statement, 15));
    rule.setFilterDomain(columnText(statement, 16));
    rule.setFilterInfo(static_cast<FilterInfo>(integer(statement, 17)));
    rule.setDomains(columnText(statement, 18));
    return rule;
}

SWSharedDatabase::PendingRules SWSharedDatabase::readPendingRules()
{
    PendingRules pending;
    auto statement = prepare("SELECT *, rowid FROM SharedCustomRules ORDER BY addDate DESC");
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
                             const std::function<void(SQLiteStatement&)>& bind)
{
    queue().sync([&] {
        beginTransaction();
        if (auto statement = prepare(sql)) {
            bind(statement);
            if (statement.step() != SQLITE_DONE) {
                logDatabaseError();
            }
        }
        commitTransaction();
    });
}

} // namespace qm
