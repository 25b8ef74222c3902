// The notifications the hub observes: sync changes, imports, the
// application's activation and the toolbar extension's signal.

#include "app/core/AppController.h"
#include "app/core/AppNotifications.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/SyncService.h"
#include "platform/ApplicationNotifications.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWFileHandler.h"

#include <set>

namespace qm {
namespace {

std::string profileDataFileName(const std::string& blockerProfileID)
{
    return "profile_" + blockerProfileID + "_data";
}

} // namespace

void AppController::addObservers()
{
    const std::weak_ptr<AppController> weak = weak_from_this();
    auto& center = platform::defaultCenter();
    m_extensionObservation = m_services.distributedCenter().addObserver(
        std::string(notifications::kExtensionUpdate), std::nullopt,
        [weak](const platform::DistributedNotification& notification) {
            if (const auto hub = weak.lock()) {
                hub->processExtensionUpdateNotification(notification.object);
            }
        });
    m_observations.push_back(center.addObserver(
        std::string(notifications::kSyncRules), nullptr,
        [weak](const platform::Notification& notification) {
            const auto hub = weak.lock();
            if (!hub) {
                return;
            }
            if (const auto info = SyncRulesInfo::fromUserInfo(notification.userInfo)) {
                hub->syncRulesNotification(*info, notification.userInfo);
            } else {
                platform::generalLog().error("AppController ignored unreadable sync changes");
            }
        }));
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
            if (const auto info = DataImportedInfo::fromUserInfo(notification.userInfo)) {
                hub->dataImportedNotification(*info);
            } else {
                platform::generalLog().error("AppController ignored an unreadable import");
            }
        }));
}

void AppController::removeObservers()
{
    m_extensionObservation.reset();
    m_observations.clear();
}

void AppController::appDidBecameActiveNotification()
{
    post(notifications::kNetworkChanged, {{"connection", internetConnection()}});
}

void AppController::processExtensionUpdateNotification(const std::string& object)
{
    if (object == notifications::kExtensionObject) {
        processExtensionUpdate(std::nullopt, true, nullptr);
    }
}

void AppController::syncRulesNotification(const SyncRulesInfo& info,
                                          const platform::PlistDictionary& userInfo)
{
    std::set<std::string> regenerate;
    // Identifiers from sync name files: only safe ones are used.
    const auto add = [&regenerate](const OptString& blockerProfileID) {
        if (blockerProfileID && platform::isSafeIdentifier(*blockerProfileID)) {
            regenerate.insert(*blockerProfileID);
        }
    };
    bool activeChanged = false;

    SWFileHandler profilesFolder(kProfilesFolderName, platform::Bundle::kGroupIdentifier);
    for (const auto& blockerProfileID : info.deletedBlockerProfileIDs) {
        if (!platform::isSafeIdentifier(blockerProfileID)) {
            platform::generalLog().error("AppController ignored an unsafe profile identifier");
            continue;
        }
        profilesFolder.removeFile(profileDataFileName(blockerProfileID));
        profilesFolder.removeFile(profileRuleListFileName(blockerProfileID));
        if (blockerProfileID == sharedActiveProfileID()) {
            changeActiveProfile(false);
            add(sharedActiveProfileID());
            activeChanged = true;
        }
    }
    for (const auto& profile : info.addedBlockerProfiles) {
        add(profile->blockerProfileID());
    }
    for (const auto* profiles : {&info.updatedBlockerProfiles, &info.mergedBlockerProfiles}) {
        for (const auto& profile : *profiles) {
            if (profile->blockerProfileID() == sharedActiveProfileID()) {
                setActiveProfile(std::make_shared<BlockerProfile>(profile->copy()));
                if (!activeChanged) {
                    activeChanged = !info.activeBlockerProfile ||
                                    info.activeBlockerProfile->checkReloadRequired(*profile);
                }
            }
            add(profile->blockerProfileID());
        }
    }
    const auto activeProfileID = sharedActiveProfileID();
    for (const auto& rule : info.addedCustomRules) {
        if (!activeChanged && rule->blockerProfileID() == activeProfileID) {
            activeChanged = rule->active() != 0;
        }
        add(rule->blockerProfileID());
    }
    for (const auto* rules : {&info.updatedCustomRules, &info.mergedCustomRules}) {
        for (const auto& rule : *rules) {
            if (rule->blockerProfileID() == activeProfileID) {
                activeChanged = true;
            }
            add(rule->blockerProfileID());
        }
    }

    bool reloadActive = activeChanged;
    if (!reloadActive) {
        std::set<std::string> activeRuleIDs(info.activeCustomRuleIDs.begin(),
                                            info.activeCustomRuleIDs.end());
        for (const auto& rule : m_database->getCustomRules(activeProfileID)) {
            activeRuleIDs.insert(rule->ruleID().value_or(""));
        }
        for (const auto& ruleID : info.deletedCustomRuleIDs) {
            reloadActive = reloadActive || activeRuleIDs.contains(ruleID);
        }
    }

    if (reloadActive) {
        // A deleted rule of the active profile alone names no profile; its
        // compiled rule must go all the same.
        add(activeProfileID);
    }

    postOnMainQueue(notifications::kSyncChanges, userInfo);

    for (const auto& blockerProfileID : regenerate) {
        m_ruleController->generateProfileRules(blockerProfileID);
        if (reloadActive && blockerProfileID == activeProfileID) {
            reloadActiveProfileBlocker();
        }
    }
    if (!info.addedBlockerProfiles.empty() || !info.updatedBlockerProfiles.empty() ||
        !info.mergedBlockerProfiles.empty() || !info.deletedBlockerProfileIDs.empty()) {
        updateSharedData(profileLists);
    }
}

void AppController::processRemoteNotification(const platform::PlistDictionary&)
{
    // The payload names the changed zone; the sync pass finds the changes
    // itself, so nothing of it is read.
    m_cloudController->setSyncNotification(true);
    post(notifications::kSyncActivity, {{"status", true}});
    post(notifications::kSyncPending, {{"fetch", true}, {"activity", true}});
}

void AppController::dataImportedNotification(const DataImportedInfo& info)
{
    if (info.fileType == DataImportedInfo::kCustomRulesFile && info.blockerProfile &&
        info.blockerProfile->blockerProfileID() == sharedActiveProfileID()) {
        reloadActiveProfileBlocker();
    }
}

} // namespace qm
