#pragma once

#include "platform/safari/ToolbarProtocol.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "tools/browser-window-driver/BrowserWindowClient.h"
#include "tools/browser-window-driver/SiteProxy.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

namespace qmtest {

using Json = platform::toolbar_protocol::Json;

// The test site: a first-party page that loads its own style and script and
// an image, a script and a frame from hosts of the built-in ad rules.
inline constexpr const char* kPage = "http://first.test/page.html";
// A page of elements to pick (ids, an image in a link, repeated tags).
inline constexpr const char* kPicksPage = "http://first.test/picks.html";
// A page one element covers whole ("#cover"): a click anywhere on it lands there.
// The body's "data-pointer" names the half ("top", "bottom") the pointer last
// moved in.
inline constexpr const char* kCoverPage = "http://first.test/cover.html";
const std::vector<std::string>& adAddresses();
const std::vector<std::string>& firstPartyAddresses();

// A running window of `quillmere-browser-host COMMAND...` of the helper
// folder, and its control socket; a window that does not close by itself
// fails the test.
class BrowserWindowProcess : public qm::BrowserWindowClient {
public:
    BrowserWindowProcess(const std::filesystem::path& libexec,
                         const std::vector<std::string>& command,
                         const std::string& socketPrefix = "window-");
    // A window another process started.
    BrowserWindowProcess(pid_t started, const std::string& socketPrefix);
    ~BrowserWindowProcess();
};

// Polls the condition until it holds, at most timeoutSeconds: generous, as a
// loaded machine starts and drives the web engine slowly.
bool eventually(const std::function<bool()>& condition, double timeoutSeconds = 60);

// For the home set when it is made: a helper folder (the browser stand-in,
// its web-process module, the content blocker and a toolbar extension), the
// bundle's resources with the toolbar extension's page script when one is
// given, and the test site behind the proxy.
class BrowserWindowEnvironment {
public:
    BrowserWindowEnvironment(std::filesystem::path libexec,
                             std::optional<std::filesystem::path> pageScript);
    ~BrowserWindowEnvironment();
    BrowserWindowEnvironment(const BrowserWindowEnvironment&) = delete;
    BrowserWindowEnvironment& operator=(const BrowserWindowEnvironment&) = delete;

    std::unique_ptr<BrowserWindowProcess> openWindow();
    // The settings window of one extension (show-preferences), centred on
    // the rectangle argument when one is given.
    std::unique_ptr<BrowserWindowProcess>
    openPreferences(const std::string& identifier,
                    const std::optional<std::string>& centredOn = std::nullopt);
    // Runs `quillmere-browser-host ARGUMENTS` and returns its answer line.
    std::string host(const std::vector<std::string>& arguments);

    // The addresses among the proxy's requests that are in the list.
    std::vector<std::string> requested(const std::vector<std::string>& addresses) const;

    Json toolbarItem(BrowserWindowProcess& window);
    Json extensionState(BrowserWindowProcess& window);

    qm::SiteProxy& proxy() { return m_proxy; }

private:
    std::filesystem::path m_libexec;
    TempDir m_resources;
    std::vector<std::unique_ptr<ScopedEnvironment>> m_environment;
    qm::SiteProxy m_proxy;
};

} // namespace qmtest
