/*
 * importReply checks the service's reply against the file type, and ImportMerge then stores it.
 * mergeProfile adds a new profile and its rules in one transaction. mergeCustomRules places rules
 * into a stored profile within one database turn, merging website-list rules into the profile's
 * own rule of their action. Both turn off rules the checker rejects, record those in
 * m_rulesTurnedOff, update the rule counter, post the notification and regenerate the profile's
 * rules; failures come back as an Outcome after being logged.
 */
#include "app/import-export/ImportMerge.h"

#include "app/core/AppController.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/StoreCommands.h"
#include "app/core/UnusableRules.h"
#include "app/state/AppState.h"
#include "model/ExportFile.h"
#include "platform/Log.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>

namespace qm {
namespace {

// The three actions whose rules are website lists; the merge keeps one rule of each per profile.
constexpr BlockerAction kWebsiteListActions[] = {
    BlockerAction::allowWebsites, BlockerAction::blockWebsites, BlockerAction::secureWebsites};

// Used when imported names are not kept: every rule gets the new-rule name.
void renameAll(const std::vector<CustomRulePtr>& rules)
{
    for (const auto& rule : rules) {
        rule->setRuleName(std::string(CustomRule::kNewRuleName));
    }
}

// The profile's rule of each website-list action: the newest, when it has
// several; nothing when the store cannot be read. For a caller that holds
// the profile store's turn.
std::optional<std::map<BlockerAction, CustomRulePtr>>
websiteListRulesInTurn(SWDataDatabase& database, std::string_view blockerProfileID)
{
    // A read failure for any of the three actions fails the whole lookup, so a caller never takes
    // a partial map for a profile without list rules.
    std::map<BlockerAction, CustomRulePtr> found;
    for (const auto action : kWebsiteListActions) {
        auto rules = database.getCustomRulesByTypeInTurn(blockerProfileID, action);
        if (!rules) {
            return std::nullopt;
        }
        if (!rules->empty()) {
            found.emplace(action, std::move(rules->front()));
        }
    }
    return found;
}

// The target's found list rules, all rewritten, and the imported rules
// placed in the target: merged into a list rule of their action, or added.
SWDataWrapper::CustomRuleChanges
placedChanges(const std::vector<CustomRulePtr>& rules,
              const std::map<BlockerAction, CustomRulePtr>& listRules,
              std::string_view blockerProfileID)
{
    // Every found list rule is listed as updated, even one no imported rule lands in. A placed
    // rule that is one of those same rule objects stays only in updated; the rest become added.
    SWDataWrapper::CustomRuleChanges changes;
    for (const auto& [action, rule] : listRules) {
        changes.updated.push_back(rule);
    }
    for (auto& placed : CustomRule::pasteCustomRules(rules, listRules, blockerProfileID)) {
        if (std::find(changes.updated.begin(), changes.updated.end(), placed) ==
            changes.updated.end()) {
            changes.added.push_back(std::move(placed));
        }
    }
    return changes;
}

} // namespace

std::optional<ImportReply> importReply(std::vector<platform::xpc::Value> values,
                                       std::int64_t fileType)
{
    // Exactly three values are expected: profile or nil, rules, left-out count.
    if (values.size() != 3) {
        return std::nullopt;
    }
    auto profile = values[0].unarchived<BlockerProfile>();
    auto rules = values[1].takeUnarchivedArray<CustomRule>();
    const auto* leftOut = values[2].get<std::int64_t>();
    const bool wantsProfile = fileType == rawValue(ImportFileType::profile);
    // A profile must come exactly for a profile file, and any other type needs value 0 to be nil;
    // missing rules or a negative count also reject the reply.
    if (!rules || profile.has_value() != wantsProfile || (!wantsProfile && !values[0].isNil()) ||
        !leftOut || *leftOut < 0) {
        return std::nullopt;
    }
    std::size_t unknownActions = 0;
    auto known = CustomRule::withKnownActions(std::move(*rules), unknownActions);
    const auto unknown = static_cast<std::int64_t>(unknownActions);
    // Rejects a total that would overflow. For example, 2 reported left out plus 1 rule of an
    // unknown action gives 3.
    if (*leftOut > std::numeric_limits<std::int64_t>::max() - unknown) {
        return std::nullopt;
    }
    return ImportReply{std::move(profile), std::move(known), *leftOut + unknown};
}

ImportMerge::ImportMerge(AppController& hub, platform::NotificationSender sender, RuleChecker check)
    : m_hub(hub)
    , m_sender(sender)
    , m_check(std::move(check))
{
}

// A missing preference or a non-integer value keeps the names; only an integer 0 turns them off.
bool ImportMerge::keepsImportedNames() const
{
    return m_hub.appState().read([](const AppStateData& data) {
        const auto* value = data.preferences.find("importNames");
        return !value || value->integerValue().value_or(1) != 0;
    });
}

// A missing or non-integer counter counts as 0 before `count` is added.
void ImportMerge::addToCustomRuleCounter(const std::string& blockerProfileID, std::int64_t count)
{
    m_hub.appState().update([&](AppStateData& data) {
        const auto* stored = data.crCounter.find(blockerProfileID);
        data.crCounter.set(blockerProfileID,
                           (stored ? stored->integerValue().value_or(0) : 0) + count);
    });
}

ImportMerge::Outcome ImportMerge::mergeProfile(const BlockerProfile& target, ImportReply reply)
{
    const auto& blockerProfileID = *target.blockerProfileID();
    const auto& imported = reply.customRules;
    // Unusable rules are turned off before anything is stored, so they are stored already off.
    const auto unusable = turnOffUnusableRules(imported, m_check);
    (void)m_hub.getProfileCounter();
    const bool keepNames = keepsImportedNames();
    auto profile = std::make_shared<BlockerProfile>(reply.profile->copy());
    // The copy takes the target's fresh identifier, never the one in the file.
    profile->setBlockerProfileID(blockerProfileID);
    // Only the user makes a profile the active one.
    profile->setActive(0);
    if (!keepNames) {
        profile->setName(target.name());
        renameAll(imported);
    }
    // With no list rules passed in, every imported rule is added as new.
    const auto added = CustomRule::pasteCustomRules(imported, {}, blockerProfileID);
    // The profile and its rules in one transaction: a failed or killed
    // import leaves no profile without its rules. One stored but not
    // journalled is journalled at the next start.
    if (const auto stored = m_hub.storeCommands().tellUnjournalled(
            "An imported profile",
            m_hub.dataWrapper().addBlockerProfileWithCustomRulesDetails(profile, added));
        !stored) {
        return storeFailed(stored);
    }
    // Set only once the store has succeeded, so a failed import reports no rules turned off.
    m_rulesTurnedOff = addedAlone(unusable, added);

    m_hub.appState().update([&](AppStateData& data) {
        data.customRuleSelection().set(blockerProfileID, "");
        // The selection is cleared and the counter becomes the rule count plus one, for example 4
        // imported rules give 5.
        data.crCounter.set(blockerProfileID, static_cast<std::int64_t>(imported.size()) + 1);
    });
    m_hub.appState().saveData();

    post(DataImportedInfo{profile, {}, DataImportedInfo::kProfileFile}.userInfo());
    m_hub.ruleController().generateProfileRules(blockerProfileID);
    m_hub.recompileService().updateSharedData(SharedDataMode::profileLists);
    return Outcome::merged;
}

ImportMerge::Outcome ImportMerge::mergeCustomRules(const BlockerProfile& target,
                                                   std::vector<CustomRulePtr> rules,
                                                   bool ignoreImportSetting)
{
    const auto& blockerProfileID = *target.blockerProfileID();
    const auto unusable = turnOffUnusableRules(rules, m_check);
    const bool keepNames = keepsImportedNames();
    bool targetRead = false;
    bool targetFound = false;
    bool countsRules = false;
    platform::PlistDictionary info;
    // The list rules are read and written in one turn, so that no edit
    // makes a second rule of an action in between.
    auto& database = m_hub.database();
    auto changed = m_hub.dataWrapper().changeCustomRulesDetails(
        [&]() -> std::optional<SWDataWrapper::CustomRuleChanges> {
            const auto stored = database.getBlockerProfileInTurn(blockerProfileID);
            targetRead = stored.has_value();
            if (!targetRead) {
                return std::nullopt;
            }
            targetFound = *stored != nullptr;
            if (!targetFound) {
                return std::nullopt;
            }
            SWDataWrapper::CustomRuleChanges changes;
            if (!rules.empty()) {
                // Unread list rules are never taken for none: that would add
                // a second rule of their action.
                const auto listRules = websiteListRulesInTurn(database, blockerProfileID);
                targetRead = listRules.has_value();
                if (!targetRead) {
                    return std::nullopt;
                }
                // Names are kept and counted when the preference says so, or when the profile has
                // no list rule and ignoreImportSetting is set, as on the examples path.
                countsRules = keepNames || (listRules->empty() && ignoreImportSetting);
                if (!countsRules) {
                    renameAll(rules);
                }
                changes = placedChanges(rules, *listRules, blockerProfileID);
                m_rulesTurnedOff = addedAlone(unusable, changes.added);
            }
            // The notification's many small archives are made before the
            // search rows' writer starts beside this queue and slows them.
            info = DataImportedInfo{std::make_shared<BlockerProfile>(target.copy()), rules,
                                    DataImportedInfo::kCustomRulesFile}
                       .userInfo();
            // An empty import still builds the notification, but returns no changes to store.
            if (rules.empty()) {
                return std::nullopt;
            }
            return changes;
        });
    // A read failure is checked before a missing profile, since targetFound is meaningful only
    // once the read succeeded.
    if (!targetRead) {
        return storeFailed(StoreResult::readFailed());
    }
    if (!targetFound) {
        return Outcome::profileGone;
    }
    changed = m_hub.storeCommands().tellUnjournalled("An import of rules", std::move(changed));
    if (!changed) {
        // The profile is compiled from what its store holds.
        m_hub.ruleController().generateProfileRules(blockerProfileID);
        return storeFailed(changed);
    }
    if (countsRules) {
        // Counts every imported rule, merged ones included.
        addToCustomRuleCounter(blockerProfileID, static_cast<std::int64_t>(rules.size()));
    }
    if (!rules.empty()) {
        m_hub.ruleController().generateProfileRules(blockerProfileID);
        // Shared website status is refreshed only when the target is the active profile.
        if (m_hub.sharedData().activeProfileID() == blockerProfileID) {
            m_hub.recompileService().updateSharedData(SharedDataMode::websitesStatus);
        }
    }
    post(std::move(info));
    return Outcome::merged;
}

ImportMerge::Outcome ImportMerge::storeFailed(const StoreResult& result)
{
    platform::generalLog().error("Import error: the imported data could not be stored: " +
                                 result.message());
    return Outcome::storeFailed;
}

// Posted with m_sender as the object, so observers can tell whose import it was.
void ImportMerge::post(platform::PlistDictionary userInfo)
{
    platform::defaultCenter().post(std::string(notifications::kDataImported), m_sender,
                                   std::move(userInfo));
}

} // namespace qm
