/*
 * Writes a profile's rule list and has the browser reload the content blocker twice, reporting to
 * the caller once. reloadBlockerRules records the active profile, writes the list, marks a reload
 * pending and asks for the first reload. Its answer either ends the run with the error or
 * schedules repeatBlockerReload after a delay, and that second answer ends the run. The group
 * defaults keep the shared state: the active profile, which list the blocker serves, and whether a
 * reload is under way.
 */
#include "compiler/BlockerReload.h"

#include "compiler/RuleListWriter.h"
#include "model/SWGlobals.h"
#include "platform/Bundle.h"
#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/MainQueue.h"
#include "platform/System.h"
#include "platform/safari/SFContentBlockerManager.h"
#include "storage/GroupDefaults.h"
#include "storage/SWProfileDatabase.h"

#include <cstdint>
#include <string_view>

namespace qm {
namespace {

using platform::Bundle;
using BlockerReloadType = GroupDefaults::BlockerReloadType;

// Built once, so each reload call can take it by reference.
const std::string& contentBlockerIdentifier()
{
    static const std::string identifier(Bundle::kContentBlockerIdentifier);
    return identifier;
}

bool reloadsTheProfileListFirst()
{
    return platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_5);
}

void setReloadType(std::optional<GroupDefaults>& defaults, BlockerReloadType reloadType)
{
    if (defaults) {
        defaults->setBlockerReloadType(reloadType);
    }
}

// Opens the group defaults anew on each call; nothing is written when opening fails.
void setReloadPending(bool pending)
{
    if (auto defaults = GroupDefaults::open()) {
        defaults->setBlockerReloadPending(pending);
    }
}

// Copies the handler into the task and posts it to the main queue, whatever thread the browser
// answered on.
void complete(const BlockerReload::ReloadCompletion& completionHandler,
              std::optional<platform::Error> error)
{
    platform::mainQueue().async(
        [completionHandler, error = std::move(error)] { completionHandler(error); });
}

void logAnswer(const std::optional<platform::Error>& error)
{
    const auto& log = SWGlobals::log();
    if (error) {
        log.debug(error->description());
        log.debug("Content blocker NOT LOADED");
    } else {
        log.debug("Content blocker LOADED");
    }
}

// The profile's list from the given store, else from its own.
std::optional<platform::Error> writeList(const std::string& blockerProfileID,
                                         SWProfileDatabase* profileDatabase)
{
    const auto& log = SWGlobals::log();
    if (profileDatabase) {
        log.debug("profileDatabase is not nil");
        return RuleListWriter::writeBlockerRules(blockerProfileID, *profileDatabase);
    }
    log.debug("profileDatabase is nil");
    SWProfileDatabase ownDatabase(blockerProfileID);
    return RuleListWriter::writeBlockerRules(blockerProfileID, ownDatabase);
}

} // namespace

void BlockerReload::reloadBlockerRules(const std::string& blockerProfileID,
                                       SWProfileDatabase* profileDatabase,
                                       ReloadCompletion completionHandler)
{
    const auto& log = SWGlobals::log();
    auto defaults = GroupDefaults::open();
    // When the defaults cannot be opened, the profile is not recorded and the reload type is not
    // set, but the reload still goes ahead.
    if (defaults) {
        defaults->setActiveProfileID(blockerProfileID);
    }
    log.debug("Reloadingggg blocker " + contentBlockerIdentifier());
    log.debug("ProfileID " + blockerProfileID);

    const auto writeError = writeList(blockerProfileID, profileDatabase);
    if (writeError) {
        // The browser would load a stale list: the caller hears of it instead.
        logAnswer(writeError);
        complete(completionHandler, writeError);
        return;
    }

    const bool profileListFirst = reloadsTheProfileListFirst();
    // Before macOS 11.5 the first reload is marked to serve the empty list and the second the
    // profile's list; from 11.5 on, both serve the profile's list.
    setReloadType(defaults,
                  profileListFirst ? BlockerReloadType::profileList : BlockerReloadType::emptyList);
    // Pending stays true until the last answer, or until the first one when it fails; a write
    // failure above returns before it is set.
    setReloadPending(true);

    platform::SFContentBlockerManager::reloadContentBlockerWithIdentifier(
        contentBlockerIdentifier(),
        [profileListFirst, completionHandler = std::move(completionHandler)](
            std::optional<platform::Error> error) mutable {
            logAnswer(error);
            // From the first answer on, the content blocker serves the
            // profile's list, also after a failure: later loads must not
            // keep serving the empty list.
            if (!profileListFirst) {
                auto groupDefaults = GroupDefaults::open();
                setReloadType(groupDefaults, BlockerReloadType::profileList);
            }
            if (error) {
                setReloadPending(false);
                complete(completionHandler, std::move(error));
                return;
            }
            // Example before 11.5: the first answer switches the type to profileList above, and
            // 3.0 later the repeat reloads so the blocker serves the profile's list.
            platform::after(profileListFirst ? 2.0 : 3.0,
                            platform::globalQueue(platform::QualityOfService::userInitiated),
                            [completionHandler = std::move(completionHandler)] {
                                repeatBlockerReload(completionHandler);
                            });
        });
}

void BlockerReload::repeatBlockerReload(ReloadCompletion completionHandler)
{
    platform::SFContentBlockerManager::reloadContentBlockerWithIdentifier(
        contentBlockerIdentifier(),
        [completionHandler = std::move(completionHandler)](std::optional<platform::Error> error) {
            logAnswer(error);
            // The second answer ends the reload whatever it says: pending is cleared and its
            // error, if any, goes to the caller.
            setReloadPending(false);
            complete(completionHandler, std::move(error));
        });
}

} // namespace qm
