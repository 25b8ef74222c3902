/*
 * Hands each URL and its completion handler, unchanged, to the shared desktop workspace.
 */
#include "platform/URLOpener.h"

#include "platform/Workspace.h"

namespace platform {

void WorkspaceURLOpener::openURL(const std::string& url, OpenedHandler opened)
{
    Workspace::sharedWorkspace().openURL(url, std::move(opened));
}

} // namespace platform
