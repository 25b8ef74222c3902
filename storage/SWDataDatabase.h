#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "storage/SWDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The store of the user's profiles and custom rules: the file "data" in
// Documents/.Data, tables BlockerProfiles and CustomRules. Lists are new
// objects, newest addDate first. The table UnjournalledChanges names the
// profiles and rules whose changes were committed while sync was on but
// whose journal records may not be (see SWDataWrapper).
//
// Queries and the migration run synchronously on queue() and must not be
// called from inside it. Batch writes and the *InTurn reads run on the
// caller's thread: call them inside a block on queue(), between
// beginTransaction() and commitTransaction(). Failures are logged; a batch
// goes on after an element that fails and returns the first failure, and the
// caller's transaction rolls back on it.
//
// `sync` false marks a local change: the store stamps the given objects
// (shared, so the caller sees the dates). An add sets addDate and modDate
// (a profile addDate first, a rule modDate first); an update sets modDate.
// `sync` true writes the objects as they are.
class SWDataDatabase : public SWDatabase {
public:
    static SWDataDatabase& sharedInstance();

    // Opens (or makes from the template) Documents/.Data/data.
    SWDataDatabase();

    // A file of an earlier version without UnjournalledChanges gets it; when
    // that fails (logged) the store is kept, and its journalled edits fail.
    bool checkTables() override;
    // Adds smBanner and smBannerHide to a BlockerProfiles table without them.
    // A column that is already there is passed over; both are tried, and the
    // first other failure is logged and returned.
    StoreResult processMigration();

    // Every profile; nothing when the store cannot be read (busy past its
    // time-out, damaged), logged, so that a failed read is never taken for
    // "no profiles".
    std::optional<std::vector<BlockerProfilePtr>> getBlockerProfiles();
    // getBlockerProfiles() for a caller that holds queue().
    std::optional<std::vector<BlockerProfilePtr>> getBlockerProfilesInTurn();
    std::int64_t getBlockerProfilesCount();
    std::vector<BlockerProfilePtr> getBlockerProfilesWithLimit(std::int32_t limit,
                                                               std::int32_t offset);
    // The profile, null when there is none; nothing when the store cannot be
    // read (logged).
    std::optional<BlockerProfilePtr> getBlockerProfile(std::string_view blockerProfileID);
    // getBlockerProfile(blockerProfileID) for a caller that holds queue().
    std::optional<BlockerProfilePtr> getBlockerProfileInTurn(std::string_view blockerProfileID);
    // The stored profiles of these identifiers, in the order given, read in
    // one turn; identifiers without a profile give nothing. Nothing at all
    // when the store cannot be read (logged), never taken for "no profiles".
    std::optional<std::vector<BlockerProfilePtr>>
    getBlockerProfilesWithIDs(const std::vector<std::string>& blockerProfileIDs);
    // getBlockerProfilesWithIDs() for a caller that holds queue().
    std::optional<std::vector<BlockerProfilePtr>>
    getBlockerProfilesWithIDsInTurn(const std::vector<std::string>& blockerProfileIDs);
    // The first profile with active 1 that the store gives (in no order asked
    // for); null when there is none.
    BlockerProfilePtr getActiveBlockerProfile();
    // Whether a profile has this name, ASCII letters compared without case.
    bool checkBlockerProfileNameExists(std::string_view name);
    StoreResult addBlockerProfiles(const std::vector<BlockerProfilePtr>& profiles, bool sync);
    StoreResult updateBlockerProfiles(const std::vector<BlockerProfilePtr>& profiles, bool sync);
    // Leaves the profiles' custom rules in place.
    StoreResult removeBlockerProfiles(const std::vector<std::string>& blockerProfileIDs);
    // One profile, in one statement; leaves its custom rules in place.
    StoreResult removeBlockerProfile(std::string_view blockerProfileID);

    // Every rule; nothing when the store cannot be read (logged), never taken
    // for "no rules".
    std::optional<std::vector<CustomRulePtr>> getCustomRules();
    // getCustomRules() for a caller that holds queue().
    std::optional<std::vector<CustomRulePtr>> getCustomRulesInTurn();
    // The profile's rules; nothing when the store cannot be read (busy past
    // its time-out, damaged), never taken for "no rules".
    std::optional<std::vector<CustomRulePtr>> getCustomRules(std::string_view blockerProfileID);
    // getCustomRules(blockerProfileID) for a caller that holds queue().
    std::optional<std::vector<CustomRulePtr>>
    getCustomRulesInTurn(std::string_view blockerProfileID);
    // The identifiers of the profile's custom rules, for a caller that holds
    // queue(); nothing when the store cannot be read.
    std::optional<std::vector<std::string>>
    getCustomRuleIDsInTurn(std::string_view blockerProfileID);
    // A page of the profile's rules.
    std::vector<CustomRulePtr> getCustomRules(std::string_view blockerProfileID, std::int32_t limit,
                                              std::int32_t offset);
    std::int64_t getCustomRulesCount(std::string_view blockerProfileID);
    // The rule, null when there is none; nothing when the store cannot be
    // read (logged).
    std::optional<CustomRulePtr> getCustomRule(std::string_view ruleID);
    // The stored rules of these identifiers, in the order given, read in one
    // turn; identifiers without a rule give nothing. Nothing at all when the
    // store cannot be read (logged), never taken for "no rules".
    std::optional<std::vector<CustomRulePtr>>
    getCustomRulesWithIDs(const std::vector<std::string>& ruleIDs);
    // getCustomRulesWithIDs() for a caller that holds queue().
    std::optional<std::vector<CustomRulePtr>>
    getCustomRulesWithIDsInTurn(const std::vector<std::string>& ruleIDs);
    // The stored rules of these identifiers in the profile, for a list that
    // shows what it finds: each rule once, in the order of its identifier's
    // first place; a read that fails ends the rules quietly. When the
    // identifiers are many for the profile, its rules are read in one pass
    // and picked, instead of one read each.
    std::vector<CustomRulePtr> getProfileCustomRulesWithIDs(std::string_view blockerProfileID,
                                                            std::vector<std::string> ruleIDs);
    // The profile's rules of the action, newest first; nothing when the store
    // cannot be read (logged), never taken for "no rules".
    std::optional<std::vector<CustomRulePtr>>
    getCustomRulesByType(std::string_view blockerProfileID, BlockerAction action);
    // getCustomRulesByType() for a caller that holds queue().
    std::optional<std::vector<CustomRulePtr>>
    getCustomRulesByTypeInTurn(std::string_view blockerProfileID, BlockerAction action);
    std::int64_t getCustomRulesCountByAction(std::string_view blockerProfileID,
                                             BlockerAction action);
    std::int64_t getCustomRulesCountActive(std::string_view blockerProfileID);
    StoreResult addCustomRules(const std::vector<CustomRulePtr>& rules, bool sync);
    StoreResult updateCustomRules(const std::vector<CustomRulePtr>& rules, bool sync);
    StoreResult removeCustomRules(const std::vector<std::string>& ruleIDs);
    // Every custom rule of each profile.
    StoreResult
    removeCustomRulesByBlockerProfileIDs(const std::vector<std::string>& blockerProfileIDs);

    // The items of changes not known to be journalled, each once.
    struct UnjournalledChanges {
        std::vector<std::string> blockerProfileIDs;
        std::vector<std::string> ruleIDs;

        bool empty() const { return blockerProfileIDs.empty() && ruleIDs.empty(); }
    };
    // Batch writes: an item already named stays named once.
    StoreResult addUnjournalledChanges(const UnjournalledChanges& changes);
    StoreResult removeUnjournalledChanges(const UnjournalledChanges& changes);
    // Names every stored profile and custom rule, each once.
    StoreResult addAllUnjournalledChanges();
    // For a caller that holds queue(); nothing when the table cannot be read.
    std::optional<UnjournalledChanges> getUnjournalledChangesInTurn();

    // Row readers: a new record from the row the statement is on.
    static BlockerProfilePtr blockerProfileFromRow(sqlite3_stmt* statement);
    static CustomRulePtr customRuleFromRow(sqlite3_stmt* statement);

private:
    // Makes UnjournalledChanges on queue(); a failure is logged.
    void addUnjournalledTable();
};

} // namespace qm
