// Whether compiled rules and the served list agree with the profiles'
// switches and custom rules.

#include "compiler/RuleController.h"
#include "compiler/RuleFamily.h"
#include "compiler/RuleListWriter.h"
#include "model/SWGlobals.h"
#include "platform/FileContents.h"
#include "storage/GroupDefaults.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWProfileDatabase.h"

#include <algorithm>

namespace qm {
namespace {

// What identifies a compiled row; absent and empty texts are alike, as the
// store reads them back.
std::string rowKey(const SWProfileRule& rule)
{
    // Fields are joined with the 0x1F unit separator so that neighbouring fields stay apart in the
    // key.
    return rule.ruleID() + '\x1f' + std::to_string(rawValue(rule.blocker())) + '\x1f' +
           std::to_string(rule.filterSensitive()) + '\x1f' + rule.computeHash();
}

// Sorting makes the comparison ignore the order rows come in; duplicate keys are kept, so a
// doubled row still counts.
std::vector<std::string> sortedRowKeys(const std::vector<SWProfileRule>& rules)
{
    std::vector<std::string> keys;
    keys.reserve(rules.size());
    for (const auto& rule : rules) {
        keys.push_back(rowKey(rule));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool sameRows(const std::vector<SWProfileRule>& left, const std::vector<SWProfileRule>& right)
{
    // The size test is a cheap exit before both key lists are built and sorted; equal sorted keys
    // mean the rows match as multisets.
    return left.size() == right.size() && sortedRowKeys(left) == sortedRowKeys(right);
}

// Whether the content blocker's next load would serve another list than
// `expected`, or the browser may not have applied the last list asked for (a
// reload left without its last answer). Blocking switched off serves the
// empty list whatever the rules are.
bool servedListDiffers(const RuleListWriter::RuleList& expected,
                       const SWFileHandler& profilesFolder)
{
    const auto defaults = GroupDefaults::open();
    // A pending reload counts as a difference, so the caller asks again rather than trust a list
    // perhaps never applied.
    if (defaults && defaults->blockerReloadPending()) {
        return true;
    }
    // Only after the pending test: with blocking off nothing is reported as differing, whatever
    // `expected` holds.
    if (defaults && defaults->blockingStatus() == rawValue(GroupDefaults::BlockingStatus::off)) {
        return false;
    }
    const auto servedID = defaults ? defaults->activeProfileID() : std::nullopt;
    const auto served =
        servedID && !defaults->servesEmptyList()
            ? platform::readFileText(profilesFolder.getFilePath(profileRuleListFileName(*servedID)),
                                     platform::kMaxRuleListFileSize)
            : std::nullopt;
    // Without a served text they differ only if rules are expected, so a placeholder (count 0)
    // with no file gives false; otherwise the texts must match exactly.
    return served ? *served != expected.text : expected.count > 0;
}

} // namespace

// Sums each switched-on family's statistic, a missing one adding 0, then the active custom rules:
// atAds on at 1200, wrImages on without a statistic and 3 custom rules give 1203.
std::int64_t RuleController::expectedTotalProfileRules(const BlockerProfile& profile)
{
    std::int64_t total = 0;
    for (const auto& family : ruleFamilies()) {
        if (family.isOn(profile)) {
            total += m_settings.ruleStatistic(family.switchName).value_or(0);
        }
    }
    return total + m_database.getCustomRulesCountActive(profile.blockerProfileID().value_or(""));
}

bool RuleController::profileRulesDiffer(const BlockerProfile& profile)
{
    const auto profileID = profile.blockerProfileID().value_or("");
    const auto expected = expectedTotalProfileRules(profile);
    // A count check only: with no store file it differs just when rows are expected; an unreadable
    // count has no value and so compares unequal.
    if (!m_profilesFileHandler.fileExists(profileRulesDatabaseFileName(profileID))) {
        return expected > 0;
    }
    return SWProfileDatabase(profileID).getProfileRulesCount() != expected;
}

void RuleController::verifyProfileRules(std::string_view blockerProfileID)
{
    const auto profiles = m_database.getBlockerProfiles();
    if (!profiles) {
        SWGlobals::log().error(
            "The profiles could not be read; their compiled rules are not checked");
        return;
    }
    for (const auto& profile : *profiles) {
        const auto profileID = profile->blockerProfileID().value_or("");
        // The named profile is passed over; any other is recompiled only when its count check
        // finds a difference.
        if (profileID != blockerProfileID && profileRulesDiffer(*profile)) {
            generateProfileRules(profileID);
        }
    }
}

void RuleController::verifyActiveProfileRules(const std::string& blockerProfileID,
                                              Completion completionHandler)
{
    // The check and the activation run as one task on the rule queue, which also calls the
    // completion.
    m_ruleQueue.async([this, blockerProfileID, completionHandler = std::move(completionHandler)] {
        const auto profile = m_database.getBlockerProfile(blockerProfileID);
        if (!profile) {
            SWGlobals::log().error("The profile " + blockerProfileID +
                                   " could not be read; its compiled rules are not checked");
        }
        // An unreadable or absent profile, or one already in step, gives false; only a change goes
        // on to activation.
        if (!profile || !*profile || !bringActiveProfileInStep(**profile)) {
            if (completionHandler) {
                completionHandler(false);
            }
            return;
        }
        activateInTurn(blockerProfileID, completionHandler);
    });
}

// True means the profile needs activating again: its rows were compiled anew or the served list is
// not its own; false means in step or a failed read or rewrite.
bool RuleController::bringActiveProfileInStep(const BlockerProfile& profile)
{
    const auto profileID = profile.blockerProfileID().value_or("");
    const auto& log = SWGlobals::log();
    // Nothing compiled and nothing to compile, the case of most starts: the
    // store is not made for the check.
    if (!m_profilesFileHandler.fileExists(profileRulesDatabaseFileName(profileID)) &&
        expectedTotalProfileRules(profile) == 0) {
        return servedListDiffers(RuleListWriter::emptyRuleList(), m_profilesFileHandler);
    }
    // Rows are compared in full here, not only counted, so a same-sized but changed set is caught.
    const auto expected = expectedProfileRules(profile);
    SWProfileDatabase store(profileID);
    const auto stored = store.readAllProfileRules();
    if (!expected || !stored) {
        log.error("The compiled rules of " + profileID + " could not be checked");
        return false;
    }
    if (!sameRows(*expected, *stored)) {
        log.info("The compiled rules of " + profileID +
                 " disagree with its switches and custom rules; they are compiled again");
        const auto replaced = store.replaceAllProfileRules(*expected);
        if (!replaced) {
            log.error("The compiled rules of " + profileID +
                      " could not be compiled again: " + replaced.message());
            return false;
        }
        // New rows make a new list anyway, so the served list is not compared.
        return true;
    }
    const auto list = RuleListWriter::makeRuleList(store);
    // A list that cannot be made skips this check and reports no change.
    if (list && servedListDiffers(*list, m_profilesFileHandler)) {
        log.info("The content blocker's list is not that of " + profileID + "; it is reloaded");
        return true;
    }
    return false;
}

} // namespace qm
