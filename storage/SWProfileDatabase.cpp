/*
 * Stores one blocker profile's rules in the SQLite table `ProfileRules`, inside a per-profile file
 * in the application group's profiles folder. The constructor checks the profile identifier. When
 * the identifier is refused, it never connects, and the reads below answer as if the table were
 * empty. Writes bind each `SWProfileRule` into a fixed statement and run the whole batch in one
 * transaction through `runInTransaction`. `addDatabase` seeds the file from the bundled "profiles"
 * template only when no file exists yet. `checkTables` then decides whether the store is usable.
 */
#include "storage/SWProfileDatabase.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "storage/ModelColumns.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/ProfileRuleRows.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

#include <array>

namespace qm {
namespace {

constexpr const char* kProfileQueueLabel = "com.kestrelmoor.osx.Quillmere.ProfileDatabaseQueue";
constexpr const char* kTemplate = "profiles";
// There are ten placeholders in table column order: ruleID, the eight rule-body columns, then
// filterSensitive. `bindRow` must bind exactly that sequence.
constexpr const char* kInsertRule = "INSERT INTO ProfileRules VALUES (?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kDeleteAllRules = "DELETE FROM ProfileRules";
// The rule is matched on all three of blocker, action and ruleID. `bindTriple` and
// `removeProfileRules` bind in this order.
constexpr const char* kDeleteTriple =
    "DELETE FROM ProfileRules WHERE blocker=? AND action=? AND ruleID=?";

// The columns of ProfileRules: ruleID, the rule's body, filterSensitive.
void bindRow(ParameterBinder& binder, const SWProfileRule& rule)
{
    // The binding order must match `kInsertRule`; binding the body before ruleID would shift every
    // column.
    binder.text(rule.ruleID());
    bindRuleBody(binder, rule);
    binder.integer(rule.filterSensitive());
}

void bindTriple(ParameterBinder& binder, const SWProfileRule& rule)
{
    // The order here (blocker, action, ruleID) mirrors the WHERE clause of `kDeleteTriple`.
    binder.integer(rawValue(rule.blocker())).integer(rawValue(rule.action())).text(rule.ruleID());
}

} // namespace

// The identifier becomes part of a file name: an unsafe one names no file
// and no folder, so nothing is ever opened.
SWProfileDatabase::SWProfileDatabase(std::string_view blockerProfileID)
    : SWDatabase(platform::isSafeIdentifier(blockerProfileID)
                     ? profileRulesDatabaseFileName(blockerProfileID)
                     : std::string(),
                 platform::isSafeIdentifier(blockerProfileID)
                     ? std::make_shared<SWFileHandler>(kProfilesFolderName,
                                                       platform::Bundle::kGroupIdentifier)
                     : std::make_shared<SWFileHandler>(),
                 kProfileQueueLabel)
{
    // An unsafe identifier produced an empty file name and a folderless handler. Skipping
    // `connect()` leaves nothing opened, and the flag makes the reads short-circuit.
    if (fileName().empty()) {
        databaseLog().error("Profile database refused: invalid profile identifier");
        m_identifierRefused = true;
        return;
    }
    connect();
}

StoreResult SWProfileDatabase::addProfileRules(const std::vector<SWProfileRule>& rules)
{
    // The whole vector is bound and executed inside one transaction, rather than one transaction
    // per rule.
    return runInTransaction(kInsertRule, rules, bindRow);
}

StoreResult SWProfileDatabase::replaceAllProfileRules(const std::vector<SWProfileRule>& rules)
{
    // Without the old rows gone the new ones would come on top of them.
    return runTransaction(*this, [&] {
        // The delete and the inserts run inside a single transaction.
        return allOf([&] { return runStatement(*this, kDeleteAllRules); },
                     [&] { return runBatch(*this, kInsertRule, rules, bindRow); });
    });
}

std::optional<std::vector<SWProfileRule>>
SWProfileDatabase::getProfileRulesByAction(BlockerAction action)
{
    // A refused profile reads as an empty rule list, not as a read failure (`nullopt`).
    if (m_identifierRefused) {
        return std::vector<SWProfileRule>();
    }
    return readRows(
        *this, "SELECT * FROM ProfileRules WHERE action=? ORDER BY filter",
        [&](ParameterBinder& binder) { binder.integer(rawValue(action)); }, profileRuleFromRow);
}

bool SWProfileDatabase::visitProfileRulesByActions(
    std::span<const BlockerAction> actions,
    const std::function<void(const ProfileRuleView&)>& visit, std::size_t expectedRows)
{
    if (m_identifierRefused) {
        return true;
    }
    // Rows are collected during the query and visited only afterwards, so `visit` never runs while
    // the statement is still being stepped.
    ProfileRuleRows rows(actions, expectedRows);
    const bool read = visitRows(
        *this,
        "SELECT action, selector, filter, resources, loads, domainType, domains, filterSensitive "
        "FROM ProfileRules",
        kNoParameters, [&](sqlite3_stmt* statement) { rows.keep(statement); });
    // When the read fails, `visit` is never called, so a caller never sees a partial set of rows.
    if (!read) {
        return false;
    }
    rows.visitInOrder(visit);
    return true;
}

std::optional<std::vector<SWProfileRule>> SWProfileDatabase::readAllProfileRules()
{
    if (m_identifierRefused) {
        return std::vector<SWProfileRule>();
    }
    return readRows(*this, "SELECT * FROM ProfileRules", kNoParameters, profileRuleFromRow);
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
    // An unknown group number returns an empty list without issuing a query.
    const auto rules = ruleGroup(group);
    if (!rules) {
        return {};
    }
    // The condition text and `bindRuleGroup` must agree on the number and order of placeholders
    // for the same group.
    return queryRows(
        *this,
        "SELECT * FROM ProfileRules WHERE " + ruleGroupCondition(*rules) +
            " ORDER BY action, filter",
        [&](ParameterBinder& binder) { bindRuleGroup(binder, *rules); }, profileRuleFromRow);
}

std::optional<std::int64_t> SWProfileDatabase::getProfileRulesCount()
{
    // A refused profile counts zero rules. A failed read gives `nullopt`, and a result with no row
    // also gives 0.
    if (m_identifierRefused) {
        return 0;
    }
    const auto counts =
        readRows(*this, "SELECT COUNT(*) FROM ProfileRules", kNoParameters,
                 [](sqlite3_stmt* statement) { return columnInteger(statement, 0); });
    if (!counts) {
        return std::nullopt;
    }
    return counts->empty() ? 0 : counts->front();
}

StoreResult SWProfileDatabase::updateProfileRules(const std::vector<SWProfileRule>& rules)
{
    // Built once and reused. The binding order is the body columns, then filterSensitive, then
    // ruleID for the WHERE clause.
    static const std::string update = "UPDATE ProfileRules SET " +
                                      columnAssignments(kRuleBodyColumns) +
                                      ", filterSensitive=? WHERE ruleID=?";
    return runInTransaction(update, rules, [](ParameterBinder& binder, const SWProfileRule& rule) {
        bindRuleBody(binder, rule);
        binder.integer(rule.filterSensitive()).text(rule.ruleID());
    });
}

StoreResult SWProfileDatabase::removeProfileRules(BlockerType blocker, BlockerAction blockerAction,
                                                  std::string_view ruleID)
{
    // This is a single statement run outside any explicit transaction.
    return runStatement(*this, kDeleteTriple, [&](ParameterBinder& binder) {
        binder.integer(rawValue(blocker)).integer(rawValue(blockerAction)).text(ruleID);
    });
}

StoreResult SWProfileDatabase::removeProfileRulesCustom(const std::vector<SWProfileRule>& rules)
{
    return runInTransaction(kDeleteTriple, rules, bindTriple);
}

StoreResult SWProfileDatabase::removeAllProfileRules()
{
    return runStatement(*this, kDeleteAllRules);
}

bool SWProfileDatabase::checkTables()
{
    // Only the presence of `ProfileRules` is checked, not its columns or rows.
    const bool exists = tableExists("ProfileRules");
    if (!exists) {
        databaseLog().debug("Checking " + fileName() + " tables and data failed");
    }
    return exists;
}

void SWProfileDatabase::addDatabase()
{
    // With no bundle resource folder, nothing is copied and the store file stays as it is.
    const auto resources = bundleResourceFolder();
    if (!resources) {
        return;
    }
    databaseLog().debug("Adding profiles database ...");
    // A failed copy is logged by the handler; connect() then finds no tables.
    static_cast<void>(fileHandler()->copyFileUnlessPresent(fileName(), *resources / kTemplate));
    databaseLog().debug("Filename: " + fileName());
}

SWProfileRule SWProfileDatabase::profileRuleFromRow(sqlite3_stmt* statement)
{
    SWProfileRule rule;
    // The column indices assume `SELECT *` returns ruleID at 0, the body at 1–8 and
    // filterSensitive at 9, which is the table's column order used by `kInsertRule`.
    rule.setRuleID(columnText(statement, 0));
    readRuleBody(statement, 1, rule, NullText::empty);
    rule.setFilterSensitive(columnInteger(statement, 9));
    return rule;
}

template <typename Bind>
StoreResult SWProfileDatabase::runInTransaction(std::string_view sql,
                                                const std::vector<SWProfileRule>& rules,
                                                const Bind& bind)
{
    // `bind` is called once per rule by `runBatch`. All of the statements commit or fail together
    // as one transaction.
    return runTransaction(*this, [&] { return runBatch(*this, sql, rules, bind); });
}

} // namespace qm
