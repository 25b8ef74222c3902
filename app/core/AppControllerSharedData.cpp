// The hub's recompilation entry, its shared-status refreshes and the switch
// back to the default profile.

#include "app/core/AppController.h"
#include "app/core/AppNotifications.h"
#include "app/core/NotificationRecords.h"
#include "app/state/AppState.h"
#include "model/DateUtilities.h"
#include "model/FormatSpecifiers.h"
#include "model/Localization.h"
#include "model/SafariRuleText.h"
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

// The items of a comma-separated list; an empty text is one empty item.
std::vector<std::string> listItems(const std::string& list)
{
    // std::getline drops an empty last item, so it is added back. For example "a,b," yields "a"
    // and "b" from the loop, and the trailing comma adds a third, empty item. An empty text yields
    // no items from the loop and then one empty item.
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

// The list of times with the current time at `index` (appended when the list
// is one short).
std::string stampTimestamps(const std::string& timestamps, std::size_t index)
{
    // For example, an empty list at index 1 splits into one empty item; the index is past the end,
    // so the current time is appended, giving an empty slot followed by the time. Slot 1 is
    // stamped for the profile lists, slot 0 for the websites' status.
    auto items = listItems(timestamps);
    const auto now = formatDouble(currentTimestamp());
    if (index < items.size()) {
        items[index] = now;
    } else {
        items.push_back(now);
    }
    return joinList(items);
}

} // namespace

SWSharedData AppController::sharedData() const
{
    return m_sharedStatus->sharedData();
}

void AppController::setSharedData(const SWSharedData& sharedData)
{
    m_sharedStatus->setSharedData(sharedData);
}

void AppController::updateSharedActiveProfileID(const std::string& blockerProfileID)
{
    m_sharedStatus->modify(
        [&](SWSharedData& sharedData) { sharedData.setActiveProfileID(blockerProfileID); });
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

std::shared_ptr<WindowController> AppController::windowController() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_windowController;
}

void AppController::setWindowController(std::shared_ptr<WindowController> windowController)
{
    std::lock_guard lock(m_fieldsMutex);
    m_windowController = std::move(windowController);
}

// False when nothing is selected; otherwise the selected profile's identifier is compared with the
// one the keeper holds.
bool AppController::checkSelectedProfileActive() const
{
    const auto selected = selectedProfile();
    return selected && selected->blockerProfileID() == m_sharedStatus->activeProfileID();
}

// The names, identifiers and modification dates are written as three lists in the same profile
// order, so that index i in each list describes the same profile.
void AppController::fillProfileLists(SWSharedData& sharedData)
{
    const auto profiles = m_database->getBlockerProfiles();
    if (!profiles) {
        // Unread (logged): the toolbar keeps the lists it has.
        return;
    }
    std::vector<std::string> names;
    std::vector<std::string> identifiers;
    std::vector<std::string> updates;
    for (const auto& profile : *profiles) {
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

// Each mode changes the shared status through the keeper's modify. An unknown mode only asks the
// keeper to refresh.
void AppController::updateSharedData(std::int64_t mode)
{
    switch (mode) {
    case pageReload:
        m_sharedStatus->modify([](SWSharedData& sharedData) { sharedData.setReload(1); });
        break;
    case profileLists:
        m_sharedStatus->modify([this](SWSharedData& sharedData) { fillProfileLists(sharedData); });
        break;
    case websitesStatus:
        // Slot 0 of the timestamps is stamped even when the profile could not be read. The reload
        // flag is 1 only when the selected profile is the active one.
        m_sharedStatus->modify([this](SWSharedData& sharedData) {
            const auto profile = m_database->getBlockerProfile(sharedData.activeProfileID());
            sharedData.setTimestamps(stampTimestamps(sharedData.timestamps(), 0));
            // Unread (logged), the websites' status stays as it is.
            if (profile) {
                updateWebsitesStatusShared(*profile, sharedData);
            }
            const auto selected = selectedProfile();
            const bool selectedActive =
                selected && selected->blockerProfileID() == sharedData.activeProfileID();
            sharedData.setReload(selectedActive ? 1 : 0);
        });
        break;
    default:
        m_sharedStatus->refresh();
        break;
    }
}

// Every action must be read, or nothing changes: the first unreadable status returns before the
// domain status is set.
void AppController::updateWebsitesStatusShared(const BlockerProfilePtr& profile,
                                               SWSharedData& sharedData)
{
    std::vector<std::string> statuses;
    for (const auto action : kDomainStatusActions) {
        auto status = getDomainStatus(profile, action);
        if (!status) {
            // Unread (logged), the websites' status stays as it is.
            return;
        }
        statuses.push_back(std::move(*status));
    }
    sharedData.setDomainStatus(joinList(statuses));
}

// Gives noRule when there is no profile or no rule for the action, the first rule's active value
// when there is one, and nullopt when the read fails.
std::optional<std::string> AppController::getDomainStatus(const BlockerProfilePtr& profile,
                                                          BlockerAction action)
{
    const auto noRule = std::to_string(rawValue(WebsiteRuleStatus::noRule));
    if (!profile) {
        return noRule;
    }
    const auto rules =
        m_database->getCustomRulesByType(profile->blockerProfileID().value_or(""), action);
    if (!rules) {
        return std::nullopt;
    }
    return rules->empty() ? noRule : std::to_string(rules->front()->active());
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
    recompileAndReload({.profile = profile,
                        .reloadType = reloadType,
                        .reloadOperation = reloadOperation,
                        .customRules = customRules,
                        .reload = BlockerListReload::whenSelectedIsActive,
                        .statusRefresh = StatusRefresh::pageEdit});
}

void AppController::recompileAndReload(RecompileRequest request)
{
    // Whether the lists reload is decided once, before any recompilation, and the same value is
    // handed to endRecompile.
    const bool reloads =
        request.reload == BlockerListReload::always || checkSelectedProfileActive();
    if (request.statusRefresh == StatusRefresh::pageEdit) {
        updateSharedData(profileLists);
    }
    // Without a profile nothing is compiled; the refreshes and the completion still run, with
    // failed set to false.
    if (!request.profile) {
        endRecompile(request, reloads, false);
        return;
    }
    // The fields are copied out before the call because the completion's capture moves request,
    // and the order in which the arguments are evaluated is unspecified.
    const auto profile = request.profile;
    const auto customRules = std::move(request.customRules);
    const auto reloadType = request.reloadType;
    const auto reloadOperation = request.reloadOperation;
    m_ruleController->reloadProfileRules(
        *profile, reloads, reloadType, reloadOperation, customRules,
        [self = shared_from_this(), request = std::move(request), reloads](bool failed) {
            self->endRecompile(request, reloads, failed);
        });
}

// For a page edit, the refresh happens only while the selected profile is active: the websites'
// status only if the lists reloaded, the page reload only for a refresh operation. The completion
// is always called and receives the failure flag.
void AppController::endRecompile(const RecompileRequest& request, bool reloaded, bool failed)
{
    switch (request.statusRefresh) {
    case StatusRefresh::none:
        break;
    case StatusRefresh::websitesStatus:
        updateSharedData(websitesStatus);
        break;
    case StatusRefresh::websitesStatusAndPage:
        updateSharedData(websitesStatus);
        updateSharedData(pageReload);
        break;
    case StatusRefresh::pageEdit:
        if (checkSelectedProfileActive()) {
            if (reloaded) {
                updateSharedData(websitesStatus);
            }
            if (request.reloadOperation == ReloadOperation::refresh) {
                updateSharedData(pageReload);
            }
        }
        break;
    }
    // Only FailureReport::user shows the alert, and it is shown on the main queue.
    if (failed && request.failureReport == FailureReport::user) {
        dispatch(platform::mainQueue(), [](AppController& hub) { hub.showReloadingFailed(); });
    }
    if (request.completion) {
        request.completion(failed);
    }
}

bool AppController::sharedStoreRestored() const
{
    return m_sharedDatabase->restored();
}

void AppController::showReloadingFailed()
{
    showStoreFailure(StoreFailure::write);
}

void AppController::showStoreFailure(StoreFailure failure)
{
    const auto alert = storeFailureAlert(failure);
    showOkayAlert(localizedString(alert.message),
                  alert.information ? std::optional(localizedString(*alert.information))
                                    : std::nullopt,
                  nullptr);
}

// Safe to call from any thread: the alert is shown from the main queue.
void AppController::tellStoreFailure(StoreFailure failure)
{
    dispatch(platform::mainQueue(),
             [failure](AppController& hub) { hub.showStoreFailure(failure); });
}

void AppController::storeActiveProfileID(const std::string& blockerProfileID)
{
    updateSharedActiveProfileID(blockerProfileID);
    m_appState->update([&](AppStateData& data) { data.activeProfileID = blockerProfileID; });
}

void AppController::changeActiveProfile(bool reload)
{
    const std::string defaultProfileID(BlockerProfile::kDefaultProfileID);
    storeActiveProfileID(defaultProfileID);
    // Unread (logged), the hub has no active profile until the next read.
    setActiveProfile(m_database->getBlockerProfile(defaultProfileID).value_or(nullptr));
    if (reload) {
        reloadActiveProfileBlocker();
    }
}

// The activity status is posted as true now and as false in the completion, whether or not the
// recompilation failed. With FailureReport::nobody, a failure shows no alert.
void AppController::reloadActiveProfileBlocker()
{
    post(RuleController::kReloadActivityNotification, {{"status", true}});
    // A job on the rule queue, so the reload follows the recompilations
    // queued before it and never reads a store being rebuilt.
    recompileAndReload(
        {.profile = activeProfile(),
         .statusRefresh = StatusRefresh::websitesStatus,
         .failureReport = FailureReport::nobody,
         .completion = [self = shared_from_this()](bool) {
             self->post(RuleController::kReloadActivityNotification, {{"status", false}});
         }});
}

void AppController::post(std::string_view name, platform::NotificationUserInfo userInfo)
{
    platform::defaultCenter().post(std::string(name), this, std::move(userInfo));
}

void AppController::postOnMainQueue(std::string_view name, platform::NotificationUserInfo userInfo)
{
    dispatch(platform::mainQueue(),
             [name = std::string(name), userInfo = std::move(userInfo)](
                 AppController& hub) mutable { hub.post(name, std::move(userInfo)); });
}

} // namespace qm
