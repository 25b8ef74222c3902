#include "storage/SWProfileDatabase.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

#include <array>

namespace qm {
namespace {

constexpr const char* kQueueLabel = "com.kestrelmoor.osx.Quillmere.ProfileDatabaseQueue";
constexpr const char* kTemplate = "profiles";
constexpr const char* kInsertRule = "INSERT INTO ProfileRules VALUES (?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kDeleteAllRules = "DELETE FROM ProfileRules";
constexpr const char* kDeleteTriple =
    "DELETE FROM ProfileRules WHERE blocker=? AND action=? AND ruleID=?";

constexpr std::array<const char*, 7> kGroupStatements{
    "SELECT * FROM ProfileRules WHERE blocker=1 AND (action=1 OR action=6) ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=1 AND action=2 ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=2 AND (action=1 OR action=6) ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=3 AND (action=1 OR action=6) ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=3 AND action=2 ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=6 AND (action=1 OR action=6) ORDER BY action, filter",
    "SELECT * FROM ProfileRules WHERE blocker=6 AND action=2 ORDER BY action, filter",
};

void bindRow(ParameterBinder& binder, const SWProfileRule& rule)
{
    binder.text(rule.ruleID())
        .integer(rawValue(rule.blocker()))
        .integer(rawValue(rule.action()))
        .textOrNull(rule.selector())
        .textOrNull(rule.filter())
        .textOrNull(rule.resources())
        .textOrNull(rule.loads())
        .integer(rawValue(rule.domainType()))
        .textOrNull(rule.domains())
        .integer(rule.filterSensitive());
}

void bindTriple(ParameterBinder& binder, const SWProfileRule& rule)
{
    binder.integer(rawValue(rule.blocker())).integer(rawValue(rule.action())).text(rule.ruleID());
}

} // namespace

SWProfileDatabase::SWProfileDatabase(std::string_view blockerProfileID)
{
    setQueue(std::make_unique<platform::StoreQueue>(kQueueLabel));
    // The identifier becomes part of a file name.
    if (!platform::isSafeIdentifier(blockerProfileID)) {
        databaseLog().error("Profile database refused: invalid profile identifier");
        m_identifierRefused = true;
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
    runInTransaction(kInsertRule, rules, bindRow);
}

void SWProfileDatabase::replaceAllProfileRules(const std::vector<SWProfileRule>& rules)
{
    beginTransaction();
    // Without the old rows gone the new ones would come on top of them.
    if (runStatement(*this, kDeleteAllRules)) {
        runBatch(*this, kInsertRule, rules, bindRow);
    }
    commitTransaction();
}

std::vector<SWProfileRule> SWProfileDatabase::getProfileRulesByAction(BlockerAction action)
{
    return readProfileRulesByAction(action).value_or(std::vector<SWProfileRule>());
}

std::optional<std::vector<SWProfileRule>>
SWProfileDatabase::readProfileRulesByAction(BlockerAction action)
{
    if (m_identifierRefused) {
        return std::vector<SWProfileRule>();
    }
    return readRows(
        *this, "SELECT * FROM ProfileRules WHERE action=? ORDER BY filter",
        [&](ParameterBinder& binder) { binder.integer(rawValue(action)); }, profileRuleFromRow);
}

std::vector<SWProfileRule> SWProfileDatabase::getProfileRulesByActionBlocker(BlockerAction action,
                                                                             BlockerType blocker)
{
    return queryRows(
        *this, "SELECT * FROM ProfileRules WHERE action=? AND blocker=?",
        [&](ParameterBinder& binder) {
            binder.integer(rawValue(action)).integer(rawValue(blocker));
        },
        profileRuleFromRow);
}

std::vector<SWProfileRule> SWProfileDatabase::getProfileRulesByGroup(int group)
{
    if (group < 1 || group > static_cast<int>(kGroupStatements.size())) {
        return {};
    }
    return queryRows(*this, kGroupStatements[static_cast<std::size_t>(group - 1)], kNoParameters,
                     profileRuleFromRow);
}

std::int32_t SWProfileDatabase::getProfileRulesCount()
{
    return static_cast<std::int32_t>(queryCount(*this, "SELECT COUNT(*) FROM ProfileRules"));
}

void SWProfileDatabase::updateProfileRules(const std::vector<SWProfileRule>& rules)
{
    runInTransaction("UPDATE ProfileRules SET blocker=?, action=?, selector=?, filter=?, "
                     "resources=?, loads=?, domainType=?, domains=?, filterSensitive=? "
                     "WHERE ruleID=?",
                     rules, [](ParameterBinder& binder, const SWProfileRule& rule) {
                         binder.integer(rawValue(rule.blocker()))
                             .integer(rawValue(rule.action()))
                             .textOrNull(rule.selector())
                             .textOrNull(rule.filter())
                             .textOrNull(rule.resources())
                             .textOrNull(rule.loads())
                             .integer(rawValue(rule.domainType()))
                             .textOrNull(rule.domains())
                             .integer(rule.filterSensitive())
                             .text(rule.ruleID());
                     });
}

void SWProfileDatabase::removeProfileRules(BlockerType blocker, BlockerAction blockerAction,
                                           std::string_view ruleID)
{
    runStatement(*this, kDeleteTriple, [&](ParameterBinder& binder) {
        binder.integer(rawValue(blocker)).integer(rawValue(blockerAction)).text(ruleID);
    });
}

void SWProfileDatabase::removeProfileRulesCustom(const std::vector<SWProfileRule>& rules)
{
    runInTransaction(kDeleteTriple, rules, bindTriple);
}

void SWProfileDatabase::removeAllProfileRules()
{
    runStatement(*this, kDeleteAllRules);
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
    const auto integer = [statement](int column) { return columnInteger(statement, column); };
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

template <typename Bind>
void SWProfileDatabase::runInTransaction(std::string_view sql,
                                         const std::vector<SWProfileRule>& rules, const Bind& bind)
{
    beginTransaction();
    runBatch(*this, sql, rules, bind);
    commitTransaction();
}

} // namespace qm
