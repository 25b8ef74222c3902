/*
 * Keeps the user's profiles and custom rules in the SQLite file "data" through the statement
 * helpers of SWDatabase. Queries wrap themselves in queue().sync, while batch writes and the
 * *InTurn reads rely on the caller already holding the queue and a transaction. Reads turn rows
 * into new model objects through blockerProfileFromRow and customRuleFromRow, whose column
 * positions must match the order in which the writes bind values. Local writes stamp dates on the
 * shared objects they are given before binding them. The UnjournalledChanges table, added to older
 * files by checkTables, names the profiles and rules by kind and identifier.
 */
#include "storage/SWDataDatabase.h"

#include "model/DateUtilities.h"
#include "platform/NoDestructor.h"
#include "storage/IdentifierIndex.h"
#include "storage/ModelColumns.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

#include <algorithm>
#include <utility>

namespace qm {
namespace {

// Label of the serial queue that the constructor hands to SWDatabase; every queue().sync below
// runs on it.
constexpr const char* kDataQueueLabel = "com.kestrelmoor.osx.Quillmere.DataDatabaseQueue";

// Kinds of the items in UnjournalledChanges.
constexpr int kUnjournalledProfile = 0;
// Stored in the kind column. getUnjournalledChangesInTurn files any kind other than
// kUnjournalledProfile under ruleIDs.
constexpr int kUnjournalledRule = 1;
constexpr std::string_view kUnjournalledTable = "UnjournalledChanges";
// The primary key (kind, identifier) lets INSERT OR IGNORE keep each item once. IF NOT EXISTS
// makes a repeated call do nothing.
constexpr const char* kCreateUnjournalledTable =
    "CREATE TABLE IF NOT EXISTS UnjournalledChanges "
    "(kind INTEGER, identifier TEXT, PRIMARY KEY (kind, identifier)) WITHOUT ROWID";

// Runs the statement, with the kind and each identifier, for every item.
StoreResult writeUnjournalledChanges(SWDatabase& database, std::string_view sql,
                                     const SWDataDatabase::UnjournalledChanges& changes)
{
    // Binds kind first and identifier second. This order fits both the VALUES (?,?) insert and the
    // "kind=? AND identifier=?" delete.
    const auto writeKind = [&](int kind, const std::vector<std::string>& identifiers) {
        return runBatch(database, sql, identifiers,
                        [kind](ParameterBinder& binder, const std::string& identifier) {
                            binder.integer(kind).text(identifier);
                        });
    };
    // Writes the profile identifiers under kind 0, then the rule identifiers under kind 1.
    return allOf([&] { return writeKind(kUnjournalledProfile, changes.blockerProfileIDs); },
                 [&] { return writeKind(kUnjournalledRule, changes.ruleIDs); });
}

// Column positions of the profile rows read with "SELECT *".
constexpr int kProfileSettingsColumn = 1;
// Positions follow the 18 insert placeholders: identifier 0, 13 settings at 1 to 13, addDate 14,
// modDate 15, then smBanner at 16 and smBannerHide at 17.
constexpr int kProfileAddDateColumn = 14;
constexpr int kProfileModDateColumn = 15;
constexpr int kProfileBannerColumn = 16;

// The custom-rule columns: the identifier, then the rule's settings.
const std::string& customRuleColumnList()
{
    // Built once, with ruleID first, so a row read through this list has the identifier at column
    // 0 and the settings from column 1 onward.
    static const std::string columns = "ruleID, " + customRuleColumns();
    return columns;
}
// The settings start right after ruleID in customRuleColumnList(), which fixes this position
// regardless of the table's own column order.
constexpr int kRuleSettingsColumn = 1;

// The rules of the statement's condition ("WHERE ... ORDER BY ...").
std::string selectCustomRules(std::string_view condition)
{
    // Selects the explicit column list rather than "*", so customRuleFromRow reads fixed
    // positions. `condition` is appended as given and may be empty.
    return "SELECT " + customRuleColumnList() + " FROM CustomRules " + std::string(condition);
}

// A profile's rules, newest first.
const std::string& selectProfileCustomRules()
{
    // Built once on first use and reused by every getCustomRulesInTurn(blockerProfileID) call.
    static const std::string sql =
        selectCustomRules("WHERE blockerProfileID=? ORDER BY addDate DESC");
    return sql;
}

// Below one identifier in this many of a profile's rules, the rules are
// read one by one rather than picked from all of the profile's.
constexpr std::size_t kPickFromProfileShare = 4;

// The rule's identifier; an absent one as the empty identifier.
std::string_view identifierOf(const CustomRule& rule)
{
    // The empty view lets a rule without an identifier match an empty string in ruleIDs.
    const auto& ruleID = rule.ruleID();
    return ruleID ? std::string_view(*ruleID) : std::string_view();
}

// The rules of each identifier, in the order of the identifiers' first
// places, the rules of one identifier in their order in `rules`.
std::vector<CustomRulePtr> pickRules(std::vector<CustomRulePtr> rules,
                                     const std::vector<std::string>& ruleIDs)
{
    // Identifiers that are the rules', place by place (every rule of the
    // profile found, in the order the search keeps): the rules as they stand.
    if (std::equal(rules.begin(), rules.end(), ruleIDs.begin(), ruleIDs.end(),
                   [](const CustomRulePtr& rule, const std::string& ruleID) {
                       // Four-iterator std::equal is false when the lengths differ. So this fast
                       // path needs exactly one identifier per rule, in the same order.
                       return identifierOf(*rule) == ruleID;
                   })) {
        return rules;
    }
    // The sentinel for "no rule", used both for a missing identifier and for the end of a chain.
    constexpr auto kNone = IdentifierIndex::kNone;
    // Each identifier's first rule, and after each rule the next one of its
    // identifier: built from the last rule back.
    IdentifierIndex firsts(rules.size());
    std::vector<std::uint32_t> next(rules.size(), kNone);
    // Walking backwards means each earlier rule of an identifier becomes its first and links to
    // the one after it. For rule identifiers [a, b, a], the a chain runs 0 then 2, and b is 1.
    for (auto index = static_cast<std::uint32_t>(rules.size()); index-- > 0;) {
        auto [first, added] = firsts.insert(identifierOf(*rules[index]), index);
        if (!added) {
            // When the identifier is already indexed, this rule takes the chain head and points
            // next at the previous head.
            next[index] = std::exchange(first, index);
        }
    }
    // An identifier met again finds its first rule picked and adds nothing.
    std::vector<bool> picked(rules.size());
    std::vector<CustomRulePtr> pick;
    pick.reserve(ruleIDs.size());
    for (const auto& ruleID : ruleIDs) {
        const auto first = firsts.find(ruleID);
        // Skips an identifier that no rule has, and one already met in ruleIDs, so each rule is
        // emitted at most once.
        if (first == kNone || picked[first]) {
            continue;
        }
        picked[first] = true;
        // Emits every rule of the identifier in the order of `rules`, following next from its
        // first index.
        for (auto index = first; index != kNone; index = next[index]) {
            pick.push_back(rules[index]);
        }
    }
    return pick;
}

auto bindIdentifierAndAction(std::string_view identifier, BlockerAction action)
{
    // Captures the view, not a copy: the binder must run while the caller's identifier is still
    // alive, as it does within each query call here.
    return [identifier, action](ParameterBinder& binder) {
        binder.text(identifier).integer(rawValue(action));
    };
}

StoreResult removeByIdentifier(SWDatabase& database, std::string_view sql,
                               const std::vector<std::string>& identifiers)
{
    // One statement run for each identifier. Per the class rules, it goes on after a failing
    // element and returns the first failure.
    return runBatch(
        database, sql, identifiers,
        [](ParameterBinder& binder, const std::string& identifier) { binder.text(identifier); });
}

} // namespace

SWDataDatabase& SWDataDatabase::sharedInstance()
{
    // Never destroyed: work on a global queue (a sync pass) may still use it at exit.
    static platform::NoDestructor<SWDataDatabase> database;
    return database.get();
}

// connect() runs in the body, after the base is constructed with the file name, folder, queue
// label and connection use.
SWDataDatabase::SWDataDatabase()
    : SWDatabase("data", dataFolder(), kDataQueueLabel, ConnectionUse::onItsQueue)
{
    connect();
}

bool SWDataDatabase::checkTables()
{
    // UnjournalledChanges is added only when both main tables are present. When adding it fails,
    // the store is still reported usable.
    if (tableExists("BlockerProfiles") && tableExists("CustomRules")) {
        if (!tableExists(kUnjournalledTable)) {
            addUnjournalledTable();
        }
        return true;
    }
    databaseLog().error("Checking " + fileName() + " tables and data failed");
    return false;
}

void SWDataDatabase::addUnjournalledTable()
{
    // Runs the CREATE on queue() and blocks until it finishes.
    const auto added = queue().sync([&] { return runStatement(*this, kCreateUnjournalledTable); });
    if (!added) {
        databaseLog().error("Database " + fileName() + " could not add " +
                            std::string(kUnjournalledTable) + ": " + added.message());
    }
}

StoreResult SWDataDatabase::processMigration()
{
    return queue().sync([&] {
        // eachOf tries both columns. addColumnUnlessPresent passes over a column that is already
        // present.
        return eachOf(
            [&] { return addColumnUnlessPresent(*this, "BlockerProfiles", "smBanner INTEGER"); },
            [&] {
                return addColumnUnlessPresent(*this, "BlockerProfiles", "smBannerHide INTEGER");
            });
    });
}

BlockerProfilePtr SWDataDatabase::blockerProfileFromRow(sqlite3_stmt* statement)
{
    auto profile = std::make_shared<BlockerProfile>();
    profile->setBlockerProfileID(columnText(statement, 0));
    // Reads the 13 settings from column 1. The dates and banners sit at the positions derived
    // above.
    readProfileSettings(statement, kProfileSettingsColumn, *profile);
    profile->setAddDate(columnReal(statement, kProfileAddDateColumn));
    profile->setModDate(columnReal(statement, kProfileModDateColumn));
    readProfileBanners(statement, kProfileBannerColumn, *profile);
    return profile;
}

CustomRulePtr SWDataDatabase::customRuleFromRow(sqlite3_stmt* statement)
{
    // The row gives the dates.
    auto rule = std::make_shared<CustomRule>(0.0);
    rule->setRuleID(columnText(statement, 0));
    readRuleSettings(statement, kRuleSettingsColumn, *rule, NullDomains::empty);
    return rule;
}

std::optional<std::vector<BlockerProfilePtr>> SWDataDatabase::getBlockerProfiles()
{
    return queue().sync([&] { return getBlockerProfilesInTurn(); });
}

std::optional<std::vector<BlockerProfilePtr>> SWDataDatabase::getBlockerProfilesInTurn()
{
    // Newest addDate first. Returns nothing on a read failure, not an empty list.
    return readRows(*this, "SELECT * FROM BlockerProfiles ORDER BY addDate DESC", kNoParameters,
                    blockerProfileFromRow);
}

std::int64_t SWDataDatabase::getBlockerProfilesCount()
{
    // Runs a scalar COUNT(*) on the queue; the value is returned as is, with no optional wrapper.
    return queue().sync([&] { return queryCount(*this, "SELECT COUNT(*) FROM BlockerProfiles"); });
}

std::vector<BlockerProfilePtr> SWDataDatabase::getBlockerProfilesWithLimit(std::int32_t limit,
                                                                           std::int32_t offset)
{
    // LIMIT and OFFSET are bound in that order, for paging through the profiles in the same
    // newest-first order.
    return queue().sync([&] {
        return queryRows(
            *this, "SELECT * FROM BlockerProfiles ORDER BY addDate DESC LIMIT ? OFFSET ?",
            [&](ParameterBinder& binder) { binder.integer(limit).integer(offset); },
            blockerProfileFromRow);
    });
}

std::optional<BlockerProfilePtr>
SWDataDatabase::getBlockerProfile(std::string_view blockerProfileID)
{
    return queue().sync([&] { return getBlockerProfileInTurn(blockerProfileID); });
}

std::optional<std::vector<BlockerProfilePtr>>
SWDataDatabase::getBlockerProfilesWithIDs(const std::vector<std::string>& blockerProfileIDs)
{
    return queue().sync([&] { return getBlockerProfilesWithIDsInTurn(blockerProfileIDs); });
}

std::optional<std::vector<BlockerProfilePtr>>
SWDataDatabase::getBlockerProfilesWithIDsInTurn(const std::vector<std::string>& blockerProfileIDs)
{
    // One statement, rerun for each identifier. Results follow the order of blockerProfileIDs.
    return readRowsForIdentifiers(*this, "SELECT * FROM BlockerProfiles WHERE blockerProfileID=?",
                                  blockerProfileIDs, blockerProfileFromRow);
}

std::optional<BlockerProfilePtr>
SWDataDatabase::getBlockerProfileInTurn(std::string_view blockerProfileID)
{
    // The identifier is the key, so this returns the first row, or null when there is none.
    return readFirstRow(*this, "SELECT * FROM BlockerProfiles WHERE blockerProfileID=?",
                        bindIdentifier(blockerProfileID), blockerProfileFromRow);
}

BlockerProfilePtr SWDataDatabase::getActiveBlockerProfile()
{
    return queue().sync([&] {
        // There is no ORDER BY, so when several rows have active=1, which one comes back is up to
        // SQLite.
        return queryFirstRow(*this, "SELECT * FROM BlockerProfiles WHERE active=1", kNoParameters,
                             blockerProfileFromRow);
    });
}

bool SWDataDatabase::checkBlockerProfileNameExists(std::string_view name)
{
    return queue().sync([&] {
        // Stops after one row (the last argument), and the row reader only returns true, so the
        // result is whether any row matched. SQLite's NOCASE folds ASCII letters only.
        return !queryRows(
                    *this, "SELECT 1 FROM BlockerProfiles WHERE name=? COLLATE NOCASE",
                    [&](ParameterBinder& binder) { binder.text(name); },
                    [](sqlite3_stmt*) { return true; }, 1)
                    .empty();
    });
}

StoreResult SWDataDatabase::addBlockerProfiles(const std::vector<BlockerProfilePtr>& profiles,
                                               bool sync)
{
    // 18 placeholders: the identifier, 13 settings, addDate, modDate, smBanner and smBannerHide.
    // The binder below fills them in that order.
    return runBatch(*this,
                    "INSERT INTO BlockerProfiles VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                    profiles, [sync](ParameterBinder& binder, const BlockerProfilePtr& profile) {
                        // A local change stamps addDate before modDate on the shared profile, so
                        // the caller sees them. Each comes from its own currentTimestamp() call.
                        if (!sync) {
                            profile->setAddDate(currentTimestamp());
                            profile->setModDate(currentTimestamp());
                        }
                        binder.textOrEmpty(profile->blockerProfileID());
                        bindProfileSettings(binder, *profile);
                        binder.real(profile->addDate())
                            .real(profile->modDate())
                            .integer(profile->smBanner())
                            .integer(profile->smBannerHide());
                    });
}

StoreResult SWDataDatabase::updateBlockerProfiles(const std::vector<BlockerProfilePtr>& profiles,
                                                  bool sync)
{
    // The binding order below must follow this SET list, with the identifier last for the WHERE.
    return runBatch(
        *this,
        "UPDATE BlockerProfiles SET name=?, atAds=?, atTracking=?, atAdHide=?, wrSVGs=?, "
        "wrImages=?, wrMedia=?, wrScripts=?, wrStylesheets=?, smMedia=?, smMediaHide=?, "
        "active=?, type=?, addDate=?, modDate=?, smBanner=?, smBannerHide=? "
        "WHERE blockerProfileID=?",
        profiles, [sync](ParameterBinder& binder, const BlockerProfilePtr& profile) {
            // Only modDate is restamped; addDate keeps whatever value the profile already holds.
            if (!sync) {
                profile->setModDate(currentTimestamp());
            }
            bindProfileSettings(binder, *profile);
            binder.real(profile->addDate())
                .real(profile->modDate())
                .integer(profile->smBanner())
                .integer(profile->smBannerHide())
                .textOrEmpty(profile->blockerProfileID());
        });
}

StoreResult SWDataDatabase::removeBlockerProfiles(const std::vector<std::string>& blockerProfileIDs)
{
    return removeByIdentifier(*this, "DELETE FROM BlockerProfiles WHERE blockerProfileID=?",
                              blockerProfileIDs);
}

StoreResult SWDataDatabase::removeBlockerProfile(std::string_view blockerProfileID)
{
    // A single statement, unlike the batch removeBlockerProfiles. CustomRules rows of the profile
    // are not touched.
    return runStatement(*this, "DELETE FROM BlockerProfiles WHERE blockerProfileID=?",
                        bindIdentifier(blockerProfileID));
}

std::optional<std::vector<CustomRulePtr>> SWDataDatabase::getCustomRules()
{
    return queue().sync([&] { return getCustomRulesInTurn(); });
}

std::optional<std::vector<CustomRulePtr>> SWDataDatabase::getCustomRulesInTurn()
{
    return readRows(*this, selectCustomRules("ORDER BY addDate DESC"), kNoParameters,
                    customRuleFromRow);
}

std::optional<std::vector<CustomRulePtr>>
SWDataDatabase::getCustomRules(std::string_view blockerProfileID)
{
    return queue().sync([&] { return getCustomRulesInTurn(blockerProfileID); });
}

std::optional<std::vector<CustomRulePtr>>
SWDataDatabase::getCustomRulesInTurn(std::string_view blockerProfileID)
{
    // Uses the shared statement from selectProfileCustomRules(), newest addDate first.
    return readRows(*this, selectProfileCustomRules(), bindIdentifier(blockerProfileID),
                    customRuleFromRow);
}

std::optional<std::vector<std::string>>
SWDataDatabase::getCustomRuleIDsInTurn(std::string_view blockerProfileID)
{
    // Identifiers only, with no ORDER BY. The order is whatever SQLite returns.
    return readRows(*this, "SELECT ruleID FROM CustomRules WHERE blockerProfileID=?",
                    bindIdentifier(blockerProfileID),
                    [](sqlite3_stmt* statement) { return columnText(statement, 0); });
}

std::vector<CustomRulePtr> SWDataDatabase::getCustomRules(std::string_view blockerProfileID,
                                                          std::int32_t limit, std::int32_t offset)
{
    return queue().sync([&] {
        return queryRows(
            *this,
            selectCustomRules("WHERE blockerProfileID=? ORDER BY addDate DESC LIMIT ? OFFSET ?"),
            [&](ParameterBinder& binder) {
                binder.text(blockerProfileID).integer(limit).integer(offset);
            },
            customRuleFromRow);
    });
}

std::int64_t SWDataDatabase::getCustomRulesCount(std::string_view blockerProfileID)
{
    return queue().sync([&] {
        return queryCount(*this, "SELECT COUNT(*) FROM CustomRules WHERE blockerProfileID=?",
                          bindIdentifier(blockerProfileID));
    });
}

std::optional<CustomRulePtr> SWDataDatabase::getCustomRule(std::string_view ruleID)
{
    return queue().sync([&] {
        // ruleID is the key, so the first row is the rule, or null when there is none.
        return readFirstRow(*this, selectCustomRules("WHERE ruleID=?"), bindIdentifier(ruleID),
                            customRuleFromRow);
    });
}

std::optional<std::vector<CustomRulePtr>>
SWDataDatabase::getCustomRulesWithIDs(const std::vector<std::string>& ruleIDs)
{
    return queue().sync([&] { return getCustomRulesWithIDsInTurn(ruleIDs); });
}

std::optional<std::vector<CustomRulePtr>>
SWDataDatabase::getCustomRulesWithIDsInTurn(const std::vector<std::string>& ruleIDs)
{
    return readRowsForIdentifiers(*this, selectCustomRules("WHERE ruleID=?"), ruleIDs,
                                  customRuleFromRow);
}

std::vector<CustomRulePtr>
SWDataDatabase::getProfileCustomRulesWithIDs(std::string_view blockerProfileID,
                                             std::vector<std::string> ruleIDs)
{
    return queue().sync([&] {
        // The count and the reads run in one read transaction, so the choice of path and the rows
        // come from the same state of the file.
        return inReadTransaction(*this, [&] {
            const auto stored =
                queryCount(*this, "SELECT COUNT(*) FROM CustomRules WHERE blockerProfileID=?",
                           bindIdentifier(blockerProfileID));
            // Compares four times the number of identifiers with the profile's rule count. For
            // example, 10 identifiers against 30 rules gives 40 >= 30, so all rules are read and
            // picked. 5 identifiers against 30 gives 20 < 30, so each identifier is read
            // separately.
            if (ruleIDs.size() * kPickFromProfileShare >= static_cast<std::size_t>(stored)) {
                return pickRules(
                    queryRows(*this, selectCustomRules("WHERE blockerProfileID=? ORDER BY rowid"),
                              bindIdentifier(blockerProfileID), customRuleFromRow),
                    ruleIDs);
            }
            // Drops repeated identifiers before the separate reads, so no rule is read twice.
            keepFirstOfEach(ruleIDs);
            auto rules = queryRowsForEach(*this, selectCustomRules("WHERE ruleID=?"), ruleIDs,
                                          kBindEachIdentifier, customRuleFromRow);
            // A ruleID lookup ignores the profile, so rules that belong to another profile are
            // dropped here.
            std::erase_if(rules, [&](const CustomRulePtr& rule) {
                return rule->blockerProfileID() != blockerProfileID;
            });
            return rules;
        });
    });
}

std::optional<std::vector<CustomRulePtr>>
SWDataDatabase::getCustomRulesByType(std::string_view blockerProfileID, BlockerAction action)
{
    return queue().sync([&] { return getCustomRulesByTypeInTurn(blockerProfileID, action); });
}

std::optional<std::vector<CustomRulePtr>>
SWDataDatabase::getCustomRulesByTypeInTurn(std::string_view blockerProfileID, BlockerAction action)
{
    // Binds the profile identifier, then the action's raw value, matching the two placeholders.
    return readRows(
        *this, selectCustomRules("WHERE blockerProfileID=? AND action=? ORDER BY addDate DESC"),
        bindIdentifierAndAction(blockerProfileID, action), customRuleFromRow);
}

std::int64_t SWDataDatabase::getCustomRulesCountByAction(std::string_view blockerProfileID,
                                                         BlockerAction action)
{
    return queue().sync([&] {
        return queryCount(*this,
                          "SELECT COUNT(*) FROM CustomRules WHERE blockerProfileID=? AND action=?",
                          bindIdentifierAndAction(blockerProfileID, action));
    });
}

std::int64_t SWDataDatabase::getCustomRulesCountActive(std::string_view blockerProfileID)
{
    return queue().sync([&] {
        return queryCount(*this,
                          "SELECT COUNT(*) FROM CustomRules WHERE blockerProfileID=? AND active=1",
                          bindIdentifier(blockerProfileID));
    });
}

StoreResult SWDataDatabase::addCustomRules(const std::vector<CustomRulePtr>& rules, bool sync)
{
    // The column list and the placeholders both come from customRuleColumnList(), so their counts
    // always match. The statement is built once.
    static const std::string insert = "INSERT INTO CustomRules (" + customRuleColumnList() +
                                      ") VALUES (" + columnPlaceholders(customRuleColumnList()) +
                                      ")";
    return runBatch(*this, insert, rules,
                    [sync](ParameterBinder& binder, const CustomRulePtr& rule) {
                        // For rules, a local add stamps modDate before addDate, the reverse of the
                        // profile order. Each comes from its own currentTimestamp() call.
                        if (!sync) {
                            rule->setModDate(currentTimestamp());
                            rule->setAddDate(currentTimestamp());
                        }
                        binder.textOrEmpty(rule->ruleID());
                        bindRuleSettings(binder, *rule);
                    });
}

StoreResult SWDataDatabase::updateCustomRules(const std::vector<CustomRulePtr>& rules, bool sync)
{
    // The assignments cover the settings columns only; ruleID is bound last, for the WHERE.
    static const std::string update =
        "UPDATE CustomRules SET " + columnAssignments(customRuleColumns()) + " WHERE ruleID=?";
    return runBatch(*this, update, rules,
                    [sync](ParameterBinder& binder, const CustomRulePtr& rule) {
                        if (!sync) {
                            rule->setModDate(currentTimestamp());
                        }
                        bindRuleSettings(binder, *rule);
                        binder.textOrEmpty(rule->ruleID());
                    });
}

StoreResult SWDataDatabase::removeCustomRules(const std::vector<std::string>& ruleIDs)
{
    return removeByIdentifier(*this, "DELETE FROM CustomRules WHERE ruleID=?", ruleIDs);
}

StoreResult SWDataDatabase::removeCustomRulesByBlockerProfileIDs(
    const std::vector<std::string>& blockerProfileIDs)
{
    // Removes every rule of each listed profile; the profiles themselves stay.
    return removeByIdentifier(*this, "DELETE FROM CustomRules WHERE blockerProfileID=?",
                              blockerProfileIDs);
}

StoreResult SWDataDatabase::addUnjournalledChanges(const UnjournalledChanges& changes)
{
    // OR IGNORE leaves an item that is already named as a single row.
    return writeUnjournalledChanges(*this, "INSERT OR IGNORE INTO UnjournalledChanges VALUES (?,?)",
                                    changes);
}

StoreResult SWDataDatabase::removeUnjournalledChanges(const UnjournalledChanges& changes)
{
    return writeUnjournalledChanges(
        *this, "DELETE FROM UnjournalledChanges WHERE kind=? AND identifier=?", changes);
}

StoreResult SWDataDatabase::addAllUnjournalledChanges()
{
    const auto markAll = [this](int kind, std::string_view identifier, std::string_view table) {
        // The kind and column names are constants of this file, concatenated into the SQL. The
        // SELECT inserts one row per stored profile or rule, and OR IGNORE skips rows already
        // present.
        return runStatement(*this, "INSERT OR IGNORE INTO UnjournalledChanges SELECT " +
                                       std::to_string(kind) + ", " + std::string(identifier) +
                                       " FROM " + std::string(table));
    };
    return allOf(
        [&] { return markAll(kUnjournalledProfile, "blockerProfileID", "BlockerProfiles"); },
        [&] { return markAll(kUnjournalledRule, "ruleID", "CustomRules"); });
}

std::optional<SWDataDatabase::UnjournalledChanges> SWDataDatabase::getUnjournalledChangesInTurn()
{
    struct Item {
        int kind;
        std::string identifier;
    };
    auto items =
        readRows(*this, "SELECT kind, identifier FROM UnjournalledChanges", kNoParameters,
                 [](sqlite3_stmt* statement) {
                     // Kind from column 0 and identifier from column 1, as named in the SELECT.
                     return Item{sqlite3_column_int(statement, 0), columnText(statement, 1)};
                 });
    // A failed read returns nothing, so it is never mistaken for an empty set of changes.
    if (!items) {
        return std::nullopt;
    }
    UnjournalledChanges changes;
    for (auto& item : *items) {
        (item.kind == kUnjournalledProfile ? changes.blockerProfileIDs : changes.ruleIDs)
            .push_back(std::move(item.identifier));
    }
    return changes;
}

} // namespace qm
