#include "app/core/URLOpener.h"

#include "platform/Workspace.h"

namespace qm {

void WorkspaceURLOpener::openURL(const std::string& url)
{
    platform::Workspace::sharedWorkspace().openURL(url);
}

} // namespace qm
