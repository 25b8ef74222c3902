/*
 * Wraps the browser's application-level calls for a toolbar extension. Asking for the active
 * window and marking toolbar items stale go to the host through safari_host. Opening the
 * extension's settings starts a helper executable detached and reports only whether it started.
 */
#include "platform/safari/SFSafariApplication.h"

#include "platform/Bundle.h"
#include "platform/Subprocess.h"
#include "platform/safari/BrowserHostProtocol.h"
#include "platform/safari/SafariHostQuery.h"

#include <cstring>
#include <vector>

namespace platform {

void SFSafariApplication::getActiveWindowWithCompletionHandler(
    std::function<void(std::optional<SFSafariWindow>)> completionHandler)
{
    safari_host::askForObject<SFSafariWindow>(toolbar_protocol::kRequestActiveWindow,
                                              toolbar_protocol::Json::object(),
                                              std::move(completionHandler));
}

void SFSafariApplication::setToolbarItemsNeedUpdate()
{
    safari_host::tell(toolbar_protocol::kCommandToolbarItemsNeedUpdate);
}

void SFSafariApplication::showPreferencesForExtensionWithIdentifier(
    const std::string& identifier,
    const std::function<void(std::optional<std::string> error)>& completionHandler,
    const std::optional<toolbar_protocol::Rectangle>& centredOn)
{
    // The helper's argument list is its own path, the show-preferences verb and the identifier. A
    // rectangle argument is appended only when a centre is given.
    std::vector<std::string> arguments{
        Bundle::helperExecutable(browser_host::kExecutableName).string(),
        std::string(browser_host::kShowPreferences), identifier};
    if (centredOn) {
        arguments.push_back(browser_host::rectangleArgument(*centredOn));
    }
    const auto start = startDetached(arguments);
    // The completion runs synchronously, before this call returns. A start failure's error number
    // becomes text through strerror; a start that succeeds gives no error even if the window never
    // appears.
    if (completionHandler) {
        completionHandler(start.started ? std::nullopt
                                        : std::optional<std::string>(std::strerror(start.error)));
    }
}

} // namespace platform
