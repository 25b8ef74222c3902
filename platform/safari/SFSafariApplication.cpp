#include "platform/safari/SFSafariApplication.h"

#include "platform/safari/SafariHostQuery.h"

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

} // namespace platform
