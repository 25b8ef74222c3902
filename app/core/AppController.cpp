// The hub's start-up and setup.

#include "app/core/AppController.h"

#include "app/core/AppNotifications.h"
#include "app/core/MigrationController.h"
#include "app/core/SyncService.h"
#include "app/state/AppState.h"
#include "model/DateUtilities.h"
#include "platform/Bundle.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NoDestructor.h"
#include "platform/System.h"
#include "storage/GroupDefaults.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SWSharedDatabase.h"
#include "storage/StoreStatements.h"

#include <cstdlib>

namespace qm {
namespace {

std::mutex& sharedInstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AppController>& sharedHub()
{
    // Never destroyed: an exit() (a display that went away) must not take
    // the hub down under work that still runs.
    static platform::NoDestructor<std::shared_ptr<AppController>> hub;
    return hub.get();
}

bool installedRun(const AppState& appState)
{
    return appState.read([](const AppStateData& data) { return data.installed; });
}

} // namespace

std::shared_ptr<AppController> AppController::make(AppServices& services, Interfaces interfaces)
{
    std::shared_ptr<AppController> hub(new AppController(services, std::move(interfaces)));
    hub->start();
    return hub;
}

AppController& AppController::sharedInstance(AppServices& services, Interfaces interfaces)
{
    std::lock_guard lock(sharedInstanceMutex());
    auto& hub = sharedHub();
    if (!hub) {
        hub = make(services, std::move(interfaces));
    }
    return *hub;
}

AppController& AppController::sharedInstance()
{
    std::lock_guard lock(sharedInstanceMutex());
    const auto& hub = sharedHub();
    if (!hub) {
        platform::generalLog().fault("AppController used before it was made");
        std::abort();
    }
    return *hub;
}

AppController::AppController(AppServices& services, Interfaces interfaces)
    : m_services(services)
    , m_interfaces(std::move(interfaces))
{
    if (!m_interfaces.alerts || !m_interfaces.urlOpener || !m_interfaces.reviewPrompt) {
        platform::generalLog().fault("AppController made without its desktop interfaces");
        std::abort();
    }
}

AppController::~AppController()
{
    removeObservers();
}

void AppController::start()
{
    m_alerts =
        std::make_unique<AppAlerts>(weak_from_this(), m_interfaces.alerts, m_interfaces.urlOpener);
    MigrationController migration(m_services);
    migration.migrateData();
    m_appState = &m_services.appState();
    if (const auto damagedSettings = m_appState->takeReplacedUnreadableFile()) {
        m_alerts->showOnMainQueue(
            [kept = *damagedSettings](AppAlerts& alerts) { alerts.showDamagedSettings(kept); });
    }
    const bool updated = m_appState->read([](const AppStateData& data) { return data.updated; });
    if (updated) {
        migration.processPreMigration();
    }

    m_safariServices = setCurrentSafariServices();

    m_database = &m_services.dataDatabase();
    m_searchDatabase = &m_services.searchDatabase();
    m_stateProvider = std::make_unique<AppStateProvider>(*m_appState);
    m_cloudController = &m_services.cloudController();
    m_journalSwitch = std::make_unique<SyncJournalSwitch>(*m_cloudController);
    m_dataWrapper = std::make_unique<SWDataWrapper>(*m_journalSwitch, *m_database,
                                                    m_services.cloudDatabase(), *m_searchDatabase);
    m_storeCommands =
        std::make_unique<StoreCommands>(*m_database, *m_dataWrapper, *m_searchDatabase, *m_alerts);
    m_sharedDatabase = &m_services.sharedDatabase();
    m_sharedStatus = std::make_unique<SharedStatusKeeper>(*m_sharedDatabase, *m_alerts);
    const bool defaultProfileMade = ensureDefaultProfile();
    const auto damagedProfileStore = m_database->takeReplacedDamagedFile();
    if (damagedProfileStore) {
        // The rows of the lost profiles go, those of the new store come.
        m_searchDatabase->setRestored(true);
        m_alerts->showOnMainQueue([kept = *damagedProfileStore](AppAlerts& alerts) {
            alerts.showDamagedProfileStore(kept);
        });
    }
    const auto damagedJournal = m_services.cloudDatabase().takeReplacedDamagedFile();
    if (damagedJournal) {
        m_alerts->showOnMainQueue(
            [kept = *damagedJournal](AppAlerts& alerts) { alerts.showDamagedJournal(kept); });
    }
    if (!m_cloudController->recoverStores(
            {damagedProfileStore.has_value(), damagedJournal.has_value()})) {
        m_alerts->showOnMainQueue([](AppAlerts& alerts) { alerts.showStoreNotJournalled(); });
    }
    refillSearchRows();
    journalUnjournalledChanges();

    m_ruleController = &m_services.ruleController();
    m_recompileService = std::make_unique<RecompileService>(RecompileService::Parts{
        .owner = weak_from_this(),
        .appState = *m_appState,
        .database = *m_database,
        .ruleController = *m_ruleController,
        .sharedStatus = *m_sharedStatus,
        .alerts = *m_alerts,
        .selectedProfile = [this] { return selectedProfile(); },
        .activeProfile = [this] { return activeProfile(); },
    });
    if (defaultProfileMade && !installedRun(*m_appState)) {
        // A rebuilt store: compiled rules of an earlier default profile may linger.
        m_ruleController->generateProfileRules(std::string(BlockerProfile::kDefaultProfileID));
    }

    if (updated) {
        setupData();
        addObservers();
        dispatch(platform::globalQueue(platform::QualityOfService::userInitiated),
                 [](AppController& hub) {
                     hub.processUpdate();
                     hub.appState().saveData();
                     hub.setup(true);
                 });
    } else {
        setup(false);
        addObservers();
    }
}

SafariServicesLevel AppController::setCurrentSafariServices()
{
    const auto level = platform::safariServicesLevel();
    if (level >= rawValue(SafariServicesLevel::contentBlockerManager2)) {
        return SafariServicesLevel::contentBlockerManager2;
    }
    return level == rawValue(SafariServicesLevel::contentBlockerManager)
               ? SafariServicesLevel::contentBlockerManager
               : SafariServicesLevel::none;
}

bool AppController::ensureDefaultProfile()
{
    const auto stored = m_database->getBlockerProfile(BlockerProfile::kDefaultProfileID);
    // Unread (logged), nothing is added: it could be a second default
    // profile. The next start looks again.
    if (!stored || *stored) {
        return false;
    }
    auto profile = std::make_shared<BlockerProfile>();
    profile->setBlockerProfileID(std::string(BlockerProfile::kDefaultProfileID));
    profile->setName(std::string(BlockerProfile::kDefaultProfileName));
    profile->setActive(1);
    if (const auto added = m_dataWrapper->addBlockerProfilesDetails({profile}); !added.stored()) {
        // The next start tries again; until then the hub runs without it.
        platform::generalLog().error("The default profile could not be stored: " + added.message());
        return false;
    }
    return true;
}

void AppController::checkStoresAfterLaunch()
{
    dispatch(platform::globalQueue(platform::QualityOfService::utility), [](AppController& hub) {
        // A failure is logged; a store replaced for it is filled again.
        static_cast<void>(hub.m_searchDatabase->checkIntegrity());
        hub.refillSearchRows();
    });
}

void AppController::refillSearchRows()
{
    if (!m_searchDatabase->restored()) {
        return;
    }
    // The rows are written to a file that passed its check (a damaged one
    // is replaced now, and filled all the same).
    static_cast<void>(m_searchDatabase->checkIntegrity());
    // Profiles that cannot be read leave the rows as they are, still counted
    // as restored: dropping rows of profiles not read would empty the search.
    const auto profiles = m_database->getBlockerProfiles();
    if (!profiles) {
        return;
    }
    std::vector<std::string> blockerProfileIDs;
    for (const auto& profile : *profiles) {
        blockerProfileIDs.push_back(profile->blockerProfileID().value_or(""));
    }
    bool refilled = true;
    for (const auto& blockerProfileID : blockerProfileIDs) {
        const auto rows = m_dataWrapper->addCurrentCustomRulesSearch(blockerProfileID);
        refilled = rows.ok() && refilled;
    }
    const auto others = m_searchDatabase->queue().sync([&] {
        return runTransaction(*m_searchDatabase, [&] {
            return m_searchDatabase->removeCustomRulesSearchOfOtherBlockerProfiles(
                blockerProfileIDs);
        });
    });
    SWSearchDatabase::reportWrite(others, SWSearchDatabase::kRemovalFailed);
    // Rows missing or left over still count as restored: the next start
    // fills them again.
    if (refilled && others.ok()) {
        // A mark that stays (logged) only fills the rows again at the next start.
        static_cast<void>(m_searchDatabase->markRefilled());
    }
}

void AppController::journalUnjournalledChanges()
{
    // Left marked (logged), they are journalled at the next start.
    if (const auto journalled = m_dataWrapper->journalUnjournalledChanges(); !journalled) {
        platform::generalLog().error("Changes left unjournalled could not be journalled: " +
                                     journalled.message());
    }
}

void AppController::processUpdate()
{
    MigrationController(m_services).processPostMigration();
    const auto profiles = m_database->getBlockerProfiles();
    if (!profiles) {
        // Nothing recompiled: the compiled rules stay as the upgrade left them.
        m_alerts->tellReloadingFailed();
        return;
    }
    for (const auto& profile : *profiles) {
        m_ruleController->generateProfileRules(profile->blockerProfileID().value_or(""));
    }
}

void AppController::setupData()
{
    m_sharedStatus->refresh();
    verifySharedData();
    const auto version =
        platform::Bundle::infoDictionaryValue("CFBundleShortVersionString").value_or("");
    m_sharedStatus->amend([&](SWSharedData& sharedData) {
        sharedData.setAppVersion(version);
        sharedData.setExtVersion(version);
    });
    const auto activeProfileID = m_sharedStatus->activeProfileID();
    m_appState->update([&](AppStateData& data) { data.activeProfileID = activeProfileID; });
}

void AppController::setup(bool update)
{
    setupData();
    if (!update && !installedRun(*m_appState)) {
        // The last quit may have dropped rule jobs: the browser's list is
        // checked against the saved switches and rules, off the main queue.
        m_ruleController->verifyActiveProfileRules(m_sharedStatus->activeProfileID(), nullptr);
    }
    if (installedRun(*m_appState)) {
        if (auto defaults = GroupDefaults::open()) {
            defaults->setBlockingStatus(GroupDefaults::BlockingStatus::on);
        }
    }
    // A value the preferences never write counts as the default: the start
    // still takes over the toolbar's rules and checks sync.
    const auto stateProfiles =
        m_appState->read([](const AppStateData& data) { return data.stateProfile(); });
    std::optional<std::string> selectedProfileID;
    switch (stateProfiles) {
    case StateProfile::lastSelected:
        selectedProfileID = m_appState->read([](const AppStateData& data) {
            const auto* value = data.restoration.find("profilesSelection");
            const auto* text = value ? value->get<std::string>() : nullptr;
            return text ? std::optional<std::string>(*text) : std::nullopt;
        });
        break;
    case StateProfile::first: {
        // Unread (logged), setup ends here as it does without a profile.
        const auto profiles = m_database->getBlockerProfiles();
        if (!profiles || profiles->empty()) {
            return;
        }
        selectedProfileID = profiles->front()->blockerProfileID().value_or("");
        break;
    }
    case StateProfile::active:
        selectedProfileID = m_sharedStatus->activeProfileID();
        break;
    }
    setupWithSelectedProfileID(selectedProfileID, update);
}

void AppController::setupWithSelectedProfileID(const std::optional<std::string>& blockerProfileID,
                                               bool update)
{
    const auto activeProfileID = m_sharedStatus->activeProfileID();
    // A profile that cannot be read (logged) is shown as one that is gone.
    auto selected = blockerProfileID
                        ? m_database->getBlockerProfile(*blockerProfileID).value_or(nullptr)
                        : nullptr;
    if (!selected) {
        selected = m_database->getBlockerProfile(activeProfileID).value_or(nullptr);
        m_appState->update([&](AppStateData& data) {
            data.restoration.set("profilesSelection", activeProfileID);
        });
        m_appState->saveData();
    }
    setSelectedProfile(std::move(selected));
    setActiveProfile(m_database->getBlockerProfile(activeProfileID).value_or(nullptr));

    processExtensionUpdate(std::nullopt, false, [self = shared_from_this(), update](bool) {
        if (installedRun(self->appState())) {
            self->recompileService().updateSharedData(websitesStatus);
        }
        if (!update) {
            self->post(notifications::kSyncCheck);
            return;
        }
        // A failed reload is not reported: the start closes all the same.
        self->recompileService().recompileAndReload(
            {.profile = self->activeProfile(),
             .statusRefresh = StatusRefresh::websitesStatusAndPage,
             .failureReport = FailureReport::nobody,
             .completion = [self](bool) {
                 self->post(notifications::kSyncCheck);
                 self->post(notifications::kSyncActivity, {{"status", false}});
                 self->post(notifications::kAppUpdate, {{"status", false}});
                 self->dispatch(platform::mainQueue(),
                                [](AppController& hub) { hub.requestRateApp(); });
             }});
    });
}

void AppController::verifySharedData()
{
    if (installedRun(*m_appState) || !m_sharedDatabase->restored()) {
        return;
    }
    m_recompileService->updateSharedData(profileLists);

    const auto activeProfileID = m_sharedStatus->activeProfileID();
    const auto stored = m_database->getBlockerProfile(activeProfileID);
    if (!stored) {
        // Unread (logged): the blocker is not reloaded, and the user is told.
        m_alerts->tellReloadingFailed();
    }
    auto active = stored.value_or(nullptr);
    m_appState->update(
        [&](AppStateData& data) { data.restoration.set("profilesSelection", activeProfileID); });
    setSelectedProfile(active ? std::make_shared<BlockerProfile>(active->copy()) : nullptr);
    setActiveProfile(active);

    m_recompileService->recompileAndReload(
        {.profile = active,
         .failureReport = FailureReport::nobody,
         .completion = [self = shared_from_this()](bool) {
             self->dispatch(platform::mainQueue(), [](AppController& hub) {
                 hub.sharedDatabase().setRestored(false);
                 hub.recompileService().updateSharedData(websitesStatus);
             });
         }});
}

void AppController::requestRateApp()
{
    const bool due = m_appState->read([](const AppStateData& data) {
        return data.rated == 0 && checkTimestampPassed(data.installTimestamp, kRateAppDelay);
    });
    if (!due) {
        return;
    }
    m_interfaces.reviewPrompt->requestReview();
    m_appState->update([](AppStateData& data) { data.rated = 1; });
    m_appState->saveData();
}

std::int64_t AppController::getProfileCounter()
{
    const auto counter = m_appState->update([](AppStateData& data) {
        const auto current = data.profilesCounter;
        data.profilesCounter = current + 1;
        return current;
    });
    m_appState->saveData();
    return counter;
}

void AppController::performCleanup()
{
    m_appState->saveData();
    // The process ends without destroying the store: search rows still
    // being written would be lost.
    m_searchDatabase->waitForWritesBehind();
}

bool AppController::checkBlockerEnabled()
{
    return m_ruleController->blockerEnabled();
}

void AppController::dispatch(platform::DispatchQueue& queue,
                             std::function<void(AppController&)> work)
{
    queue.async([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

} // namespace qm
