// The notifications the hub observes: sync changes, imports, the
// application's activation, the browser's status answer and the toolbar
// extension's signal, and search rows written behind that failed.

#include "app/core/AppController.h"
#include "app/core/AppNotifications.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/NotificationRecords.h"
#include "app/core/SyncRulesPlan.h"
#include "app/core/SyncService.h"
#include "app/core/UnusableRules.h"
#include "compiler/RuleController.h"
#include "platform/ApplicationNotifications.h"
#include "platform/Bundle.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWFileHandler.h"
#include "storage/SWSearchDatabase.h"

namespace qm {

void AppController::addObservers()
{
    // A weak pointer rather than a shared one, so the handlers, whose tokens the hub itself keeps
    // in m_observations, do not keep the hub alive; a notification arriving after the hub is gone
    // finds nothing to lock and is dropped.
    const std::weak_ptr<AppController> weak = weak_from_this();
    auto& center = platform::defaultCenter();
    // The toolbar extension's signal arrives through the distributed center rather than the
    // default one and carries only a string object, which processExtensionUpdateNotification
    // checks before anything runs.
    m_observations.push_back(m_services.distributedCenter().addObserver(
        std::string(kExtensionUpdateNotification), std::nullopt,
        [weak](const platform::DistributedNotification& notification) {
            if (const auto hub = weak.lock()) {
                hub->processExtensionUpdateNotification(notification.object);
            }
        }));
    // The user info is decoded into an SWCloudSync for planning, while the raw user info is passed
    // along as well, so that applySyncRulesPlan can repost it unchanged as kSyncChanges.
    m_observations.push_back(center.addObserver(
        std::string(notifications::kSyncRules), nullptr,
        [weak](const platform::Notification& notification) {
            const auto hub = weak.lock();
            if (!hub) {
                return;
            }
            // Of the added rules the plan reads only their profiles and switches.
            if (auto info = SWCloudSync::fromUserInfo(
                    notification.userInfo, SWCloudSync::AddedRules::firstOfEachProfileAndSwitch)) {
                hub->syncRulesNotification(std::move(*info), notification.userInfo);
            } else {
                platform::generalLog().error("AppController ignored unreadable sync changes");
            }
        }));
    // Each activation reposts the current connection state as a network change.
    m_observations.push_back(
        center.addObserver(std::string(platform::kApplicationDidBecomeActiveNotification), nullptr,
                           [weak](const platform::Notification&) {
                               if (const auto hub = weak.lock()) {
                                   hub->appDidBecameActiveNotification();
                               }
                           }));
    m_observations.push_back(center.addObserver(
        std::string(notifications::kDataImported), nullptr,
        [weak](const platform::Notification& notification) {
            const auto hub = weak.lock();
            if (!hub) {
                return;
            }
            // The rules of a large import are many archives; the hub needs none.
            if (const auto info = DataImportedInfo::fromUserInfo(
                    notification.userInfo, DataImportedInfo::Rules::skipped)) {
                hub->dataImportedNotification(*info);
            } else {
                platform::generalLog().error("AppController ignored an unreadable import");
            }
        }));
    // Observed only when m_searchDatabase is the sender; the failure alert is shown on the main
    // queue.
    m_observations.push_back(
        center.addObserver(std::string(SWSearchDatabase::kWriteBehindFailed), m_searchDatabase,
                           [weak](const platform::Notification&) {
                               if (const auto hub = weak.lock()) {
                                   hub->alerts().showOnMainQueue(
                                       [](AppAlerts& alerts) { alerts.showSearchUpdateFailed(); });
                               }
                           }));
    m_observations.push_back(
        center.addObserver(std::string(notifications::kSyncStoreFailed), nullptr,
                           [weak](const platform::Notification& notification) {
                               const auto hub = weak.lock();
                               if (!hub) {
                                   return;
                               }
                               // A missing "upload" key or one without an integer counts as zero.
                               // For example {"upload": 1} shows the upload alert, while
                               // {"upload": 0} or no key shows the store alert.
                               const auto* value = notification.userInfo.find("upload");
                               const bool upload = value && value->integerValue().value_or(0) != 0;
                               hub->alerts().showOnMainQueue([upload](AppAlerts& alerts) {
                                   if (upload) {
                                       alerts.showSyncUploadFailed();
                                   } else {
                                       alerts.showSyncStoreFailed();
                                   }
                               });
                           }));
    m_observations.push_back(
        center.addObserver(std::string(notifications::kSyncRecordsRefused), nullptr,
                           [weak](const platform::Notification& notification) {
                               if (const auto hub = weak.lock()) {
                                   hub->syncRecordsRefusedNotification(notification.userInfo);
                               }
                           }));
    m_observations.push_back(
        center.addObserver(std::string(RuleController::kBlockerStatusNotification), nullptr,
                           [weak](const platform::Notification&) {
                               if (const auto hub = weak.lock()) {
                                   hub->blockerStatusNotification();
                               }
                           }));
}

void AppController::removeObservers()
{
    m_observations.clear();
}

void AppController::appDidBecameActiveNotification()
{
    post(notifications::kNetworkChanged, {{"connection", internetConnection()}});
}

void AppController::blockerStatusNotification() {}

// The names must be a non-empty string array. An unreadable or empty one is logged and shows no
// alert; otherwise the names move into the main-queue closure.
void AppController::syncRecordsRefusedNotification(const platform::NotificationUserInfo& userInfo)
{
    auto names = stringsFromArray(userInfo.find("names"));
    if (!names || names->empty()) {
        platform::generalLog().error("AppController ignored unreadable refused sync records");
        return;
    }
    m_alerts->showOnMainQueue(
        [names = std::move(*names)](AppAlerts& alerts) { alerts.showSyncRefused(names); });
}

// Only an object equal to kExtensionUpdateObject starts an update, with no command, select set and
// no completion handler; any other object is ignored.
void AppController::processExtensionUpdateNotification(const std::string& object)
{
    if (object == kExtensionUpdateObject) {
        processExtensionUpdate(std::nullopt, true, nullptr);
    }
}

// The planner gets a lookup from a profile identifier to the identifiers of its custom rules. A
// rule without an identifier adds an empty string to that list.
void AppController::syncRulesNotification(SWCloudSync info,
                                          const platform::NotificationUserInfo& userInfo)
{
    const auto plan =
        planSyncRules(info, m_sharedStatus->activeProfileID(), [this](const std::string& id) {
            std::vector<std::string> ruleIDs;
            // Unread rules count as none: their compiled rows are then kept.
            for (const auto& rule :
                 m_database->getCustomRules(id).value_or(std::vector<CustomRulePtr>())) {
                ruleIDs.push_back(rule->ruleID().value_or(""));
            }
            return ruleIDs;
        });
    // Planned: the read records go; the repost shares the user info.
    info = SWCloudSync();
    applySyncRulesPlan(plan, userInfo);
}

// The steps run in this order. First the removed profiles' files are deleted. Then the active
// profile is settled, and only after that is the kSyncChanges repost queued for the main queue.
// Regeneration, the list refresh and the alert follow.
void AppController::applySyncRulesPlan(const SyncRulesPlan& plan,
                                       const platform::NotificationUserInfo& userInfo)
{
    // One log line for each unsafe identifier; the identifier itself is not written to the log.
    for (std::size_t index = 0; index < plan.unsafeProfileIDs.size(); ++index) {
        platform::generalLog().error("AppController ignored an unsafe profile identifier");
    }
    // Each removed profile loses both its rules database and its rule list from the profiles
    // folder under the group identifier. A deletion that fails is ignored here.
    SWFileHandler profilesFolder(kProfilesFolderName, platform::Bundle::kGroupIdentifier);
    for (const auto& blockerProfileID : plan.removedProfileIDs) {
        // Files that stay are logged and serve no profile any more.
        static_cast<void>(
            profilesFolder.removeFile(profileRulesDatabaseFileName(blockerProfileID)));
        static_cast<void>(profilesFolder.removeFile(profileRuleListFileName(blockerProfileID)));
    }
    // With false, the switch to the default profile reloads nothing itself. Any reload comes only
    // from the regeneration loop below, when the plan asks for one.
    if (plan.activateDefaultProfile) {
        changeActiveProfile(false);
    }
    if (plan.activeProfile) {
        setActiveProfile(plan.activeProfile);
    }

    postOnMainQueue(notifications::kSyncChanges, userInfo);

    // Each listed profile's rules are generated, and the return value is not checked. The active
    // profile's blocker is reloaded right after its own generation, and only when the plan sets
    // reloadActiveProfile.
    for (const auto& blockerProfileID : plan.regeneratedProfileIDs) {
        m_ruleController->generateProfileRules(blockerProfileID);
        if (plan.reloadActiveProfile && blockerProfileID == plan.activeProfileID) {
            m_recompileService->reloadActiveProfileBlocker();
        }
    }
    // The toolbar's profile lists are rebuilt only when the plan asks for it.
    if (plan.refreshProfileLists) {
        m_recompileService->updateSharedData(profileLists);
    }
    // One alert per pass, for the rules it stored turned off.
    if (auto message = rulesTurnedOffMessage(plan.turnedOffRules)) {
        m_alerts->showOnMainQueue([message = std::move(*message)](AppAlerts& alerts) {
            alerts.showOkayAlert(message, std::nullopt, nullptr);
        });
    }
}

// The sync flag is set first; the activity and pending posts then tell observers that a fetch is
// under way.
void AppController::processRemoteNotification(const platform::PlistDictionary&)
{
    // The payload names the changed zone; the sync pass finds the changes
    // itself, so nothing of it is read.
    m_cloudController->setSyncNotification(true);
    post(notifications::kSyncActivity, {{"status", true}});
    post(notifications::kSyncPending, {{"fetch", true}, {"activity", true}});
}

// Only a custom-rules import for the currently active profile reloads its blocker. Other file
// types, other profiles or an import with no profile leave the blocker as it is.
void AppController::dataImportedNotification(const DataImportedInfo& info)
{
    if (info.fileType == DataImportedInfo::kCustomRulesFile && info.blockerProfile &&
        info.blockerProfile->blockerProfileID() == m_sharedStatus->activeProfileID()) {
        m_recompileService->reloadActiveProfileBlocker();
    }
}

} // namespace qm
