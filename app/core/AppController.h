#pragma once

#include "app/core/AlertPresenter.h"
#include "app/core/AppServices.h"
#include "app/core/AppStateProvider.h"
#include "app/core/RecompileRequest.h"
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
// the sidebar and the active profile, and drives recompilation on changes of
// the pages, sync, imports and the toolbar extension.
//
// Its fields are read and written from the main thread, the rule queue and
// global queues: its two flags are atomic, the profiles are under the hub's lock
// and the shared status is kept by its SharedStatusKeeper, under its own.
// Work it hands to queues keeps the hub alive until it has run.
class AppController : public StoreFailureTeller,
                      public std::enable_shared_from_this<AppController> {
public:
    // What the hub asks of the desktop; every one must be given.
    struct Interfaces {
        std::shared_ptr<AlertPresenter> alerts;
        std::shared_ptr<platform::URLOpener> urlOpener;
        std::shared_ptr<ReviewPrompt> reviewPrompt;
    };

    // Shared-status refreshes of updateSharedData().
    using enum SharedDataMode;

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

    // Start-up and setup.
    void setup(bool update);
    void setupWithSelectedProfileID(const std::optional<std::string>& blockerProfileID,
                                    bool update);
    void setupData();
    void verifySharedData();
    void processUpdate();
    void requestRateApp();
    std::int64_t getProfileCounter();
    void performCleanup();
    bool checkBlockerEnabled();

    // The recompilation entry of the pages, the editor and the URL commands:
    // "profileUpdate" first when `notify`, then a page's edit
    // (StatusRefresh::pageEdit) reloading when the selected profile is the
    // active one.
    void reloadProfileRules(const BlockerProfilePtr& profile, ReloadType reloadType,
                            ReloadOperation reloadOperation, bool notify,
                            const std::vector<CustomRulePtr>& customRules);
    // The one way to recompile and reload: queues the request's job on the
    // rule compiler and returns. When the job has ended, on the rule queue,
    // the shared status is refreshed, a failure the user hears of shows
    // "Reloading Failed." on the main queue, and the completion runs.
    void recompileAndReload(RecompileRequest request);
    // After the state took a change of the built-in rule languages, on the
    // main thread: queues on the rule queue the state's save, then the
    // rebuild, and returns. The rebuild removes and adds again (ads first) the
    // stored active profile's language-dependent families, each switched on
    // by its own switch, and reloads the content blocker, "Reloading Failed."
    // when that fails; then every other profile with such a family on is
    // recompiled. Changes in quick succession save and rebuild in their order.
    void applyLanguageChange();
    // Re-reads the shared status and refreshes it: 1 the website-rule status
    // (and the page-reload request), 2 the profile lists, 4 the page reload.
    void updateSharedData(std::int64_t mode);
    // "%ld" of the newest custom rule of the action in the profile; "-1"
    // when it has none or there is no profile; nothing when the profile
    // store cannot be read (logged).
    std::optional<std::string> getDomainStatus(const BlockerProfilePtr& profile,
                                               BlockerAction action);
    bool checkSelectedProfileActive() const;
    // Names the active profile in the shared status (re-read, changed and
    // written back, so a change of the toolbar extension in between stays)
    // and in the application state.
    void storeActiveProfileID(const std::string& blockerProfileID);
    // Makes the default profile the active one; reloads the content blocker
    // for it when `reload`.
    void changeActiveProfile(bool reload);

    // Notification handlers.
    void appDidBecameActiveNotification();
    void syncRulesNotification(SWCloudSync info, const platform::NotificationUserInfo& userInfo);
    void dataImportedNotification(const DataImportedInfo& info);
    void processExtensionUpdateNotification(const std::string& object);
    // "blockerStatus" (the browser's answer about the content blocker and the
    // toolbar extension): nothing; the pages read the rule controller's
    // flags when they need them.
    void blockerStatusNotification();

    // Adopts a changed shared status and takes over the custom rules the
    // toolbar extension left pending, on a global queue. The completion runs
    // there once: true when rows were pending or the status had changed.
    void processExtensionUpdate(std::optional<std::string> command, bool select,
                                std::function<void(bool)> completionHandler);

    // A push of the sync service, while sync is on: the next sync pass was
    // started by a push; "syncActivity" and "syncPending" (fetch) follow.
    void processRemoteNotification(const platform::PlistDictionary& payload);

    // Alerts, main thread only.
    void showOkayAlert(const std::string& message, const std::optional<std::string>& information,
                       const std::function<void(ModalResponse)>& completionHandler);
    void showDeleteAlert(const std::string& message, const std::string& information,
                         const std::function<void(ModalResponse)>& completionHandler);
    void showConfirmAlert(AlertStyle style, const std::string& message,
                          const std::string& information, const std::string& defaultButton,
                          const std::string& cancelButton,
                          const std::function<void(ModalResponse)>& completionHandler);
    void showExtensionAlert(const std::function<void(ModalResponse)>& completionHandler);
    // "Reloading Failed.", for a recompilation whose content-blocker reload failed.
    void showReloadingFailed();
    // Removes the profile's compiled store and rule list behind the rule jobs
    // queued so far; a name not fit for a file is logged and left.
    void removeProfileFiles(const std::string& blockerProfileID);
    // The alert of a failed store command (StoreFailureAlert).
    void showStoreFailure(StoreFailure failure);
    // "The link could not be opened.", naming the URL.
    void showOpenFailure(const std::string& url);
    // For search rows written behind that failed: the rules are stored, and
    // the next start fills the search again.
    void showSearchUpdateFailed();
    // The profile store failed its checks at the start and was replaced by
    // its template; `kept` is where the damaged file is, empty when it could
    // not be kept.
    void showDamagedProfileStore(const std::filesystem::path& kept);

    // Opens the URL outside the application; one that fails to open is told
    // in an alert on the main thread.
    void openURL(const std::string& url);
    // Opens the store's page for writing a review of the application.
    void rateApp();
    // That page's address with the scheme ("https", or the store
    // application's own "macappstore").
    static std::string writeReviewURL(std::string_view scheme);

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
    // StoreFailureTeller: the failure's alert on the main queue.
    void tellStoreFailure(StoreFailure failure) override;

    // A copy of the hub's shared status, every field included.
    SWSharedData sharedData() const;
    // Replaces the hub's shared status; nothing is written.
    void setSharedData(const SWSharedData& sharedData);
    // Makes the profile the shared status's active one: the stored record is
    // re-read, changed and written back (the activation of a profile).
    void updateSharedActiveProfileID(const std::string& blockerProfileID);
    BlockerProfilePtr selectedProfile() const;
    void setSelectedProfile(BlockerProfilePtr profile);
    BlockerProfilePtr activeProfile() const;
    void setActiveProfile(BlockerProfilePtr profile);

private:
    AppController(AppServices& services, Interfaces interfaces);

    // The start-up after construction, once the hub is shared.
    void start();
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

    void fillProfileLists(SWSharedData& sharedData);
    void updateWebsitesStatusShared(const BlockerProfilePtr& profile, SWSharedData& sharedData);

    // The state's save and the language rebuild's read, plan and queueing,
    // on the rule queue.
    void saveAndRebuildLanguageRules();
    // Reloads the content blocker for the active profile through the rule
    // queue, behind any recompilation queued before; then refreshes the
    // website-rule status. Failures are not reported.
    void reloadActiveProfileBlocker();
    // The end of a recompilation; `reloaded` tells whether its job reloaded
    // the content blocker.
    void endRecompile(const RecompileRequest& request, bool reloaded, bool failed);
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
