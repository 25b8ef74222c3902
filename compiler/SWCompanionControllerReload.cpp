/*
 * Writes the chosen profile's rule list, then asks the browser to reload the content blocker
 * twice, telling the blocker through shared defaults which list to serve. reloadBlockerRules
 * stores the active profile ID. It writes the rules through the given database or through one it
 * opens itself, and records the reload type before the first reload. The handler for the first
 * answer switches the type to the profile list where needed. After a delay on a background queue
 * it calls repeatBlockerReload, whose answer goes to the caller. Every completion runs on the main
 * queue, and a failure at any step ends the chain with that error.
 */
#include "compiler/SWCompanionController.h"
#include "platform/Bundle.h"
#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/System.h"
#include "platform/UserDefaults.h"
#include "platform/safari/SFContentBlockerManager.h"
#include "storage/SWProfileDatabase.h"

#include <cstdint>
#include <string_view>

namespace qm {
namespace {

using platform::Bundle;
using platform::UserDefaults;

constexpr std::string_view kActiveProfileIDKey = "activeProfileID";
constexpr std::string_view kBlockerReloadTypeKey = "blockerReloadType";
// The content blocker serves the empty list, or the active profile's.
constexpr std::int64_t kReloadTypeEmptyList = 1;
constexpr std::int64_t kReloadTypeProfileList = 2;

const std::string& contentBlockerIdentifier()
{
    // Built once on first use and kept for the life of the process, so the returned reference
    // stays valid across calls.
    static const std::string identifier(Bundle::kContentBlockerIdentifier);
    return identifier;
}

bool reloadsTheProfileListFirst()
{
    // From 11.5 on, the profile list is served from the first reload; earlier systems get the
    // empty list first and the profile list afterwards.
    return platform::isOperatingSystemAtLeastVersion({11, 5, 0});
}

std::optional<UserDefaults> sharedUserDefaults()
{
    return UserDefaults::suiteNamed(Bundle::kGroupIdentifier);
}

void setReloadType(std::optional<UserDefaults>& defaults, std::int64_t reloadType)
{
    // Without the shared suite nothing is recorded and nothing is synchronized.
    if (defaults) {
        defaults->setInteger(kBlockerReloadTypeKey, reloadType);
        defaults->synchronize();
    }
}

void complete(const SWCompanionController::ReloadCompletion& completionHandler,
              std::optional<platform::Error> error)
{
    // The handler and error are captured by value, so the task can run on the main queue after the
    // caller's objects are gone.
    platform::mainQueue().async(
        [completionHandler, error = std::move(error)] { completionHandler(error); });
}

void logAnswer(const std::optional<platform::Error>& error)
{
    const auto& log = platform::generalLog();
    if (error) {
        log.debug(error->description());
        log.debug("Content blocker NOT LOADED");
    } else {
        log.debug("Content blocker LOADED");
    }
}

} // namespace

void SWCompanionController::reloadBlockerRules(const std::string& blockerProfileID,
                                               SWProfileDatabase* profileDatabase,
                                               ReloadCompletion completionHandler)
{
    const auto& log = platform::generalLog();
    auto defaults = sharedUserDefaults();
    // The ID is stored before the rules are written, so it is recorded even when writing fails.
    if (defaults) {
        defaults->setString(kActiveProfileIDKey, blockerProfileID);
        defaults->synchronize();
    }
    log.debug("Reloadingggg blocker " + contentBlockerIdentifier());
    log.debug("ProfileID " + blockerProfileID);

    bool written = false;
    if (profileDatabase) {
        log.debug("profileDatabase is not nil");
        written = writeBlockerRules(blockerProfileID, *profileDatabase);
    } else {
        log.debug("profileDatabase is nil");
        SWProfileDatabase ownDatabase(blockerProfileID);
        written = writeBlockerRules(blockerProfileID, ownDatabase);
    }
    if (!written) {
        complete(completionHandler, platform::Error{std::string(Bundle::kMainIdentifier), 1,
                                                    "The rule list could not be written."});
        return;
    }

    const bool profileListFirst = reloadsTheProfileListFirst();
    // Recorded before the first reload is requested: the profile list on 11.5 and later, the empty
    // list before that.
    setReloadType(defaults, profileListFirst ? kReloadTypeProfileList : kReloadTypeEmptyList);

    platform::SFContentBlockerManager::reloadContentBlockerWithIdentifier(
        contentBlockerIdentifier(),
        [profileListFirst, completionHandler = std::move(completionHandler)](
            std::optional<platform::Error> error) mutable {
            logAnswer(error);
            // From the first answer on, the content blocker serves the
            // profile's list, also after a failure: later loads must not
            // keep serving the empty list.
            if (!profileListFirst) {
                auto defaults = sharedUserDefaults();
                setReloadType(defaults, kReloadTypeProfileList);
            }
            if (error) {
                complete(completionHandler, std::move(error));
                return;
            }
            // The second reload waits 2 seconds after the first answer on 11.5 and later, and 3
            // seconds on earlier systems; it runs on a user-initiated global queue.
            platform::after(profileListFirst ? 2.0 : 3.0,
                            platform::globalQueue(platform::QualityOfService::userInitiated),
                            [completionHandler = std::move(completionHandler)] {
                                repeatBlockerReload(completionHandler);
                            });
        });
}

void SWCompanionController::repeatBlockerReload(ReloadCompletion completionHandler)
{
    platform::SFContentBlockerManager::reloadContentBlockerWithIdentifier(
        contentBlockerIdentifier(),
        [completionHandler = std::move(completionHandler)](std::optional<platform::Error> error) {
            logAnswer(error);
            // The caller receives this second answer, error or not.
            complete(completionHandler, std::move(error));
        });
}

} // namespace qm
