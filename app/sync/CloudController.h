#pragma once

#include "app/core/SyncService.h"
#include "app/state/AppState.h"
#include "app/sync/CloudError.h"
#include "app/sync/CloudOperations.h"
#include "app/sync/DataWrapper.h"
#include "app/sync/OwnerGuard.h"
#include "app/sync/SyncAccount.h"
#include "app/sync/SyncPassRunner.h"
#include "app/sync/SyncPassScheduler.h"
#include "app/sync/SyncPoster.h"
#include "compiler/RuleChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/RemoteNotifications.h"
#include "storage/SWDataWrapper.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace qm {

class SWCloudDatabase;
class SWDataDatabase;
class SWSearchDatabase;

// The process's sync engine. It holds the cloud container, the data
// wrappers and three workers, and wires them to the notifications:
// - SyncAccount: the account check, the network check, turning sync on
//   ("syncStart": the zone "DataZone", the user, the database subscription
//   "databaseChanges-<installation identifier>") and off ("syncStop"), the
//   failure flags, the committed change tokens and the status transitions
//   at the end of the queue;
// - SyncPassScheduler: admission of "syncPending", one pass at a time after
//   its delay, the rate delay and the time-out;
// - SyncPassRunner: a pass's upload, fetch and merge, and the reactions to
//   their outcomes.
// The controller itself relays the cloud's pushes. The user's switch and the
// status live in the application state (the preference "syncStatus",
// `cloud`: see CloudState.h).
//
// It talks to the rest of the system only through notifications on its
// centre, always posted with itself as object: it observes "syncCheck" and
// the container's account changes (account check), "syncStart", "syncStop",
// "syncPending" and "networkChanged"; it posts "syncPending", "syncStatus",
// "syncAccount", "syncActivity", "syncRules" and "syncStop". Handlers run on
// the poster's thread (the network check moves to a global queue at once),
// the cloud's completions on the stand-in's threads; the hub's store turns
// may be held by the poster of "syncPending", so its observer (admission)
// only counts and queues. "syncStop" must not be posted inside a store turn:
// stopping clears the journal. Each worker has its own lock and holds none
// while calling out; the controller's only lock covers the push callbacks.
class CloudController final : public SyncService,
                              public std::enable_shared_from_this<CloudController> {
public:
    static constexpr std::string_view kDataZoneName = "DataZone";
    static constexpr std::int64_t kBatchSize = SyncPassRunner::kBatchSize;

    // What the controller works on; the state, the stores and the centre must
    // outlive it.
    struct Parts {
        AppState& appState;
        SWDataDatabase& database;
        SWSearchDatabase& searchDatabase;
        SWCloudDatabase& cloudDatabase;
        std::unique_ptr<platform::ck::Container> container;
        platform::NotificationCenter& center;
        // Judges the custom rules that arrive, before they are stored.
        RuleChecker check = browserBatchRuleChecker();
    };

    // The process's controller over the process's state and stores and the
    // container "iCloud.com.kestrelmoor.Quillmere.Cloud" of the default
    // cloud; made once, on first use, and never destroyed.
    static CloudController& sharedInstance();
    // A controller with its observers registered.
    static std::shared_ptr<CloudController> make(Parts parts);
    // Removes the observers first; completions still on their way find the
    // controller gone and do nothing.
    ~CloudController() override;
    CloudController(const CloudController&) = delete;
    CloudController& operator=(const CloudController&) = delete;

    // SyncService. Registration and its reports belong to the main thread:
    // the token and every push reach the callbacks on the main queue.
    void setRemoteNotificationCallbacks(RemoteNotificationCallbacks callbacks) override;
    void changeNotificationRegistration(bool registration) override;
    void setSyncNotification(bool syncNotification) override;
    SyncStatus status() const override;
    std::int64_t accountStatus() const override;
    bool journalsLocalChanges() const override;
    // Its late callbacks find the pass ended and write nothing; its token
    // commit and end-of-queue work are not done.
    void stopPasses() override;
    [[nodiscard]] StoreResult recoverStores(ReplacedStores replaced) override;

    // The preference "syncStatus" is 1: the user has sync on.
    bool checkCloudStatus() const;
    // A network failure keeps passes from being admitted until the network
    // is back.
    bool networkFailure() const;
    // No pass runs or waits; passes ended, and the seconds their delays
    // asked for.
    bool syncIdle() const;
    std::int64_t passesRun() const;
    double delaySeconds() const;

    // The notification handlers.
    // The account check ("syncCheck", the container's account changes).
    void checkStatusNotification();
    // "networkChanged" ("connection"): the network check on a global queue.
    void networkChangedNotification(const platform::PlistDictionary& userInfo);
    // "syncStart" and "syncStop" ("keep" changes nothing).
    void startSyncNotification();
    void stopSyncNotification();
    // "syncPending", on the poster's thread (often inside a store turn): the
    // request is admitted while SyncAccount::admitsPasses and the scheduler
    // takes it (SyncPassScheduler::admit).
    void pendingSyncNotification(const platform::PlistDictionary& userInfo);

    // The class of a cloud operation's error, with the failure flags it
    // raises (SyncAccount::classifyAndRaiseFlags).
    CloudError getCloudError(const platform::ck::Error& error)
    {
        return m_account.classifyAndRaiseFlags(error);
    }

    // Queries every "Profiles" record, then every "CustomRules" record, and
    // changes nothing. The completion is called once: with the first query's
    // error when it failed, else with the second's or none.
    void removeData(CloudOperations::ErrorCompletion completion);

    SyncAccount& account() { return m_account; }
    // The sync queue: one pass at a time, in admission order.
    SyncPassScheduler& syncQueue() { return m_syncQueue; }
    SyncPassRunner& runner() { return m_runner; }
    CloudOperations& operations() { return m_operations; }
    DataWrapper& dataWrapper() { return m_dataWrapper; }
    SWDataWrapper& swDataWrapper() { return m_swDataWrapper; }

private:
    explicit CloudController(Parts parts);

    void addObservers();
    void removeObservers();
    // The scheduler's hooks.
    SyncPassScheduler::Hooks schedulerHooks();
    void passEnded(const SyncPassContext& pass, SyncPassScheduler::PassEnd end);

    void receiveRemoteNotification(const platform::ck::RemoteNotification& notification);

    platform::NotificationCenter& m_center;
    OwnerGuard m_guard;
    const SyncPoster m_post;
    const std::unique_ptr<platform::ck::Container> m_container;
    CloudOperations m_operations;
    DataWrapper m_dataWrapper;
    // The front end journals while journalsLocalChanges() says so.
    SyncJournalSwitch m_journalSwitch;
    SWDataWrapper m_swDataWrapper;
    SyncPassScheduler m_syncQueue;
    SyncAccount m_account;
    SyncPassRunner m_runner;

    std::mutex m_pushMutex;
    RemoteNotificationCallbacks m_pushCallbacks;
    // Made by the first registration, on the main thread.
    std::unique_ptr<platform::ck::RemoteNotifications> m_remoteNotifications;

    std::vector<platform::NotificationCenter::Observation> m_observations;
};

} // namespace qm
