#pragma once

#include "compiler/BlockerReload.h"
#include "compiler/BrowserExtensionStatus.h"
#include "compiler/RuleSettings.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/ReloadOperation.h"
#include "model/ReloadType.h"
#include "model/SWProfileRule.h"
#include "platform/HoldableSerialQueue.h"
#include "platform/NotificationCenter.h"
#include "storage/SWFileHandler.h"
#include "storage/StoreError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SWDataDatabase;
class SWProfileDatabase;
class SWRuleDatabase;

// Keeps every profile's compiled rule store in step with its switches and
// custom rules, and has the content blocker reload when the active profile
// changes. Every edit runs as a job on one serial queue; a burst of edits of
// the active profile ends in one reload. A job that reloads holds the queue
// until the browser has answered: the jobs behind it wait, no thread does.
// It also keeps the browser's last answers about the two extensions.
class RuleController {
public:
    // Writes the profile's rule list from its store and has the browser reload
    // the content blocker; calls the completion once, with the browser's error
    // or none, on any thread.
    using BlockerReloader =
        std::function<void(const std::string& blockerProfileID, BlockerReload::ReloadCompletion)>;
    // Runs once on the rule queue when a job ends: true when the reload the
    // job made failed or did not answer in time.
    using Completion = std::function<void(bool failed)>;

    static constexpr std::string_view kQueueLabel = "com.kestrelmoor.Quillmere.RuleQueue";
    // The longest a job waits for its reload, unless the controller is given another.
    static constexpr double kReloadWaitSeconds = 300;

    // Posted with {"status": true} when a job starts, {"status": false} when
    // it ends without a reload or its reload has answered with no later job
    // queued; on the rule queue.
    static constexpr std::string_view kReloadActivityNotification = "reloadActivity";
    static constexpr std::string_view kBlockerStatusNotification =
        BrowserExtensionStatus::kBlockerStatusNotification;
    static constexpr std::string_view kStatusUpdateNotification =
        BrowserExtensionStatus::kStatusUpdateNotification;

    // The process's controller over the process's stores, reloading through
    // BlockerReload; made by the first call, whose settings it keeps (they
    // must last as long as the process).
    static RuleController& sharedInstance(const RuleSettings& settings);
    // BlockerReload::reloadBlockerRules on the profile's own store.
    static BlockerReloader companionReloader();

    // Registers for the application's activation. The stores and the
    // settings must outlive the controller. A job whose reload has not
    // answered within reloadWaitSeconds counts as failed.
    RuleController(SWDataDatabase& database, SWRuleDatabase& ruleDatabase,
                   const RuleSettings& settings, BlockerReloader reloader,
                   double reloadWaitSeconds = kReloadWaitSeconds);
    // Unregisters, then lets the jobs already queued finish.
    ~RuleController();
    RuleController(const RuleController&) = delete;
    RuleController& operator=(const RuleController&) = delete;

    // Queues one job that edits the profile's compiled rules by type and
    // operation and returns. `selected` tells that the profile is the active
    // one: the job then reloads the content blocker (operation activate
    // always does), unless a later queued job will reload. The custom rules
    // count for reload type customRules only and are read now. The completion
    // may be empty.
    void reloadProfileRules(const BlockerProfile& profile, bool selected, ReloadType reloadType,
                            ReloadOperation reloadOperation,
                            const std::vector<CustomRulePtr>& customRules,
                            Completion completionHandler);
    // Queues a whole recompilation of the stored profile: its switched-on
    // families and active custom rules replace its compiled rules in one
    // transaction. No reload; an unknown profile is left alone. A
    // recompilation of the profile that is queued and not started yet
    // already covers the request (it reads the profile and the languages
    // when it runs): then nothing is queued and the result is false.
    bool generateProfileRules(const std::string& blockerProfileID);
    // The rows the profile's compiled store should hold: the rule statistics
    // of its switched-on families plus its active custom rules.
    std::int64_t expectedTotalProfileRules(const BlockerProfile& profile);
    // Whether the profile's compiled store disagrees with its switches and
    // custom rules: the wrong number of rows, or missing while it should
    // hold some.
    bool profileRulesDiffer(const BlockerProfile& profile);
    // Queues a recompilation of every other stored profile whose compiled
    // rules differ (profileRulesDiffer).
    void verifyProfileRules(std::string_view blockerProfileID);
    // Queues a check of the active profile, for a start after a quit that
    // may have dropped jobs: its compiled rows against what its switches and
    // custom rules give, and the list the content blocker serves against
    // those rows. When either disagrees, the job compiles the rows again and
    // reloads the content blocker (as operation activate), then completes
    // with whether the reload failed; when both agree it completes with
    // false at once, having changed nothing. A store that cannot be read is
    // logged and left alone. The completion may be empty.
    void verifyActiveProfileRules(const std::string& blockerProfileID,
                                  Completion completionHandler);
    // Appends the one rule of a web-resource reload type; nothing for the others.
    static void processResourceRules(ReloadType reloadType,
                                     std::vector<SWProfileRule>& profileRules);

    // Extension state.

    // Registers applicationActiveNotification() for the application's
    // activation (again: the earlier registration goes).
    void addObservers();
    void removeObservers();
    void applicationActiveNotification(const platform::Notification& notification);
    // Asks the browser about the content blocker (where the platform offers
    // its manager) and the toolbar extension; returns at once.
    void updateExtensionStatus() { m_extensionStatus.update(); }
    bool blockerEnabled() const { return m_extensionStatus.blockerEnabled(); }
    void setBlockerEnabled(bool enabled) { m_extensionStatus.setBlockerEnabled(enabled); }
    bool extensionEnabled() const { return m_extensionStatus.extensionEnabled(); }
    void setExtensionEnabled(bool enabled) { m_extensionStatus.setExtensionEnabled(enabled); }

    // The filter text with a backslash before every ".", "?", "^", "+", "|",
    // and back.
    static std::string escapeData(std::string_view text);
    static std::string unescapeData(std::string_view text);

    platform::HoldableSerialQueue& ruleQueue() { return m_ruleQueue; }
    // Read by the menu validation. No operation sets it, and every job
    // clears it after its edit: a reload holds back no command of the menus,
    // whose work queues behind it where it touches the compiled rules.
    bool reloading() const { return m_reloading; }
    // Reload jobs queued and not finished, the running one included.
    std::int64_t queueSize() const;
    // The group's ".Profiles" folder of the compiled stores and lists.
    SWFileHandler& profilesFileHandler() { return m_profilesFileHandler; }

private:
    struct Job;

    // Counts a job about to be queued or run.
    void countQueuedJob(const Job& job);
    // Edits, then reloads when the job's turn has come; the job ends on the
    // rule queue, after the reload's answer when it made one.
    void runJob(Job job);
    void endJob(const Job& job, bool failed);
    // Runs an activation job of the profile here, on the rule queue.
    void activateInTurn(const std::string& blockerProfileID, Completion completionHandler);
    // False when the rows to add could not be read (nothing is changed) or
    // the store's step failed (rolled back, logged): the job then ends as
    // failed.
    bool editProfileRules(SWProfileDatabase& store, const Job& job);
    // Logs a failed store step of the job; whether it succeeded.
    static bool reportStoreStep(const Job& job, const StoreResult& result);
    // The first removal that fails stops the others.
    StoreResult removeProfileRules(SWProfileDatabase& store, const Job& job);
    std::optional<std::vector<SWProfileRule>> addedProfileRules(const Job& job);
    // The family's compiled rules: its built-in group in the language set, or
    // its web-resource rule; false when the group could not be read.
    bool appendFamilyRules(ReloadType reloadType, std::string_view languageSet,
                           std::vector<SWProfileRule>& profileRules);
    // A failed read keeps the compiled rows as they are, logged.
    void regenerate(const std::string& blockerProfileID);
    // The rows a whole recompilation writes: the switched-on families, then
    // the active custom rules, newest first; nothing when a store could not
    // be read.
    std::optional<std::vector<SWProfileRule>> expectedProfileRules(const BlockerProfile& profile);
    // Compiles the active profile's rows again when they disagree with its
    // switches and custom rules; whether they did, or the served list
    // disagrees with them.
    bool bringActiveProfileInStep(const BlockerProfile& profile);
    // Whether this job, which would reload, is the last queued one that will.
    bool takeReloadTurn();
    // Reloads, holding the rule queue until the browser has answered or the
    // wait is over; then, first on the queue, calls `then` with whether the
    // reload failed.
    void reloadBlocker(const std::string& blockerProfileID, Completion then);
    void finishJob();
    void postReloadActivity(bool status);

    SWDataDatabase& m_database;
    SWRuleDatabase& m_ruleDatabase;
    SWFileHandler m_profilesFileHandler;
    const RuleSettings& m_settings;
    const BlockerReloader m_reloader;
    const double m_reloadWaitSeconds;
    BrowserExtensionStatus m_extensionStatus{this};

    mutable std::mutex m_queueMutex;
    std::int64_t m_queueSize = 0;
    // Queued jobs that will reload and have not come to it yet.
    std::int64_t m_pendingReloads = 0;
    std::atomic<bool> m_reloading = false;
    // Profiles whose queued recompilation has not started.
    std::set<std::string> m_queuedRegenerations;

    platform::NotificationCenter::Observation m_activeObservation;
    // Last, so that it is destroyed first: its jobs finish while the rest is there.
    platform::HoldableSerialQueue m_ruleQueue;
};

} // namespace qm
