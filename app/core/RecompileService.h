#pragma once

#include "app/core/RecompileRequest.h"
#include "app/core/SharedDataMode.h"
#include "model/BlockerProfile.h"
#include "model/BlockerTypes.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class AppAlerts;
class AppState;
class RuleController;
class SharedStatusKeeper;
class SWDataDatabase;

// The hub's recompile-and-reload service: queues a profile's recompilation,
// and the content blocker's reload, on the rule compiler, and refreshes the
// shared status the toolbar extension reads. Any thread; work it queues keeps
// its owner (the hub, which owns it and what it uses) alive until it has run,
// and its notifications name the owner as their object.
class RecompileService {
public:
    struct Parts {
        std::weak_ptr<const void> owner;
        AppState& appState;
        SWDataDatabase& database;
        RuleController& ruleController;
        SharedStatusKeeper& sharedStatus;
        AppAlerts& alerts;
        // The owner's profile selected in the sidebar and its active profile.
        std::function<BlockerProfilePtr()> selectedProfile;
        std::function<BlockerProfilePtr()> activeProfile;
    };

    // Shared-status refreshes of updateSharedData().
    using enum SharedDataMode;

    explicit RecompileService(Parts parts);
    RecompileService(const RecompileService&) = delete;
    RecompileService& operator=(const RecompileService&) = delete;

    // The one way to recompile and reload: queues the request's job on the
    // rule compiler and returns. When the job has ended, on the rule queue,
    // the shared status is refreshed, a failure the user hears of shows
    // "Reloading Failed." on the main queue, and the completion runs.
    void recompileAndReload(RecompileRequest request);
    // Reloads the content blocker for the active profile through the rule
    // queue, behind any recompilation queued before; then refreshes the
    // website-rule status. Failures are not reported.
    void reloadActiveProfileBlocker();
    // After the state took a change of the built-in rule languages, on the
    // main thread: queues on the rule queue the state's save, then the
    // rebuild, and returns. The rebuild removes and adds again (ads first) the
    // stored active profile's language-dependent families, each switched on
    // by its own switch, and reloads the content blocker, "Reloading Failed."
    // when that fails; then every other profile with such a family on is
    // recompiled. Changes in quick succession save and rebuild in their order.
    void applyLanguageChange();
    // Removes the profile's compiled store and rule list behind the rule jobs
    // queued so far; a name not fit for a file is logged and left.
    void removeProfileFiles(const std::string& blockerProfileID);

    // Refreshes the shared status where it is stored, writing only the
    // fields of the mode: 1 the website-rule status (and the page-reload
    // request), 2 the profile lists, 4 the page reload; any other mode
    // re-reads it. A failed write is told to the person.
    void updateSharedData(std::int64_t mode);
    // "%ld" of the newest custom rule of the action in the profile; "-1"
    // when it has none or there is no profile; nothing when the profile
    // store cannot be read (logged).
    std::optional<std::string> getDomainStatus(const BlockerProfilePtr& profile,
                                               BlockerAction action);
    bool checkSelectedProfileActive() const;

private:
    // The end of a recompilation; `reloaded` tells whether its job reloaded
    // the content blocker.
    void endRecompile(const RecompileRequest& request, bool reloaded, bool failed);
    // The state's save and the language rebuild's read, plan and queueing,
    // on the rule queue.
    void saveAndRebuildLanguageRules();
    // The refreshes of modes 2 and 1: the profile store read, then the
    // shared status changed.
    void storeProfileLists();
    void storeWebsitesStatus();
    // The websites' status of the profile (each rule action's "%ld", "-1"
    // when it has none, for a profile that is gone "-1,-1,-1"); nothing when
    // the profile store cannot be read (logged).
    std::optional<std::string> readWebsitesStatus(const std::string& blockerProfileID);
    void post(std::string_view name, platform::NotificationUserInfo userInfo);
    // The work on the queue, with the owner kept alive while it waits and runs.
    void dispatch(platform::DispatchQueue& queue, std::function<void()> work);

    const Parts m_parts;
    // The object of the notifications posted.
    const void* const m_sender;
};

} // namespace qm
