/*
 * Asks the browser host for a non content-blocker extension's enabled flag. It wraps that flag in
 * SFSafariExtensionState for the caller's completion.
 */
#include "platform/safari/SFSafariExtensionManager.h"

#include "platform/safari/BrowserHostClient.h"

namespace platform {

void SFSafariExtensionManager::getStateOfSafariExtensionWithIdentifier(
    const std::string& identifier, StateCompletion completionHandler)
{
    browser_host::askExtensionState(
        browser_host::kExtensionState, identifier,
        [completionHandler = std::move(completionHandler)](std::optional<bool> isEnabled,
                                                           std::optional<Error> error) {
            // An empty completion is skipped, because calling an empty std::function throws.
            if (!completionHandler) {
                return;
            }
            // Without a flag there is no state, and the error passes on unchanged.
            completionHandler(isEnabled ? std::optional(SFSafariExtensionState{*isEnabled})
                                        : std::nullopt,
                              std::move(error));
        });
}

} // namespace platform
