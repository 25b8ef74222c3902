#include "extensions/toolbar/URLOpener.h"

#include "platform/Log.h"
#include "platform/Workspace.h"

namespace qm {
namespace {

// The workspace, with a refused URL logged.
class LoggingWorkspaceURLOpener final : public URLOpener {
public:
    void openURL(const std::string& url) override
    {
        if (!platform::Workspace::sharedWorkspace().openURL(url)) {
            platform::generalLog().error("The extension could not open " + url + ".");
        }
    }
};

} // namespace

std::shared_ptr<URLOpener> workspaceURLOpener()
{
    return std::make_shared<LoggingWorkspaceURLOpener>();
}

} // namespace qm
