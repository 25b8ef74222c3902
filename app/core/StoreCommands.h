#pragma once

#include "model/BlockerProfile.h"
#include "model/BlockerTypes.h"
#include "model/CustomRule.h"
#include "storage/StoreError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SWDataDatabase;
class SWDataWrapper;
class SWSearchDatabase;

// Which kind of store failure the person is told of.
enum class StoreFailure {
    // A change was not stored: "Reloading Failed." with its information.
    write,
    // What a command needed could not be read: "The rules could not be read."
    read,
    // A change was stored but not journalled for sync; the next start
    // journals it.
    journal,
};

// The alert of a store failure, as the hub shows it (texts not yet localised).
struct StoreFailureAlert {
    std::string_view message;
    std::optional<std::string_view> information;
};
StoreFailureAlert storeFailureAlert(StoreFailure failure);

// Tells the person of a failed command. Called on the thread the command ran
// on; the teller takes the alert to the main thread.
class StoreFailureTeller {
public:
    virtual ~StoreFailureTeller() = default;
    virtual void tellStoreFailure(StoreFailure failure) = 0;
};

// A profile command's end: the store's result and the profile as the store
// holds it (the changed one when stored; when not, the one read back, or none
// when it cannot be read either).
struct StoredProfile {
    StoreResult result;
    BlockerProfilePtr profile;
};

// Rules to add and stored rules to rewrite, stored together.
struct RuleChanges {
    std::vector<CustomRulePtr> added;
    std::vector<CustomRulePtr> updated;
};

// Places rules among a profile's stored website rules (by action; they may be
// changed in place) and says what to store.
using RulePlacement =
    std::function<RuleChanges(const std::map<BlockerAction, CustomRulePtr>& websiteRules)>;

// What the windows change in and read from the profile store, in one place
// with one policy: every command returns the store's result, and a failed one
// is logged and told to the person (StoreFailureTeller) before it returns. A
// change stored whose sync journal failed is told as such and returned as
// stored, so that it is compiled and shown.
// The window then shows what the store holds, never what it asked for.
// Reads that fail return none and are logged; a window that cannot go on
// without them tells the person through tellReadFailure(). Any thread; the
// store and the teller outlive the commands. Tests may count what is asked.
class StoreCommands {
public:
    StoreCommands(SWDataDatabase& database, SWDataWrapper& dataWrapper,
                  SWSearchDatabase& searchDatabase, StoreFailureTeller& teller);
    virtual ~StoreCommands() = default;
    StoreCommands(const StoreCommands&) = delete;
    StoreCommands& operator=(const StoreCommands&) = delete;

    // Profiles.
    [[nodiscard]] virtual StoreResult addProfile(const BlockerProfilePtr& profile);
    // The profile with its rules, whole or not at all (a duplicate).
    [[nodiscard]] virtual StoreResult addProfileWithRules(const BlockerProfilePtr& profile,
                                                          const std::vector<CustomRulePtr>& rules);
    // Saves a changed profile (a rename, a family switched, …).
    [[nodiscard]] virtual StoredProfile updateProfile(const BlockerProfilePtr& profile);
    // Removes the profiles with their rules.
    [[nodiscard]] virtual StoreResult
    removeProfiles(const std::vector<std::string>& blockerProfileIDs);
    virtual std::optional<std::vector<BlockerProfilePtr>> profiles();
    virtual std::optional<BlockerProfilePtr> profile(std::string_view blockerProfileID);

    // Custom rules.
    [[nodiscard]] virtual StoreResult addRules(const std::vector<CustomRulePtr>& rules);
    // Saves changed rules (enabled, disabled, edited, merged).
    [[nodiscard]] virtual StoreResult updateRules(const std::vector<CustomRulePtr>& rules);
    [[nodiscard]] virtual StoreResult removeRules(const std::vector<std::string>& ruleIDs);
    virtual std::optional<std::vector<CustomRulePtr>> rules(std::string_view blockerProfileID);
    virtual std::optional<CustomRulePtr> rule(std::string_view ruleID);
    virtual std::int64_t rulesCount(std::string_view blockerProfileID);
    virtual std::int64_t rulesCountByAction(std::string_view blockerProfileID,
                                            BlockerAction action);
    // A paste: reads the profile's stored website rules (by their fixed
    // identifiers), has `place` decide the changes and writes them, all in one
    // turn of the store and one transaction, so that no edit comes in between
    // and the changes are stored whole or not at all. Rules that cannot be
    // read are never taken for none: nothing is written, the read failure is
    // told and the result is StoreResult::readFailed().
    [[nodiscard]] virtual StoreResult pasteRules(const std::string& blockerProfileID,
                                                 const RulePlacement& place);
    // The profile's rules whose search rows hold every word of the text,
    // newest first, read in one turn of each store. Rows of other profiles
    // never come back, whatever the text; a text without a letter or a digit
    // finds nothing.
    virtual std::vector<CustomRulePtr> searchRules(std::string_view blockerProfileID,
                                                   std::string_view text);

    // Tells the person that what a command needed could not be read.
    void tellReadFailure();
    // For a change stored elsewhere: one stored but not journalled is logged,
    // told as such and handed back as stored; any other result is handed
    // back as it is.
    StoreResult tellUnjournalled(std::string_view change, StoreResult result);

private:
    // Logs and tells a failed command; hands the result back, a change stored
    // but not journalled as stored.
    StoreResult told(std::string_view command, StoreResult result);

    SWDataDatabase& m_database;
    SWDataWrapper& m_dataWrapper;
    SWSearchDatabase& m_searchDatabase;
    StoreFailureTeller& m_teller;
};

} // namespace qm
