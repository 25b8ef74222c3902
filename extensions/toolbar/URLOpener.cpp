/*
 * Opens a URL through the shared desktop workspace. When the workspace answers, it logs an error
 * if the URL was not opened, then passes the result on to the caller's handler. An empty handler
 * is skipped.
 */
#include "extensions/toolbar/URLOpener.h"

#include "platform/Log.h"
#include "platform/Workspace.h"

namespace qm {
namespace {

// The workspace, with a URL that was not opened logged.
class LoggingWorkspaceURLOpener final : public platform::URLOpener {
public:
    void openURL(const std::string& url, OpenedHandler opened) override
    {
        platform::Workspace::sharedWorkspace().openURL(
            url, [url, opened = std::move(opened)](bool result) {
                if (!result) {
                    platform::generalLog().error("The extension could not open " + url + ".");
                }
                if (opened) {
                    opened(result);
                }
            });
    }
};

} // namespace

std::shared_ptr<platform::URLOpener> workspaceURLOpener()
{
    // Each call makes a new opener, which holds no state of its own.
    return std::make_shared<LoggingWorkspaceURLOpener>();
}

} // namespace qm
