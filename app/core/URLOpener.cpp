/*
 * Forwards each URL and its completion handler to the desktop's shared workspace.
 */
#include "app/core/URLOpener.h"

#include "platform/Workspace.h"

namespace qm {

void WorkspaceURLOpener::openURL(const std::string& url, OpenedHandler opened)
{
    platform::Workspace::sharedWorkspace().openURL(url, std::move(opened));
}

} // namespace qm
