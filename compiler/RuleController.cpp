/*
 * Keeps each profile's compiled rule store in step with its switches and custom rules by running
 * every edit as a Job on the serial m_ruleQueue. reloadProfileRules builds and counts a Job, then
 * queues runJob. runJob edits the store, then reloads the content blocker only when takeReloadTurn
 * says no later queued job will reload. A reload holds the queue through a ReloadAnswer, which
 * either the browser's answer or a real-time deadline settles; that releases the hold with the
 * job's end first in line. m_queueMutex guards the shared counters and m_queuedRegenerations,
 * which generateProfileRules uses to drop repeated requests for a profile whose recompilation has
 * not started.
 */
#include "compiler/RuleController.h"

#include "compiler/RuleFamily.h"
#include "model/SWGlobals.h"
#include "platform/Bundle.h"
#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/NoDestructor.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWProfileDatabase.h"
#include "storage/SWRuleDatabase.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace qm {

// One edit as captured when it is queued; it is moved into the queued closure, so the caller's
// data need not outlive the call.
struct RuleController::Job {
    std::string blockerProfileID;
    bool selected = false;
    ReloadType reloadType = ReloadType::none;
    ReloadOperation reloadOperation = ReloadOperation::refresh;
    // Reload type customRules: the rows to remove, update or add.
    std::vector<SWProfileRule> customRules;
    Completion completionHandler;

    // countQueuedJob and runJob both ask this, and its fields never change, so each increment of
    // m_pendingReloads meets exactly one decrement in takeReloadTurn.
    bool reloads() const { return selected || reloadOperation == ReloadOperation::activate; }
};

namespace {

// The custom rules a job works with, converted: all of them for a removal,
// the active ones for an update or an addition.
std::vector<SWProfileRule> customRuleRows(ReloadType reloadType, ReloadOperation reloadOperation,
                                          const std::vector<CustomRulePtr>& customRules)
{
    if (reloadType != ReloadType::customRules) {
        return {};
    }
    // For a removal every given rule counts, so rows of deactivated rules go too. Example: three
    // rules with one inactive give three rows for remove and two for update; refresh or activate
    // give none.
    const bool all = reloadOperation == ReloadOperation::remove;
    const bool active =
        reloadOperation == ReloadOperation::add || reloadOperation == ReloadOperation::update;
    std::vector<SWProfileRule> rows;
    for (const auto& rule : customRules) {
        // Null pointers are passed over.
        if (rule && (all || (active && isActive(*rule)))) {
            rows.push_back(SWProfileRule::initWithCustomRule(*rule));
        }
    }
    return rows;
}

// The end of a job that reloads, run once: by the browser's answer or by the
// end of the wait, whichever comes first; the other finds nothing to do. It
// lets the held rule queue go on with the end first.
class ReloadAnswer {
public:
    ReloadAnswer(std::shared_ptr<platform::HoldableSerialQueue::Hold> hold,
                 RuleController::Completion end)
        : m_hold(std::move(hold))
        , m_end(std::move(end))
    {
    }

    void answer(bool failed) { settle(failed, false); }
    // The wait is over: the job ends as failed, logged.
    void expire() { settle(true, true); }

private:
    // The mutex lets only the first caller take the hold and the end; the second finds m_hold
    // empty and returns. Example: an answer at 2 s settles the job, and the deadline at 300 s does
    // nothing.
    void settle(bool failed, bool expired)
    {
        std::shared_ptr<platform::HoldableSerialQueue::Hold> hold;
        RuleController::Completion end;
        {
            std::lock_guard lock(m_mutex);
            if (!m_hold) {
                return;
            }
            hold = std::move(m_hold);
            end = std::move(m_end);
        }
        if (expired) {
            SWGlobals::log().error("Content blocker reload did not answer");
        }
        // Released outside the lock, so the end never runs while m_mutex is held.
        hold->release([end = std::move(end), failed] { end(failed); });
    }

    std::mutex m_mutex;
    std::shared_ptr<platform::HoldableSerialQueue::Hold> m_hold;
    RuleController::Completion m_end;
};

} // namespace

RuleController& RuleController::sharedInstance(const RuleSettings& settings)
{
    // Never destroyed: at an exit() (a display that went away) its queue
    // would wait for a reload whose answer needs the main loop.
    static platform::NoDestructor<RuleController> controller(SWDataDatabase::sharedInstance(),
                                                             SWRuleDatabase::sharedInstance(),
                                                             settings, companionReloader());
    return controller.get();
}

RuleController::BlockerReloader RuleController::companionReloader()
{
    return [](const std::string& blockerProfileID,
              BlockerReload::ReloadCompletion completionHandler) {
        BlockerReload::reloadBlockerRules(blockerProfileID, nullptr, std::move(completionHandler));
    };
}

RuleController::RuleController(SWDataDatabase& database, SWRuleDatabase& ruleDatabase,
                               const RuleSettings& settings, BlockerReloader reloader,
                               double reloadWaitSeconds)
    : m_database(database)
    , m_ruleDatabase(ruleDatabase)
    , m_profilesFileHandler(kProfilesFolderName, platform::Bundle::kGroupIdentifier)
    , m_settings(settings)
    , m_reloader(std::move(reloader))
    , m_reloadWaitSeconds(reloadWaitSeconds)
    , m_ruleQueue(std::string(kQueueLabel))
{
    addObservers();
}

RuleController::~RuleController()
{
    removeObservers();
}

void RuleController::reloadProfileRules(const BlockerProfile& profile, bool selected,
                                        ReloadType reloadType, ReloadOperation reloadOperation,
                                        const std::vector<CustomRulePtr>& customRules,
                                        Completion completionHandler)
{
    Job job{profile.blockerProfileID().value_or(""),
            selected,
            reloadType,
            reloadOperation,
            customRuleRows(reloadType, reloadOperation, customRules),
            std::move(completionHandler)};
    // Counted before it is queued, so an earlier job that runs meanwhile sees this reload pending.
    // Example: two selected jobs give 2; the first job's turn leaves 1 and skips its reload, and
    // the second job's turn leaves 0 and reloads.
    countQueuedJob(job);
    m_ruleQueue.async([this, job = std::move(job)]() mutable { runJob(std::move(job)); });
}

void RuleController::activateInTurn(const std::string& blockerProfileID,
                                    Completion completionHandler)
{
    Job job{blockerProfileID,          true, ReloadType::profile,
            ReloadOperation::activate, {},   std::move(completionHandler)};
    countQueuedJob(job);
    // Runs at once instead of being queued, but is still counted so finishJob and takeReloadTurn
    // stay balanced.
    runJob(std::move(job));
}

void RuleController::countQueuedJob(const Job& job)
{
    std::lock_guard lock(m_queueMutex);
    ++m_queueSize;
    if (job.reloads()) {
        ++m_pendingReloads;
    }
}

void RuleController::runJob(Job job)
{
    postReloadActivity(true);
    bool failed = false;
    {
        // The store lives only for the edit; it is gone before any reload starts.
        SWProfileDatabase store(job.blockerProfileID);
        failed = !editProfileRules(store, job);
    }
    // Cleared after every edit, whether or not the edit succeeded.
    m_reloading = false;

    // A reloading job whose turn has not come ends without a reload and posts no end of activity,
    // because the later job that reloads will.
    if (!job.reloads()) {
        postReloadActivity(false);
    } else if (takeReloadTurn()) {
        // Copied before the capture moves the job, since the lambda may be built before the
        // argument is read.
        const auto blockerProfileID = job.blockerProfileID;
        reloadBlocker(blockerProfileID, [this, job = std::move(job), failed](bool reloadFailed) {
            // Only when this job is the last one unfinished does activity end; a later queued job
            // keeps it going.
            if (queueSize() <= 1) {
                postReloadActivity(false);
            }
            // A failed edit fails the job even when the reload succeeds.
            endJob(job, reloadFailed || failed);
        });
        return;
    }
    endJob(job, failed);
}

void RuleController::endJob(const Job& job, bool failed)
{
    // The count drops before the completion runs, so the completion sees this job as finished.
    finishJob();
    if (job.completionHandler) {
        job.completionHandler(failed);
    }
}

bool RuleController::editProfileRules(SWProfileDatabase& store, const Job& job)
{
    // An add whose rows cannot be read leaves the store untouched. An update changes only custom
    // rules. Refresh and activate edit nothing.
    switch (job.reloadOperation) {
    case ReloadOperation::add: {
        auto rules = addedProfileRules(job);
        if (!rules) {
            SWGlobals::log().error("The rules to add to " + job.blockerProfileID +
                                   " could not be read");
            return false;
        }
        return reportStoreStep(job, store.addProfileRules(*rules));
    }
    case ReloadOperation::update:
        if (job.reloadType == ReloadType::customRules) {
            return reportStoreStep(job, store.updateProfileRules(job.customRules));
        }
        return true;
    case ReloadOperation::remove:
        return reportStoreStep(job, removeProfileRules(store, job));
    default:
        return true;
    }
}

bool RuleController::reportStoreStep(const Job& job, const StoreResult& result)
{
    if (!result) {
        SWGlobals::log().error("The compiled rules of " + job.blockerProfileID +
                               " could not be changed: " + result.message());
    }
    return result.ok();
}

StoreResult RuleController::removeProfileRules(SWProfileDatabase& store, const Job& job)
{
    if (job.reloadType == ReloadType::customRules) {
        return store.removeProfileRulesCustom(job.customRules);
    }
    // Each action of the family removes the rows of the family's blocker and rule ID; the first
    // failure is returned as it is.
    if (const auto* family = ruleFamily(job.reloadType)) {
        for (const auto action : family->actions) {
            auto removed =
                store.removeProfileRules(family->blocker, action, familyRuleID(job.reloadType));
            if (!removed) {
                return removed;
            }
        }
    }
    return {};
}

std::optional<std::vector<SWProfileRule>> RuleController::addedProfileRules(const Job& job)
{
    if (job.reloadType == ReloadType::customRules) {
        // Custom rows were converted when the job was queued.
        return job.customRules;
    }
    std::vector<SWProfileRule> rules;
    // Family types read the active language set now; other types add nothing.
    if (ruleFamily(job.reloadType) &&
        !appendFamilyRules(job.reloadType, m_settings.activeLanguageRuleSet(), rules)) {
        return std::nullopt;
    }
    return rules;
}

bool RuleController::appendFamilyRules(ReloadType reloadType, std::string_view languageSet,
                                       std::vector<SWProfileRule>& profileRules)
{
    // A family with no built-in group contributes its web-resource rule instead.
    const auto group = builtInRuleGroup(reloadType);
    if (!group) {
        processResourceRules(reloadType, profileRules);
        return true;
    }
    const auto rules = m_ruleDatabase.getLanguageRules(*group, languageSet);
    if (!rules) {
        return false;
    }
    for (const auto& rule : *rules) {
        profileRules.push_back(SWProfileRule::initWithRule(*rule, reloadType));
    }
    return true;
}

void RuleController::processResourceRules(ReloadType reloadType,
                                          std::vector<SWProfileRule>& profileRules)
{
    const auto* family = ruleFamily(reloadType);
    if (!family || family->resource.empty()) {
        return;
    }
    // One rule that blocks every URL (".*") of the family's resource kind, stored under the
    // family's rule ID with the webResources blocker.
    CustomRule rule;
    rule.setAction(BlockerAction::blockContent);
    rule.setFilter(".*");
    rule.setResources(std::string(family->resource));
    auto compiled = SWProfileRule::initWithCustomRule(rule);
    compiled.setRuleID(std::string(familyRuleID(reloadType)));
    compiled.setBlocker(BlockerType::webResources);
    profileRules.push_back(std::move(compiled));
}

bool RuleController::takeReloadTurn()
{
    std::lock_guard lock(m_queueMutex);
    // True only for the job that brings the pending count to zero.
    --m_pendingReloads;
    return m_pendingReloads == 0;
}

void RuleController::reloadBlocker(const std::string& blockerProfileID, Completion then)
{
    // The hold is taken before the reloader is called, so the next job cannot start until this one
    // is settled. Both callbacks share one ReloadAnswer, so the later of the two finds it settled.
    const auto answer = std::make_shared<ReloadAnswer>(m_ruleQueue.hold(), std::move(then));
    m_reloader(blockerProfileID, [answer](std::optional<platform::Error> error) {
        answer->answer(error.has_value());
    });
    // Real time: a deadline for an answer that may never come.
    platform::afterRealTime(m_reloadWaitSeconds, platform::globalQueue(),
                            [answer] { answer->expire(); });
}

void RuleController::finishJob()
{
    std::lock_guard lock(m_queueMutex);
    // Clamped so that it never falls below zero.
    m_queueSize = std::max<std::int64_t>(m_queueSize - 1, 0);
}

std::int64_t RuleController::queueSize() const
{
    std::lock_guard lock(m_queueMutex);
    return m_queueSize;
}

void RuleController::postReloadActivity(bool status)
{
    platform::defaultCenter().post(std::string(kReloadActivityNotification), this,
                                   {{"status", status}});
}

bool RuleController::generateProfileRules(const std::string& blockerProfileID)
{
    {
        std::lock_guard lock(m_queueMutex);
        // A failed insert means a recompilation of this profile is already waiting, and it will
        // read the current state.
        if (!m_queuedRegenerations.insert(blockerProfileID).second) {
            return false;
        }
    }
    m_ruleQueue.async([this, blockerProfileID] {
        {
            std::lock_guard lock(m_queueMutex);
            // Erased before the work starts, so a request that arrives during the run queues a
            // fresh recompilation.
            m_queuedRegenerations.erase(blockerProfileID);
        }
        regenerate(blockerProfileID);
    });
    return true;
}

void RuleController::regenerate(const std::string& blockerProfileID)
{
    const auto profile = m_database.getBlockerProfile(blockerProfileID);
    // The profile was read and is not there: an unknown profile is left alone without a log. A
    // failed read falls through to the log below.
    if (profile && !*profile) {
        return;
    }
    const auto rules = profile ? expectedProfileRules(**profile) : std::nullopt;
    if (!rules) {
        SWGlobals::log().error("The rules of " + blockerProfileID +
                               " could not be read; their compiled rules are kept");
        return;
    }
    // All rows are replaced in one step; on failure the old rows remain.
    const auto replaced = SWProfileDatabase(blockerProfileID).replaceAllProfileRules(*rules);
    if (!replaced) {
        SWGlobals::log().error(
            "The compiled rules of " + blockerProfileID +
            " could not be replaced; the old ones are kept: " + replaced.message());
    }
}

std::optional<std::vector<SWProfileRule>>
RuleController::expectedProfileRules(const BlockerProfile& profile)
{
    const auto languageSet = m_settings.activeLanguageRuleSet();
    std::vector<SWProfileRule> rules;
    // Families come in the order of ruleFamilies, then the custom rules. Any failed read gives
    // nothing, so regenerate keeps the old rows.
    for (const auto& family : ruleFamilies()) {
        if (family.isOn(profile) && !appendFamilyRules(family.reloadType, languageSet, rules)) {
            return std::nullopt;
        }
    }
    const auto customRules = m_database.getCustomRules(profile.blockerProfileID().value_or(""));
    if (!customRules) {
        return std::nullopt;
    }
    for (const auto& rule : *customRules) {
        if (isActive(*rule)) {
            rules.push_back(SWProfileRule::initWithCustomRule(*rule));
        }
    }
    return rules;
}

} // namespace qm
