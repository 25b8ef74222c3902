#pragma once

#include <functional>
#include <string>

namespace platform {

// Opens URLs outside the application (the default browser, or the handler
// of the URL's scheme).
class URLOpener {
public:
    // Whether the URL was opened; called once, from any thread.
    using OpenedHandler = std::function<void(bool opened)>;

    virtual ~URLOpener() = default;
    virtual void openURL(const std::string& url, OpenedHandler opened) = 0;
};

// Opens web addresses through the desktop's workspace.
class WorkspaceURLOpener final : public URLOpener {
public:
    void openURL(const std::string& url, OpenedHandler opened) override;
};

} // namespace platform
