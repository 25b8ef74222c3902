/*
 * Runs one content-blocker reload in a fixed order of checks. It looks the identifier up among the
 * known content blockers and takes the browser's file lock. It checks that the blocker is enabled
 * and asks its extension for a rule list. It compiles that list into WebKit's store under a
 * compile deadline and only then saves it as the applied list. Each step that fails returns a
 * HostFailure with its own error code and stops the rest.
 */
#include "browser-host/ContentBlockerReload.h"

#include "browser-host/BrowserFiles.h"
#include "browser-host/CompileDeadline.h"
#include "browser-host/ContentRuleListStore.h"
#include "browser-host/ExtensionRequest.h"
#include "browser-host/ExtensionStates.h"
#include "browser-host/KnownExtension.h"
#include "platform/FileLock.h"

namespace qm {

using platform::browser_host::ErrorCode;

std::optional<HostFailure> reloadContentBlocker(std::string_view identifier)
{
    const auto extension = findKnownExtension(identifier);
    if (!extension || extension->kind != ExtensionKind::contentBlocker) {
        return HostFailure{ErrorCode::noExtensionFound,
                           "No content blocker with the identifier \"" + std::string(identifier) +
                               "\" is installed."};
    }

    // The lock is held until the function returns, so reloads from separate browser processes do
    // not overlap.
    const platform::FileLock lock(browser_files::lockFile());
    if (!lock.isHeld()) {
        return HostFailure{ErrorCode::browserFailed,
                           "The browser cannot lock " + browser_files::lockFile().string() + "."};
    }
    if (!ExtensionStates(browser_files::extensionStatesFile()).isEnabled(extension->identifier)) {
        return HostFailure{ErrorCode::extensionDisabled,
                           "The content blocker \"" + extension->identifier + "\" is disabled."};
    }

    const auto response = requestExtension(*extension, extensionTimeout());
    // With no data, the extension's failure text is passed through under extensionFailed.
    if (!response.data) {
        return HostFailure{ErrorCode::extensionFailed, response.failure};
    }
    ContentRuleListStore store(browser_files::compiledStoreDirectory());
    // If the time limit passes, the deadline writes the error answer built here and ends the
    // process. The line reads kAnswerError, the numeric browserFailed code, then the message.
    const CompileDeadline deadline(std::string(platform::browser_host::kAnswerError) + ' ' +
                                   std::to_string(static_cast<long>(ErrorCode::browserFailed)) +
                                   ' ' + compileTimeLimitMessage());
    // A rejected list returns before the write, so the applied list file keeps its earlier
    // contents.
    if (auto rejection = store.compile(extension->identifier, *response.data)) {
        return HostFailure{ErrorCode::ruleListInvalid, std::move(*rejection)};
    }
    // The applied list is written only after WebKit has accepted the same data.
    if (auto reason = browser_files::writeFileAtomically(
            browser_files::appliedListFile(extension->identifier), *response.data)) {
        return HostFailure{ErrorCode::browserFailed,
                           "The applied rule list cannot be saved: " + *reason};
    }
    return std::nullopt;
}

} // namespace qm
