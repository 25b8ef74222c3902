#include "storage/SWProfileDatabase.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/StorageLog.h"

#include <array>

namespace qm {
namespace {

constexpr const char* kQueueLabel = "com.kestrelmoor.osx.Quillmere.ProfileDatabaseQueue";
constexpr const char* kTemplate = "profiles";
constexpr const char* kInsertRule = "INSERT INTO ProfileRules VALUES (?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kDeleteAllRules = "DELETE FROM ProfileRules";

constexpr std::array<const char*, 7> kGroupStatements{
    "SELECT * FROM ProfileRules WHERE blocker=1 AND (action=1 OR action=6) ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=1 AND action=2 ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=2 AND (action=1 OR action=6) ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=3 AND (action=1 OR action=6) ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=3 AND action=2 ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=6 AND (action=1 OR action=6) ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=6 AND action=2 ORDER BY action, filter",
};

std::int32_t int32(std::int64_t value)
{
    return static_cast<std::int32_t>(value);
}

template <typename Enum> std::int32_t int32(Enum value)
{
    return int32(rawValue(value));
}

void bindRow(SQLiteStatement& statement, const SWProfileRule& rule)
{
    statement.bindText(1, rule.ruleID());
    statement.bindInt(2, int32(rule.blocker()));
    statement.bindInt(3, int32(rule.action()));
    statement.bindOptionalText(4, rule.selector());
    statement.bindOptionalText(5, rule.filter());
    statement.bindOptionalText(6, rule.resources());
    statement.bindOptionalText(7, rule.loads());
    statement.bindInt(8, int32(rule.domainType()));
    statement.bindOptionalText(9, rule.domains());
    statement.bindInt(10, int32(rule.filterSensitive()));
}

void bindTriple(SQLiteStatement& statement, const SWProfileRule& rule)
{
    statement.bindInt(1, int32(rule.blocker()));
    statement.bindInt(2, int32(rule.action()));
    statement.bindText(3, rule.ruleID());
}

} // namespace

SWProfileDatabase::SWProfileDatabase(std::string_view blockerProfileID)
{
    setQueue(std::make_unique<platform::StoreQueue>(kQueueLabel));
    // The identifier becomes part of a file name.
    if (!platform::isSafeIdentifier(blockerProfileID)) {
        databaseLog().error("Profile database refused: invalid profile identifier");
        return;
    }
    setFileName(profileRulesDatabaseFileName(blockerProfileID));
    setFileHandler(
        std::make_shared<SWFileHandler>(kProfilesFolderName, platform::Bundle::kGroupIdentifier));
    setPath(fileHandler()->path() / fileName());
    connect();
}

void SWProfileDatabase::addProfileRules(const std::vector<SWProfileRule>& rules)
{
    runForEach(kInsertRule, rules, bindRow);
}

void SWProfileDatabase::replaceAllProfileRules(const std::vector<SWProfileRule>& rules)
{
    beginTransaction();
    // Without the old rows gone the new ones would come on top of them.
    if (runOnce(kDeleteAllRules, [](SQLiteStatement&) {})) {
        runEach(kInsertRule, rules, bindRow);
    }
    commitTransaction();
}

std::vector<SWProfileRule> SWProfileDatabase::getProfileRulesByAction(BlockerAction action)
{
    auto statement = prepare("SELECT * FROM ProfileRules WHERE action=? ORDER BY filter");
    if (!statement) {
        return {};
    }
    statement.bindInt(1, int32(action));
    return rowsOf(statement);
}

std::vector<SWProfileRule> SWProfileDatabase::getProfileRulesByActionBlocker(BlockerAction action,
                                                                             BlockerType blocker)
{
    auto statement = prepare("SELECT * FROM ProfileRules WHERE action=? AND blocker=?");
    if (!statement) {
        return {};
    }
    statement.bindInt(1, int32(action));
    statement.bindInt(2, int32(blocker));
    return rowsOf(statement);
}

std::vector<SWProfileRule> SWProfileDatabase::getProfileRulesByGroup(int group)
{
    if (group < 1 || group > static_cast<int>(kGroupStatements.size())) {
        return {};
    }
    auto statement = prepare(kGroupStatements[static_cast<std::size_t>(group - 1)]);
    if (!statement) {
        return {};
    }
    return rowsOf(statement);
}

std::int32_t SWProfileDatabase::getProfileRulesCount()
{
    auto statement = prepare("SELECT COUNT(*) FROM ProfileRules");
    if (!statement || statement.step() != SQLITE_ROW) {
        return 0;
    }
    return sqlite3_column_int(statement.get(), 0);
}

void SWProfileDatabase::updateProfileRules(const std::vector<SWProfileRule>& rules)
{
    runForEach("UPDATE ProfileRules SET blocker=?, action=?, selector=?, filter=?, resources=?, "
               "loads=?, domainType=?, domains=?, filterSensitive=? WHERE ruleID=?",
               rules, [](SQLiteStatement& statement, const SWProfileRule& rule) {
                   statement.bindInt(1, int32(rule.blocker()));
                   statement.bindInt(2, int32(rule.action()));
                   statement.bindOptionalText(3, rule.selector());
                   statement.bindOptionalText(4, rule.filter());
                   statement.bindOptionalText(5, rule.resources());
                   statement.bindOptionalText(6, rule.loads());
                   statement.bindInt(7, int32(rule.domainType()));
                   statement.bindOptionalText(8, rule.domains());
                   statement.bindInt(9, int32(rule.filterSensitive()));
                   statement.bindText(10, rule.ruleID());
               });
}

void SWProfileDatabase::removeProfileRules(BlockerType blocker, BlockerAction blockerAction,
                                           std::string_view ruleID)
{
    runOnce("DELETE FROM ProfileRules WHERE blocker=? AND action=? AND ruleID=?",
            [&](SQLiteStatement& statement) {
                statement.bindInt(1, int32(blocker));
                statement.bindInt(2, int32(blockerAction));
                statement.bindText(3, ruleID);
            });
}

void SWProfileDatabase::removeProfileRulesCustom(const std::vector<SWProfileRule>& rules)
{
    runForEach("DELETE FROM ProfileRules WHERE blocker=? AND action=? AND ruleID=?", rules,
               bindTriple);
}

void SWProfileDatabase::removeAllProfileRules()
{
    runOnce(kDeleteAllRules, [](SQLiteStatement&) {});
}

bool SWProfileDatabase::checkTables()
{
    const bool exists = tableExists("ProfileRules");
    if (!exists) {
        databaseLog().debug("Checking " + fileName() + " tables and data failed");
    }
    return exists;
}

void SWProfileDatabase::addDatabase()
{
    const auto resources = bundleResourceFolder();
    if (!resources) {
        return;
    }
    databaseLog().debug("Adding profiles database ...");
    fileHandler()->copyFile(fileName(), *resources / kTemplate);
    databaseLog().debug("Filename: " + fileName());
}

SWProfileRule SWProfileDatabase::profileRuleFromRow(sqlite3_stmt* statement)
{
    const auto integer = [statement](int column) -> std::int64_t {
        return sqlite3_column_int(statement, column);
    };
    SWProfileRule rule;
    rule.setRuleID(columnText(statement, 0));
    rule.setBlocker(static_cast<BlockerType>(integer(1)));
    rule.setAction(static_cast<BlockerAction>(integer(2)));
    rule.setSelector(columnText(statement, 3));
    rule.setFilter(columnText(statement, 4));
    rule.setResources(columnText(statement, 5));
    rule.setLoads(columnText(statement, 6));
    rule.setDomainType(static_cast<BlockerDomainType>(integer(7)));
    rule.setDomains(columnText(statement, 8));
    rule.setFilterSensitive(integer(9));
    return rule;
}

void SWProfileDatabase::runForEach(std::string_view sql, const std::vector<SWProfileRule>& rules,
                                   const RuleBinder& bind)
{
    beginTransaction();
    runEach(sql, rules, bind);
    commitTransaction();
}

void SWProfileDatabase::runEach(std::string_view sql, const std::vector<SWProfileRule>& rules,
                                const RuleBinder& bind)
{
    auto statement = prepare(sql);
    if (!statement) {
        return;
    }
    for (const auto& rule : rules) {
        bind(statement, rule);
        if (statement.step() != SQLITE_DONE) {
            logDatabaseError();
        }
        statement.reset();
    }
}

std::vector<SWProfileRule> SWProfileDatabase::rowsOf(SQLiteStatement& statement)
{
    std::vector<SWProfileRule> rules;
    while (statement.step() == SQLITE_ROW) {
        rules.push_back(profileRuleFromRow(statement.get()));
    }
    return rules;
}

bool SWProfileDatabase::runOnce(std::string_view sql,
                                const std::function<void(SQLiteStatement&)>& bind)
{
    auto statement = prepare(sql);
    if (!statement) {
        return false;
    }
    bind(statement);
    if (statement.step() != SQLITE_DONE) {
        logDatabaseError();
        return false;
    }
    return true;
}

} // namespace qm
