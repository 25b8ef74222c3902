#include "app/core/RecompileService.h"

#include "app/core/AppAlerts.h"
#include "app/core/LanguageRebuildPlan.h"
#include "app/core/SharedStatusKeeper.h"
#include "app/state/AppState.h"
#include "compiler/RuleController.h"
#include "model/DateUtilities.h"
#include "model/FormatSpecifiers.h"
#include "model/SWSharedData.h"
#include "model/SafariRuleText.h"
#include "model/TextTransforms.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWDataDatabase.h"

#include <sstream>
#include <vector>

namespace qm {
namespace {

// How often one refresh reads the websites' status, each time after the
// toolbar made another profile active while it was read.
constexpr int kWebsitesStatusReads = 3;

// The items of a comma-separated list; an empty text is one empty item.
std::vector<std::string> listItems(const std::string& list)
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

// The list of times with the current time at `index` (appended when the list
// is one short).
std::string stampTimestamps(const std::string& timestamps, std::size_t index)
{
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

RecompileService::RecompileService(Parts parts)
    : m_parts(std::move(parts))
    , m_sender(m_parts.owner.lock().get())
{
}

void RecompileService::recompileAndReload(RecompileRequest request)
{
    const bool reloads =
        request.reload == BlockerListReload::always || checkSelectedProfileActive();
    if (request.statusRefresh == StatusRefresh::pageEdit) {
        updateSharedData(profileLists);
    }
    if (!request.profile) {
        endRecompile(request, reloads, false);
        return;
    }
    const auto profile = request.profile;
    const auto customRules = std::move(request.customRules);
    const auto reloadType = request.reloadType;
    const auto reloadOperation = request.reloadOperation;
    m_parts.ruleController.reloadProfileRules(
        *profile, reloads, reloadType, reloadOperation, customRules,
        [owner = m_parts.owner.lock(), this, request = std::move(request), reloads](bool failed) {
            endRecompile(request, reloads, failed);
        });
}

void RecompileService::endRecompile(const RecompileRequest& request, bool reloaded, bool failed)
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
    if (failed && request.failureReport == FailureReport::user) {
        m_parts.alerts.tellReloadingFailed();
    }
    if (request.completion) {
        request.completion(failed);
    }
}

void RecompileService::reloadActiveProfileBlocker()
{
    post(RuleController::kReloadActivityNotification, {{"status", true}});
    // A job on the rule queue, so the reload follows the recompilations
    // queued before it and never reads a store being rebuilt.
    recompileAndReload({.profile = m_parts.activeProfile(),
                        .statusRefresh = StatusRefresh::websitesStatus,
                        .failureReport = FailureReport::nobody,
                        .completion = [owner = m_parts.owner.lock(), this](bool) {
                            post(RuleController::kReloadActivityNotification, {{"status", false}});
                        }});
}

void RecompileService::applyLanguageChange()
{
    // One serial queue for the save and the rebuild: each reads the state
    // when it runs, so the last change is the one saved and compiled.
    dispatch(m_parts.ruleController.ruleQueue(), [this] { saveAndRebuildLanguageRules(); });
}

void RecompileService::saveAndRebuildLanguageRules()
{
    m_parts.appState.saveData();
    const auto profiles = m_parts.database.getBlockerProfiles();
    if (!profiles) {
        // Nothing recompiled: the lists keep the languages they had.
        m_parts.alerts.tellReloadingFailed();
        return;
    }
    const auto plan = planLanguageRebuild(*profiles, m_parts.sharedStatus.activeProfileID());
    for (const auto& job : plan.activeJobs) {
        recompileAndReload({.profile = plan.activeProfile,
                            .reloadType = job.reloadType,
                            .reloadOperation = job.reloadOperation});
    }
    for (const auto& blockerProfileID : plan.regeneratedProfileIDs) {
        // A recompilation already waiting reads the new languages when it runs.
        static_cast<void>(m_parts.ruleController.generateProfileRules(blockerProfileID));
    }
}

void RecompileService::removeProfileFiles(const std::string& blockerProfileID)
{
    if (!platform::isSafeIdentifier(blockerProfileID)) {
        platform::generalLog().error("A profile identifier unfit for a file name was not used");
        return;
    }
    auto& controller = m_parts.ruleController;
    controller.ruleQueue().async([&controller, blockerProfileID] {
        // Files that stay are logged and serve no profile any more.
        static_cast<void>(controller.profilesFileHandler().removeFile(
            profileRulesDatabaseFileName(blockerProfileID)));
        static_cast<void>(
            controller.profilesFileHandler().removeFile(profileRuleListFileName(blockerProfileID)));
    });
}

bool RecompileService::checkSelectedProfileActive() const
{
    const auto selected = m_parts.selectedProfile();
    return selected && selected->blockerProfileID() == m_parts.sharedStatus.activeProfileID();
}

void RecompileService::updateSharedData(std::int64_t mode)
{
    // The keeper's changes run under the shared store's write lock, which the
    // toolbar's own changes wait for: what they need of the profile store,
    // which an import may hold for long, is read before.
    switch (mode) {
    case pageReload:
        // A failure is told by the keeper: the toolbar keeps what it showed.
        static_cast<void>(
            m_parts.sharedStatus.modify([](SWSharedData& sharedData) { sharedData.setReload(1); }));
        return;
    case profileLists:
        storeProfileLists();
        return;
    case websitesStatus:
        storeWebsitesStatus();
        return;
    default:
        m_parts.sharedStatus.refresh();
        return;
    }
}

void RecompileService::storeProfileLists()
{
    const auto profiles = m_parts.database.getBlockerProfiles();
    if (!profiles) {
        // Unread (logged): the toolbar keeps the lists it has.
        m_parts.sharedStatus.refresh();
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
    // A failure is told by the keeper: the toolbar keeps what it showed.
    static_cast<void>(m_parts.sharedStatus.modify([&](SWSharedData& sharedData) {
        sharedData.setProfiles(joinList(names));
        sharedData.setProfileIDs(joinList(identifiers));
        sharedData.setProfileUpdates(joinList(updates));
        sharedData.setTimestamps(stampTimestamps(sharedData.timestamps(), 1));
    }));
}

void RecompileService::storeWebsitesStatus()
{
    const auto selected = m_parts.selectedProfile();
    const auto selectedID = selected ? selected->blockerProfileID() : std::nullopt;
    for (int read = 1; read <= kWebsitesStatusReads; ++read) {
        const auto activeProfileID = m_parts.sharedStatus.readStored().activeProfileID();
        const auto domainStatus = readWebsitesStatus(activeProfileID);
        // The status read is written only for the profile it was read for:
        // the toolbar may have made another one active in between.
        bool readForActive = false;
        const auto stored = m_parts.sharedStatus.modify([&](SWSharedData& sharedData) {
            readForActive = sharedData.activeProfileID() == activeProfileID;
            if (!readForActive) {
                return;
            }
            sharedData.setTimestamps(stampTimestamps(sharedData.timestamps(), 0));
            // Unread (logged), the websites' status stays as it is.
            if (domainStatus) {
                sharedData.setDomainStatus(*domainStatus);
            }
            sharedData.setReload(selectedID == activeProfileID ? 1 : 0);
        });
        // A failure is told by the keeper: the toolbar keeps what it showed.
        if (!stored || readForActive) {
            return;
        }
    }
    platform::generalLog().error(
        "The websites' status was not stored: the active profile kept changing");
}

std::optional<std::string> RecompileService::readWebsitesStatus(const std::string& blockerProfileID)
{
    const auto profile = m_parts.database.getBlockerProfile(blockerProfileID);
    if (!profile) {
        return std::nullopt;
    }
    std::vector<std::string> statuses;
    for (const auto action : kDomainStatusActions) {
        auto status = getDomainStatus(*profile, action);
        if (!status) {
            return std::nullopt;
        }
        statuses.push_back(std::move(*status));
    }
    return joinList(statuses);
}

std::optional<std::string> RecompileService::getDomainStatus(const BlockerProfilePtr& profile,
                                                             BlockerAction action)
{
    const auto noRule = std::to_string(rawValue(WebsiteRuleStatus::noRule));
    if (!profile) {
        return noRule;
    }
    const auto rules =
        m_parts.database.getCustomRulesByType(profile->blockerProfileID().value_or(""), action);
    if (!rules) {
        return std::nullopt;
    }
    return rules->empty() ? noRule : std::to_string(rules->front()->active());
}

void RecompileService::post(std::string_view name, platform::NotificationUserInfo userInfo)
{
    platform::defaultCenter().post(std::string(name), m_sender, std::move(userInfo));
}

void RecompileService::dispatch(platform::DispatchQueue& queue, std::function<void()> work)
{
    queue.async([owner = m_parts.owner.lock(), work = std::move(work)] { work(); });
}

} // namespace qm
