#pragma once

#include "compiler/SWDataElement.h"
#include "model/SWSharedCustomRule.h"
#include "model/SWSharedData.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Error.h"
#include "storage/SWProfileDatabase.h"
#include "storage/SWSharedDatabase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr std::string_view kCompanionErrorDomain = "QuillmereCompanionErrorDomain";

// Why a command of the companion changed nothing.
enum class CompanionError : long {
    // No status row was read: the command has nothing to act on.
    noSharedStatus = 1,
    // The shared store did not take the change.
    notStored = 2,
};
platform::Error companionError(CompanionError error);

// The toolbar extension's companion. Its commands change the
// shared status, the pending custom rules and the active profile's compiled
// rules, signal the main application with "extensionUpdate", and call their
// completion before returning: with no error, or, changing nothing, with a
// companionError() while there is no shared status or when the status
// cannot be stored. One instance is used from one thread, the extension's
// main thread.
class SWCompanionController {
public:
    using Completion = std::function<void(std::optional<platform::Error>)>;

    // On the process's shared store and distributed centre; loads the status
    // as setupStatus() does.
    SWCompanionController();
    SWCompanionController(SWSharedDatabase& sharedDatabase,
                          platform::DistributedNotificationCenter& notificationCenter);

    // Reads the stored status; when there is one, opens its active profile's
    // compiled store. Without one the open store stays.
    void setupStatus();
    // Opens the compiled store of the status in memory; the store is not read.
    void connectProfileDatabase();

    // Blocking off when the stored status is on (1), else on: stores only
    // the status, signals, and sets "blockingStatus" (0 on, 2 off) in the
    // group defaults. The status in memory becomes the stored row.
    void changeStatus(Completion completionHandler);
    // Stores only the profile as the active one and signals; the status in
    // memory becomes the stored row. The compiled store stays as it is until
    // connectProfileDatabase().
    void activateProfile(const std::string& blockerProfileID, Completion completionHandler);

    // What takeReloadRequest() found.
    enum class ReloadRequest {
        // The main application asks for no page reload.
        none,
        // It asked for one, and the request is cleared: the page is to be reloaded.
        taken,
        // It asks for one, but the request could not be cleared (logged);
        // it stays for the next call.
        notCleared,
    };
    // Reads the status afresh (none when there is no row or it cannot be
    // read) and takes the main application's page-reload request: `reload`
    // back to 0, alone, in one transaction, so that what the application
    // wrote meanwhile stays. The status in memory becomes the stored row.
    [[nodiscard]] ReloadRequest takeReloadRequest();

    // A website rule for the page's host: block (5), secure (7) or allow (3).
    // It is kept pending for the main application and, by the action's
    // website-rule status, compiled as a new rule (-1, or 1 when the compiled
    // store has none), merged into the compiled one (1) or not compiled (0);
    // the signal follows unless the status is 0. A page without a host makes
    // no rule.
    void createBlockWebsiteCustomRule(std::string_view url, Completion completionHandler);
    void createSecureWebsiteCustomRule(std::string_view url, Completion completionHandler);
    void createAllowWebsiteCustomRule(std::string_view url, Completion completionHandler);
    // One rule per picked element that yields one (elementRule()), kept
    // pending and compiled; the signal follows in every case.
    void createVisualCustomRules(const std::vector<SWDataElement>& elements,
                                 Completion completionHandler);

    // Whether the action's first compiled rule lists the host exactly ("*"
    // entries do not count); false without a compiled store.
    bool checkWebsiteExists(std::string_view host, BlockerAction action);
    // The website-rule status of the action 5, 3 or 7 (entries 0, 1, 2 of
    // `domainStatus`): 1 in force, 0 not in force, -1 no rule; -1 also for a
    // missing or unreadable entry, any other action and no status.
    std::int64_t getSharedDomainStatus(BlockerAction action) const;

    SWSharedDatabase& sharedDatabase() const { return m_sharedDatabase; }
    const std::optional<SWSharedData>& sharedData() const { return m_sharedData; }
    void setSharedData(std::optional<SWSharedData> sharedData)
    {
        m_sharedData = std::move(sharedData);
    }
    // The active profile's compiled store; none until one was opened.
    SWProfileDatabase* activeDatabase() const { return m_activeDatabase.get(); }

private:
    void createWebsiteCustomRule(BlockerAction action, std::string_view url,
                                 const Completion& completionHandler);
    // Keeps the rules pending for the main application and then changes the
    // compiled store by their website-rule status; nothing changes when the
    // shared store refuses them (its failure, logged). The compiled store's
    // failures are only logged: the application compiles the rules later.
    // Needs a status.
    StoreResult processCustomRules(std::vector<SWSharedCustomRule> rules);
    // The action's first compiled rule with the rule's host merged in, not
    // yet stored; nothing when there is no compiled store or no such rule.
    std::optional<SWProfileRule> mergedCompiledRule(const SWSharedCustomRule& rule) const;
    void postExtensionUpdate();

    SWSharedDatabase& m_sharedDatabase;
    platform::DistributedNotificationCenter& m_notificationCenter;
    std::optional<SWSharedData> m_sharedData;
    std::unique_ptr<SWProfileDatabase> m_activeDatabase;
};

} // namespace qm
