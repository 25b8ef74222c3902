/*
 * Sends each profile and rule command of the windows to the persistence front end (writes) or to
 * the database (reads). Every write's result passes through told(), which logs a failure and
 * raises one alert through the teller. A result stored but not journalled for sync becomes a
 * success after its journal alert, so callers compile and show it. pasteRules reads, decides and
 * writes inside a single changeCustomRulesDetails call. Reads hand back the database's optional as
 * it comes.
 */
#include "app/core/StoreCommands.h"

#include "app/core/RuleSearch.h"
#include "model/Generator.h"
#include "platform/Log.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"

#include <algorithm>

namespace qm {
namespace {

// The order is fixed: the identifier at index i of websiteRulesInTurn's list is built from the
// action at index i here, and that index maps a read rule back to its action.
constexpr BlockerAction kStoredWebsiteActions[] = {
    BlockerAction::allowWebsites, BlockerAction::blockWebsites, BlockerAction::secureWebsites};

// The profile's stored website rules by action, read by their fixed
// identifiers; none when they cannot be read. In the store's turn.
std::optional<std::map<BlockerAction, CustomRulePtr>>
websiteRulesInTurn(SWDataDatabase& database, const std::string& blockerProfileID)
{
    std::vector<std::string> ids;
    for (const auto action : kStoredWebsiteActions) {
        ids.push_back(Generator::customRuleID(action, blockerProfileID));
    }
    // One read fetches all three identifiers. A failed read (nullopt) differs from rules that are
    // not stored, which only leave that action out of the map.
    auto stored = database.getCustomRulesWithIDsInTurn(ids);
    if (!stored) {
        return std::nullopt;
    }
    std::map<BlockerAction, CustomRulePtr> rules;
    for (auto& rule : *stored) {
        // A rule whose identifier is not among ids is dropped. One matching ids[1] goes to
        // blockWebsites, the action at index 1.
        const auto id = std::find(ids.begin(), ids.end(), rule->ruleID().value_or(""));
        if (id != ids.end()) {
            rules.emplace(kStoredWebsiteActions[id - ids.begin()], std::move(rule));
        }
    }
    return rules;
}

} // namespace

StoreFailureAlert storeFailureAlert(StoreFailure failure)
{
    // journal and read return at once with their own texts. write breaks out, so the write alert
    // is the return after the switch, which any other value also reaches.
    switch (failure) {
    case StoreFailure::read:
        return {"The rules could not be read.", std::nullopt};
    case StoreFailure::journal:
        return {"The change could not be prepared for iCloud sync.",
                "Your change is saved. It is sent to iCloud the next time Quillmere starts."};
    case StoreFailure::write:
        break;
    }
    return {"Reloading Failed.",
            "Please try the last operation again. If the problem persists then one or more "
            "custom rules could have caused reloading to fail."};
}

StoreCommands::StoreCommands(SWDataDatabase& database, SWDataWrapper& dataWrapper,
                             SWSearchDatabase& searchDatabase, StoreFailureTeller& teller)
    : m_database(database)
    , m_dataWrapper(dataWrapper)
    , m_searchDatabase(searchDatabase)
    , m_teller(teller)
{
}

StoreResult StoreCommands::tellUnjournalled(std::string_view change, StoreResult result)
{
    // Only a result that failed but was stored is rewritten. For example, rules added whose
    // journal row failed give ok() false and stored() true: the failure is logged, told as
    // journal, and an empty, successful result goes back. Any other result goes back as it came.
    if (!result.ok() && result.stored()) {
        platform::generalLog().error(std::string(change) + " was stored: " + result.message());
        m_teller.tellStoreFailure(StoreFailure::journal);
        return {};
    }
    return result;
}

StoreResult StoreCommands::told(std::string_view command, StoreResult result)
{
    // tellUnjournalled runs first, so a change stored without its journal never also raises the
    // write alert. Only a result still failing reaches the write branch.
    result = tellUnjournalled(command, std::move(result));
    if (!result) {
        platform::generalLog().error(std::string(command) + " was not stored: " + result.message());
        m_teller.tellStoreFailure(StoreFailure::write);
    }
    return result;
}

void StoreCommands::tellReadFailure()
{
    m_teller.tellStoreFailure(StoreFailure::read);
}

StoreResult StoreCommands::addProfile(const BlockerProfilePtr& profile)
{
    return told("A new profile", m_dataWrapper.addBlockerProfilesDetails({profile}));
}

StoreResult StoreCommands::addProfileWithRules(const BlockerProfilePtr& profile,
                                               const std::vector<CustomRulePtr>& rules)
{
    return told("A profile's copy",
                m_dataWrapper.addBlockerProfileWithCustomRulesDetails(profile, rules));
}

StoredProfile StoreCommands::updateProfile(const BlockerProfilePtr& profile)
{
    auto result = told("A profile's change", m_dataWrapper.updateBlockerProfilesDetails({profile}));
    // On success the caller's profile is what the store now holds, so it goes back without a read.
    if (result) {
        return {std::move(result), profile};
    }
    // On failure the store's current profile is read back, so the window can show that. A read
    // that fails leaves the profile null.
    auto stored = m_database.getBlockerProfile(profile->blockerProfileID().value_or(""));
    return {std::move(result), stored ? *stored : nullptr};
}

StoreResult StoreCommands::removeProfiles(const std::vector<std::string>& blockerProfileIDs)
{
    return told("A profile's removal",
                m_dataWrapper.removeBlockerProfilesDetails(blockerProfileIDs));
}

std::optional<std::vector<BlockerProfilePtr>> StoreCommands::profiles()
{
    return m_database.getBlockerProfiles();
}

std::optional<BlockerProfilePtr> StoreCommands::profile(std::string_view blockerProfileID)
{
    return m_database.getBlockerProfile(blockerProfileID);
}

StoreResult StoreCommands::addRules(const std::vector<CustomRulePtr>& rules)
{
    return told("New custom rules", m_dataWrapper.addCustomRulesDetails(rules));
}

StoreResult StoreCommands::updateRules(const std::vector<CustomRulePtr>& rules)
{
    return told("A custom rules' change", m_dataWrapper.updateCustomRulesDetails(rules));
}

StoreResult StoreCommands::removeRules(const std::vector<std::string>& ruleIDs)
{
    return told("A custom rules' removal", m_dataWrapper.removeCustomRulesDetails(ruleIDs));
}

std::optional<std::vector<CustomRulePtr>> StoreCommands::rules(std::string_view blockerProfileID)
{
    return m_database.getCustomRules(blockerProfileID);
}

std::optional<CustomRulePtr> StoreCommands::rule(std::string_view ruleID)
{
    return m_database.getCustomRule(ruleID);
}

std::int64_t StoreCommands::rulesCount(std::string_view blockerProfileID)
{
    return m_database.getCustomRulesCount(blockerProfileID);
}

std::int64_t StoreCommands::rulesCountByAction(std::string_view blockerProfileID,
                                               BlockerAction action)
{
    return m_database.getCustomRulesCountByAction(blockerProfileID, action);
}

StoreResult StoreCommands::pasteRules(const std::string& blockerProfileID,
                                      const RulePlacement& place)
{
    // Cleared inside the callback when the website rules cannot be read, and checked after the
    // call returns. The callback returns nullopt both for a failed read and for a paste with
    // nothing to change, and this flag tells the two apart.
    bool read = true;
    auto result = m_dataWrapper.changeCustomRulesDetails(
        [&]() -> std::optional<SWDataWrapper::CustomRuleChanges> {
            auto websiteRules = websiteRulesInTurn(m_database, blockerProfileID);
            if (!websiteRules) {
                read = false;
                return std::nullopt;
            }
            auto changes = place(*websiteRules);
            // When place() adds and rewrites nothing, the callback asks the wrapper for no
            // changes.
            if (changes.added.empty() && changes.updated.empty()) {
                return std::nullopt;
            }
            return SWDataWrapper::CustomRuleChanges{std::move(changes.added),
                                                    std::move(changes.updated)};
        });
    // This is checked before told(), so a read failure is told as read, not as a write failure,
    // and the wrapper's own result is dropped.
    if (!read) {
        platform::generalLog().error("The website rules of " + blockerProfileID +
                                     " could not be read; nothing is pasted");
        tellReadFailure();
        return StoreResult::readFailed();
    }
    return told("Pasted custom rules", std::move(result));
}

std::vector<CustomRulePtr> StoreCommands::searchRules(std::string_view blockerProfileID,
                                                      std::string_view text)
{
    return searchCustomRules(m_searchDatabase, m_database, blockerProfileID, text);
}

} // namespace qm
