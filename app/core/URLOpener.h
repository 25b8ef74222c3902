#pragma once

#include <string>

namespace qm {

// Opens URLs outside the application (the default browser, or the handler
// of the URL's scheme).
class URLOpener {
public:
    virtual ~URLOpener() = default;
    virtual void openURL(const std::string& url) = 0;
};

// Opens web addresses through the desktop's workspace.
class WorkspaceURLOpener final : public URLOpener {
public:
    void openURL(const std::string& url) override;
};

} // namespace qm
