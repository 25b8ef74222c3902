#pragma once

#include <memory>
#include <string>

namespace qm {

// Where the extension's URL commands go: the desktop's workspace (the running
// main application, or the program started with the URL), or a recorder in
// tests. Any thread.
class URLOpener {
public:
    virtual ~URLOpener() = default;
    virtual void openURL(const std::string& url) = 0;
};

// The process's workspace; a refused URL is logged.
std::shared_ptr<URLOpener> workspaceURLOpener();

} // namespace qm
