#pragma once

#include "app/core/AlertPresenter.h"
#include "app/core/AppAlerts.h"
#include "app/core/AppServices.h"
#include "app/core/AppStateProvider.h"
#include "app/core/RecompileRequest.h"
#include "app/core/RecompileService.h"
#include "app/core/ReviewPrompt.h"
#include "app/core/SafariServicesLevel.h"
#include "app/core/SharedDataMode.h"
#include "app/core/SharedStatusKeeper.h"
#include "app/core/StoreCommands.h"
#include "app/core/WindowController.h"
#include "compiler/RuleController.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/ReloadType.h"
#include "model/SWSharedData.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Observation.h"
#include "platform/PlistValue.h"
#include "platform/URLOpener.h"
#include "storage/SWDataWrapper.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class AppState;
class SWDataDatabase;
class SWSearchDatabase;
class SWSharedDatabase;
class SyncJournalSwitch;
class SyncService;
struct DataImportedInfo;
struct SWCloudSync;
struct SyncRulesPlan;

// The hub of the main application: it owns the state, the stores, the
// persistence front end, its copy of the shared status, the rule compiler and
// the sync controller for the process's life, holds the profile selected in
// the sidebar and the active profile, and asks its RecompileService for the
// recompilations that changes of the pages, sync, imports and the toolbar
// extension need. Its alerts are its AppAlerts.
//
// Its fields are read and written from the main thread, the rule queue and
// global queues: its two flags are atomic, the profiles are under the hub's
// lock and the shared status is kept by its SharedStatusKeeper, under its
// own. Work it hands to queues keeps the hub alive until it has run.
class AppController : public std::enable_shared_from_this<AppController> {
public:
    // What the hub asks of the desktop; every one must be given.
    struct Interfaces {
        std::shared_ptr<AlertPresenter> alerts;
        std::shared_ptr<platform::URLOpener> urlOpener;
        std::shared_ptr<ReviewPrompt> reviewPrompt;
    };

    // The review prompt waits 14 days after installation.
    static constexpr double kRateAppDelay = 1209600;

    // Makes the hub and runs its start-up: migration, state, stores,
    // controllers, then the setup (on a global queue after an upgrade).
    static std::shared_ptr<AppController> make(AppServices& services, Interfaces interfaces);
    // The process's hub: the first call (the application delegate, before
    // launching finishes) makes it on the given services (the process's
    // own); later calls return it.
    static AppController& sharedInstance(AppServices& services, Interfaces interfaces);
    // The hub made by the first sharedInstance(interfaces) call.
    static AppController& sharedInstance();

    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // The review prompt, when due (main thread).
    void requestRateApp();
    std::int64_t getProfileCounter();
    void performCleanup();
    bool checkBlockerEnabled();
    // The integrity check the search store leaves until after the window
    // shows, run on a global queue; a file that fails it is replaced and its
    // rows are filled again.
    void checkStoresAfterLaunch();

    // The recompilation entry of the pages, the editor and the URL commands:
    // "profileUpdate" first when `notify`, then the recompile service's job
    // for a page's edit (StatusRefresh::pageEdit), reloading when the
    // selected profile is the active one.
    void reloadProfileRules(const BlockerProfilePtr& profile, ReloadType reloadType,
                            ReloadOperation reloadOperation, bool notify,
                            const std::vector<CustomRulePtr>& customRules);
    // Recompilation, the content blocker's reload and the shared status's
    // refreshes.
    RecompileService& recompileService() const { return *m_recompileService; }
    // Names the active profile in the shared status (re-read, changed and
    // written back, so a change of the toolbar extension in between stays)
    // and in the application state.
    void storeActiveProfileID(const std::string& blockerProfileID);
    // Makes the default profile the active one; reloads the content blocker
    // for it when `reload`.
    void changeActiveProfile(bool reload);

    // The toolbar extension's signal "extensionUpdate" with its object.
    void processExtensionUpdateNotification(const std::string& object);

    // Adopts a changed shared status and takes over the custom rules the
    // toolbar extension left pending, on a global queue. The completion runs
    // there once: true when rows were pending or the status had changed.
    void processExtensionUpdate(std::optional<std::string> command, bool select,
                                std::function<void(bool)> completionHandler);

    // A push of the sync service, while sync is on: the next sync pass was
    // started by a push; "syncActivity" and "syncPending" (fetch) follow.
    void processRemoteNotification(const platform::PlistDictionary& payload);

    // The alerts (main thread only) and the URLs opened outside.
    AppAlerts& alerts() const { return *m_alerts; }

    // Fields. The services (state, stores, controllers) are the hub's for the
    // process's life and have getters only.
    bool internetConnection() const { return m_internetConnection; }
    void setInternetConnection(bool value) { m_internetConnection = value; }
    SafariServicesLevel safariServices() const { return m_safariServices; }
    void setSafariServices(SafariServicesLevel value) { m_safariServices = value; }
    // The main window's controller; none until the main window has loaded.
    std::shared_ptr<WindowController> windowController() const;
    void setWindowController(std::shared_ptr<WindowController> windowController);

    AppState& appState() const { return *m_appState; }
    SWDataDatabase& database() const { return *m_database; }
    SWSearchDatabase& searchDatabase() const { return *m_searchDatabase; }
    SWDataWrapper& dataWrapper() const { return *m_dataWrapper; }
    // Where the profile and rule operations of the pages keep their bookkeeping.
    RuleBookkeeping& ruleBookkeeping() const { return *m_stateProvider; }
    SWSharedDatabase& sharedDatabase() const { return *m_sharedDatabase; }
    RuleController& ruleController() const { return *m_ruleController; }
    SyncService& cloudController() const { return *m_cloudController; }
    // The shared store was made again from its template at this start.
    bool sharedStoreRestored() const;
    // What the windows change in the stores, each command telling its failure.
    StoreCommands& storeCommands() const { return *m_storeCommands; }

    // A copy of the hub's shared status, every field included.
    SWSharedData sharedData() const;
    BlockerProfilePtr selectedProfile() const;
    void setSelectedProfile(BlockerProfilePtr profile);
    BlockerProfilePtr activeProfile() const;
    void setActiveProfile(BlockerProfilePtr profile);

private:
    AppController(AppServices& services, Interfaces interfaces);

    // The start-up after construction, once the hub is shared.
    void start();
    // The setup at every start, and its parts.
    void setup(bool update);
    void setupWithSelectedProfileID(const std::optional<std::string>& blockerProfileID,
                                    bool update);
    void setupData();
    void verifySharedData();
    // An upgrade's post-migration and recompilation of every profile.
    void processUpdate();
    static SafariServicesLevel setCurrentSafariServices();
    // The default profile, made whenever the profile store lacks it (the
    // first launch, a store rebuilt from its template); whether it was made.
    bool ensureDefaultProfile();
    // The search rows of a rebuilt search store, or of one whose writes an
    // earlier process left unfinished: every profile's rows again, and none
    // of profiles no longer stored.
    void refillSearchRows();
    // The journal records of edits an earlier process committed but did not
    // journal (it was killed in between).
    void journalUnjournalledChanges();

    void addObservers();
    void removeObservers();
    // Notification handlers.
    void appDidBecameActiveNotification();
    void syncRulesNotification(SWCloudSync info, const platform::NotificationUserInfo& userInfo);
    void dataImportedNotification(const DataImportedInfo& info);
    // "blockerStatus" (the browser's answer about the content blocker and the
    // toolbar extension): nothing; the pages read the rule controller's
    // flags when they need them.
    void blockerStatusNotification();
    // "syncRecordsRefused": the refused items' names told in an alert.
    void syncRecordsRefusedNotification(const platform::NotificationUserInfo& userInfo);
    // Makes the profile the shared status's active one: only that field of
    // the stored record is written (the activation of a profile); a failure
    // is told.
    void updateSharedActiveProfileID(const std::string& blockerProfileID);

    // Carries out the plan of a sync pass's changes.
    void applySyncRulesPlan(const SyncRulesPlan& plan,
                            const platform::NotificationUserInfo& userInfo);
    // The hub's part of an extension update, on the processing queue.
    void runExtensionUpdate(const std::optional<std::string>& command, bool select,
                            const std::function<void(bool)>& completionHandler);

    // "sharedDataUpdate" on the main queue after the delay: the record read
    // and a copy of the hub's at posting time.
    void postSharedDataUpdate(const SWSharedData& current, double delay);
    void post(std::string_view name, platform::NotificationUserInfo userInfo = {});
    void postOnMainQueue(std::string_view name, platform::NotificationUserInfo userInfo = {});
    // The work on the queue, with the hub kept alive while it waits and runs.
    void dispatch(platform::DispatchQueue& queue, std::function<void(AppController&)> work);

    AppServices& m_services;
    const Interfaces m_interfaces;

    std::atomic<bool> m_internetConnection = false;
    std::atomic<SafariServicesLevel> m_safariServices = SafariServicesLevel::none;

    // Set by start() in the order of start-up, then only read.
    std::unique_ptr<AppAlerts> m_alerts;
    AppState* m_appState = nullptr;
    SWDataDatabase* m_database = nullptr;
    SWSearchDatabase* m_searchDatabase = nullptr;
    std::unique_ptr<AppStateProvider> m_stateProvider;
    std::unique_ptr<SyncJournalSwitch> m_journalSwitch;
    std::unique_ptr<SWDataWrapper> m_dataWrapper;
    std::unique_ptr<StoreCommands> m_storeCommands;
    SWSharedDatabase* m_sharedDatabase = nullptr;
    RuleController* m_ruleController = nullptr;
    SyncService* m_cloudController = nullptr;

    std::unique_ptr<SharedStatusKeeper> m_sharedStatus;
    std::unique_ptr<RecompileService> m_recompileService;

    mutable std::mutex m_fieldsMutex;
    BlockerProfilePtr m_selectedProfile;
    BlockerProfilePtr m_activeProfile;
    std::shared_ptr<WindowController> m_windowController;

    // Toolbar takeovers, one at a time.
    std::mutex m_takeoverMutex;

    // Of both notification centres.
    std::vector<platform::Observation> m_observations;
};

} // namespace qm
