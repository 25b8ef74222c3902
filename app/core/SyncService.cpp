/*
 * Converts SWCloudSync to and from the property-list user info of the "syncRules" notification,
 * and writes its text summary. userInfo archives copies of the added lists, while takeUserInfo
 * empties them. Both go through userInfoWithAdded, which writes the remaining keys. fromUserInfo
 * reads every key and fails as a whole on a wrong kind or an unreadable record. It can thin the
 * added rules to the first per profile and active state, plus those turned off. Writer and reader
 * share the key strings, so a renamed key must change in both.
 */
#include "app/core/SyncService.h"

#include "app/core/NotificationRecords.h"

#include <set>
#include <utility>

namespace qm {
namespace {

// The first rule of each profile and switch, and the rules turned off as
// refused, among the archived rules, each read and let go in turn; a missing
// value is an empty list.
std::optional<std::vector<CustomRulePtr>>
firstRuleOfEachProfileAndSwitch(const platform::PlistValue* value,
                                const std::vector<std::string>& turnedOffRuleIDs)
{
    // The string_view keys point into turnedOffRuleIDs, which stays alive for the whole call.
    const std::set<std::string_view> turnedOff(turnedOffRuleIDs.begin(), turnedOffRuleIDs.end());
    std::vector<CustomRulePtr> rules;
    if (!value) {
        return rules;
    }
    // A value that is not an array fails the whole read, unlike an absent value, which gives an
    // empty list.
    const auto* array = value->get<platform::PlistArray>();
    if (!array) {
        return std::nullopt;
    }
    // Keyed by profile and active state. For example, rules (P, on), (P, on), (P, off) keep the
    // first and third; the second stays only if its identifier is in turnedOff.
    std::set<std::pair<OptString, bool>> seen;
    for (const auto& element : *array) {
        // Each element is unarchived in turn and, unless kept, let go at the end of the iteration.
        // Only kept rules stay in memory.
        auto rule = unarchivedRecord<CustomRule>(&element);
        if (!rule) {
            return std::nullopt;
        }
        const bool first = seen.emplace((*rule)->blockerProfileID(), isActive(**rule)).second;
        if (first || turnedOff.contains((*rule)->ruleID().value_or(""))) {
            rules.push_back(std::move(*rule));
        }
    }
    return rules;
}

} // namespace

platform::PlistDictionary SWCloudSync::userInfo() const
{
    return userInfoWithAdded(archivedRecords(addedBlockerProfiles),
                             archivedRecords(addedCustomRules));
}

platform::PlistDictionary SWCloudSync::takeUserInfo()
{
    auto profiles = takeArchivedRecords(addedBlockerProfiles);
    auto rules = takeArchivedRecords(addedCustomRules);
    return userInfoWithAdded(std::move(profiles), std::move(rules));
}

platform::PlistDictionary
SWCloudSync::userInfoWithAdded(platform::PlistValue addedBlockerProfilesData,
                               platform::PlistValue addedCustomRulesData) const
{
    platform::PlistDictionary activeCustomRulesData;
    // Written as a dictionary from rule identifier to true. fromUserInfo reads back the keys only.
    for (const auto& ruleID : activeCustomRuleIDs) {
        activeCustomRulesData.set(ruleID, true);
    }
    // Set one by one: a list of entries would be copied, archives and all.
    platform::PlistDictionary info;
    // Twelve is the most this function writes: eight keys always, the two deletion lists, the
    // active profile and the turned-off identifiers.
    info.reserve(12);
    info.set("addedBlockerProfiles", std::move(addedBlockerProfilesData));
    info.set("updatedBlockerProfiles", archivedRecords(updatedBlockerProfiles));
    info.set("mergedBlockerProfiles", archivedRecords(mergedBlockerProfiles));
    info.set("addedCustomRules", std::move(addedCustomRulesData));
    info.set("updatedCustomRules", archivedRecords(updatedCustomRules));
    info.set("mergedCustomRules", archivedRecords(mergedCustomRules));
    info.set("activeCustomRulesData", std::move(activeCustomRulesData));
    info.set("activity", activity);
    // Without a fetched zone the deletion keys are left out. fromUserInfo sets zonesFetched from
    // whether they are present, so the flag survives the round trip.
    if (zonesFetched) {
        info.set("deletedBlockerProfileIDs", stringArray(deletedBlockerProfileIDs));
        info.set("deletedCustomRuleIDs", stringArray(deletedCustomRuleIDs));
    }
    if (activeBlockerProfile) {
        info.set("activeBlockerProfile", archivedRecord(*activeBlockerProfile));
    }
    if (!turnedOffCustomRuleIDs.empty()) {
        info.set("turnedOffCustomRuleIDs", stringArray(turnedOffCustomRuleIDs));
    }
    return info;
}

std::string SWCloudSync::description() const
{
    std::string text;
    const auto line = [&text](std::string_view label, std::size_t count) {
        text.append(label).append(std::to_string(count)).push_back('\n');
    };
    line("Added blocker profiles: ", addedBlockerProfiles.size());
    line("Updated blocker profiles: ", updatedBlockerProfiles.size());
    // Deletion counts are written only when a zone was fetched. Without a fetch the lists are
    // empty because nothing was looked up.
    if (zonesFetched) {
        line("Deleted blocker profiles: ", deletedBlockerProfileIDs.size());
    }
    line("Added custom rules: ", addedCustomRules.size());
    line("Updated custom rules: ", updatedCustomRules.size());
    if (zonesFetched) {
        line("Deleted custom rules: ", deletedCustomRuleIDs.size());
    }
    if (!mergedBlockerProfiles.empty() || !mergedCustomRules.empty()) {
        text += "Conflict found\n";
        if (!mergedBlockerProfiles.empty()) {
            line("Merged blocker profiles: ", mergedBlockerProfiles.size());
        }
        if (!mergedCustomRules.empty()) {
            line("Merged custom rules: ", mergedCustomRules.size());
        }
    }
    return text;
}

std::optional<SWCloudSync> SWCloudSync::fromUserInfo(const platform::PlistDictionary& userInfo,
                                                     AddedRules addedRules)
{
    SWCloudSync info;
    auto addedProfiles = unarchivedRecords<BlockerProfile>(userInfo.find("addedBlockerProfiles"));
    auto updatedProfiles =
        unarchivedRecords<BlockerProfile>(userInfo.find("updatedBlockerProfiles"));
    auto mergedProfiles = unarchivedRecords<BlockerProfile>(userInfo.find("mergedBlockerProfiles"));
    auto turnedOffRuleIDs = stringsFromArray(userInfo.find("turnedOffCustomRuleIDs"));
    // The thinned reader needs the turned-off list. When that list cannot be read, all added rules
    // are unarchived and the check below still fails on turnedOffRuleIDs.
    auto added =
        addedRules == AddedRules::all || !turnedOffRuleIDs
            ? unarchivedRecords<CustomRule>(userInfo.find("addedCustomRules"))
            : firstRuleOfEachProfileAndSwitch(userInfo.find("addedCustomRules"), *turnedOffRuleIDs);
    auto updatedRules = unarchivedRecords<CustomRule>(userInfo.find("updatedCustomRules"));
    auto mergedRules = unarchivedRecords<CustomRule>(userInfo.find("mergedCustomRules"));
    auto deletedProfileIDs = stringsFromArray(userInfo.find("deletedBlockerProfileIDs"));
    auto deletedRuleIDs = stringsFromArray(userInfo.find("deletedCustomRuleIDs"));
    // Every value is read before any is checked. One bad key makes the result nullopt, so no
    // partly filled SWCloudSync is returned.
    if (!addedProfiles || !updatedProfiles || !mergedProfiles || !added || !updatedRules ||
        !mergedRules || !deletedProfileIDs || !deletedRuleIDs || !turnedOffRuleIDs) {
        return std::nullopt;
    }
    info.addedBlockerProfiles = std::move(*addedProfiles);
    info.updatedBlockerProfiles = std::move(*updatedProfiles);
    info.mergedBlockerProfiles = std::move(*mergedProfiles);
    info.addedCustomRules = std::move(*added);
    info.updatedCustomRules = std::move(*updatedRules);
    info.mergedCustomRules = std::move(*mergedRules);
    info.deletedBlockerProfileIDs = std::move(*deletedProfileIDs);
    info.deletedCustomRuleIDs = std::move(*deletedRuleIDs);
    info.turnedOffCustomRuleIDs = std::move(*turnedOffRuleIDs);
    // Either key marks a fetched zone. This matches userInfoWithAdded, which writes both keys or
    // neither.
    info.zonesFetched = userInfo.find("deletedBlockerProfileIDs") != nullptr ||
                        userInfo.find("deletedCustomRuleIDs") != nullptr;

    if (const auto* active = userInfo.find("activeBlockerProfile")) {
        auto profile = unarchivedRecord<BlockerProfile>(active);
        if (!profile) {
            return std::nullopt;
        }
        info.activeBlockerProfile = std::move(*profile);
    }
    if (const auto* ruleIDs = userInfo.find("activeCustomRulesData")) {
        const auto* dictionary = ruleIDs->get<platform::PlistDictionary>();
        if (!dictionary) {
            return std::nullopt;
        }
        // Only the keys are taken; the flag values are not checked.
        for (const auto& [ruleID, flag] : *dictionary) {
            info.activeCustomRuleIDs.push_back(ruleID);
        }
    }
    if (const auto* activity = userInfo.find("activity")) {
        // When present, activity must be a boolean. An absent key leaves it false.
        if (!activity->is<bool>()) {
            return std::nullopt;
        }
        info.activity = *activity->get<bool>();
    }
    return info;
}

} // namespace qm
