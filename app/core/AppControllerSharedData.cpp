// The hub's recompilation entry, its shared-status refreshes and the switch
// back to the default profile.

#include "app/core/AppController.h"
#include "app/core/AppNotifications.h"
#include "app/core/NotificationRecords.h"
#include "app/state/AppState.h"
#include "model/DateUtilities.h"
#include "model/FormatSpecifiers.h"
#include "model/Localization.h"
#include "model/TextTransforms.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSharedDatabase.h"

#include <array>
#include <sstream>

namespace qm {
namespace {

// Every field of the record; copy() leaves two of them at their defaults.
SWSharedData fullCopy(const SWSharedData& sharedData)
{
    auto copy = sharedData.copy();
    copy.setDomainStatus(sharedData.domainStatus());
    copy.setReload(sharedData.reload());
    return copy;
}

std::vector<std::string> splitList(const std::string& list)
{
    std::vector<std::string> items;
    std::stringstream stream(list);
    for (std::string item; std::getline(stream, item, ',');) {
        items.push_back(item);
    }
    if (list.empty() || list.back() == ',') {
        items.emplace_back();
    }
    return items;
}

std::string joinList(const std::vector<std::string>& items)
{
    std::string list;
    for (std::size_t index = 0; index < items.size(); ++index) {
        list += index == 0 ? "" : ",";
        list += items[index];
    }
    return list;
}

// The list of times with the current time at `index` (appended when the list
// is one short).
std::string stampTimestamps(const std::string& timestamps, std::size_t index)
{
    auto items = splitList(timestamps);
    const auto now = formatDouble(currentTimestamp());
    if (index < items.size()) {
        items[index] = now;
    } else {
        items.push_back(now);
    }
    return joinList(items);
}

// The website actions of the status, in its order.
constexpr std::array<BlockerAction, 3> kDomainStatusActions = {
    BlockerAction::blockWebsites, BlockerAction::allowWebsites, BlockerAction::secureWebsites};

} // namespace

SWSharedData AppController::sharedData() const
{
    std::lock_guard lock(m_fieldsMutex);
    return fullCopy(m_sharedData);
}

void AppController::setSharedData(const SWSharedData& sharedData)
{
    std::lock_guard lock(m_fieldsMutex);
    m_sharedData = fullCopy(sharedData);
}

std::string AppController::sharedActiveProfileID() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_sharedData.activeProfileID();
}

BlockerProfilePtr AppController::selectedProfile() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_selectedProfile;
}

void AppController::setSelectedProfile(BlockerProfilePtr profile)
{
    std::lock_guard lock(m_fieldsMutex);
    m_selectedProfile = std::move(profile);
}

BlockerProfilePtr AppController::activeProfile() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_activeProfile;
}

void AppController::setActiveProfile(BlockerProfilePtr profile)
{
    std::lock_guard lock(m_fieldsMutex);
    m_activeProfile = std::move(profile);
}

bool AppController::checkSelectedProfileActive() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_selectedProfile &&
           m_selectedProfile->blockerProfileID() == m_sharedData.activeProfileID();
}

SWSharedData AppController::readSharedData()
{
    if (auto stored = m_sharedDatabase->getSharedData()) {
        return std::move(*stored);
    }
    // Without a status row no write would land: the hub's record becomes it.
    auto sharedData = this->sharedData();
    m_sharedDatabase->addSharedDataDetails(sharedData);
    return sharedData;
}

void AppController::modifySharedData(const std::function<void(SWSharedData&)>& change)
{
    std::lock_guard writing(m_sharedDataWriteMutex);
    auto sharedData = readSharedData();
    change(sharedData);
    m_sharedDatabase->updateSharedDataDetails(sharedData);
    setSharedData(sharedData);
}

void AppController::fillProfileLists(SWSharedData& sharedData)
{
    std::vector<std::string> names;
    std::vector<std::string> identifiers;
    std::vector<std::string> updates;
    for (const auto& profile : m_database->getBlockerProfiles()) {
        // A comma in a name would shift the names against the identifiers.
        names.push_back(removeCommas(profile->name().value_or("")));
        identifiers.push_back(profile->blockerProfileID().value_or(""));
        updates.push_back(formatDouble(profile->modDate()));
    }
    sharedData.setProfiles(joinList(names));
    sharedData.setProfileIDs(joinList(identifiers));
    sharedData.setProfileUpdates(joinList(updates));
    sharedData.setTimestamps(stampTimestamps(sharedData.timestamps(), 1));
}

void AppController::updateSharedData(std::int64_t mode)
{
    switch (mode) {
    case pageReload:
        modifySharedData([](SWSharedData& sharedData) { sharedData.setReload(1); });
        break;
    case profileLists:
        modifySharedData([this](SWSharedData& sharedData) { fillProfileLists(sharedData); });
        break;
    case websitesStatus:
        modifySharedData([this](SWSharedData& sharedData) {
            const auto profile = m_database->getBlockerProfile(sharedData.activeProfileID());
            sharedData.setTimestamps(stampTimestamps(sharedData.timestamps(), 0));
            updateWebsitesStatusShared(profile, sharedData);
            const auto selected = selectedProfile();
            const bool selectedActive =
                selected && selected->blockerProfileID() == sharedData.activeProfileID();
            sharedData.setReload(selectedActive ? 1 : 0);
        });
        break;
    default:
        setSharedData(readSharedData());
        break;
    }
}

void AppController::updateWebsitesStatusShared(const BlockerProfilePtr& profile,
                                               SWSharedData& sharedData)
{
    std::vector<std::string> statuses;
    for (const auto action : kDomainStatusActions) {
        statuses.push_back(getDomainStatus(profile, action));
    }
    sharedData.setDomainStatus(joinList(statuses));
}

std::string AppController::getDomainStatus(const BlockerProfilePtr& profile, BlockerAction action)
{
    if (!profile) {
        return "-1";
    }
    const auto rules =
        m_database->getCustomRulesByType(profile->blockerProfileID().value_or(""), action);
    return rules.empty() ? "-1" : std::to_string(rules.front()->active());
}

void AppController::reloadProfileRules(const BlockerProfilePtr& profile, ReloadType reloadType,
                                       ReloadOperation reloadOperation, bool notify,
                                       const std::vector<CustomRulePtr>& customRules)
{
    if (!profile) {
        platform::generalLog().error("AppController was asked to reload no profile");
        return;
    }
    if (notify) {
        post(notifications::kProfileUpdate, {{"blockerProfile", archivedRecord(*profile)}});
    }
    const bool selected = checkSelectedProfileActive();
    updateSharedData(profileLists);
    m_ruleController->reloadProfileRules(
        *profile, selected, reloadType, reloadOperation, customRules,
        [self = shared_from_this(), selected, reloadOperation](bool failed) {
            if (self->checkSelectedProfileActive()) {
                if (selected) {
                    self->updateSharedData(websitesStatus);
                }
                if (reloadOperation == ReloadOperation::refresh) {
                    self->updateSharedData(pageReload);
                }
            }
            if (failed) {
                self->dispatch(platform::mainQueue(),
                               [](AppController& hub) { hub.showReloadingFailed(); });
            }
        });
}

void AppController::showReloadingFailed()
{
    showOkayAlert(localizedString("Reloading Failed."),
                  localizedString("Please try the last operation again. If the problem "
                                  "persists then one or more custom rules could have "
                                  "caused reloading to fail."),
                  nullptr);
}

void AppController::storeActiveProfileID(const std::string& blockerProfileID)
{
    modifySharedData(
        [&](SWSharedData& sharedData) { sharedData.setActiveProfileID(blockerProfileID); });
    m_appState->update([&](AppStateData& data) { data.activeProfileID = blockerProfileID; });
}

void AppController::changeActiveProfile(bool reload)
{
    const std::string defaultProfileID(kDefaultProfileID);
    storeActiveProfileID(defaultProfileID);
    setActiveProfile(m_database->getBlockerProfile(defaultProfileID));
    if (reload) {
        reloadActiveProfileBlocker();
    }
}

void AppController::reloadActiveProfileBlocker()
{
    post(RuleController::kReloadActivityNotification, {{"status", true}});
    const auto finish = [self = shared_from_this()](bool) {
        self->updateSharedData(websitesStatus);
        self->post(RuleController::kReloadActivityNotification, {{"status", false}});
    };
    const auto active = activeProfile();
    if (!active) {
        finish(false);
        return;
    }
    // A job on the rule queue, so the reload follows the recompilations
    // queued before it and never reads a store being rebuilt.
    m_ruleController->reloadProfileRules(*active, true, ReloadType::profile,
                                         ReloadOperation::activate, {}, finish);
}

void AppController::post(std::string_view name, platform::PlistDictionary userInfo)
{
    platform::defaultCenter().post(std::string(name), this, std::move(userInfo));
}

void AppController::postOnMainQueue(std::string_view name, platform::PlistDictionary userInfo)
{
    dispatch(platform::mainQueue(), [name = std::string(name), userInfo = std::move(userInfo)](
                                        AppController& hub) { hub.post(name, userInfo); });
}

} // namespace qm
