#pragma once

#include "TestProxyServer.h"
#include "platform/FileDescriptor.h"
#include "platform/safari/ToolbarProtocol.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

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
const std::vector<std::string>& adAddresses();
const std::vector<std::string>& firstPartyAddresses();

// A running window of `quillmere-browser-host COMMAND...` and its control
// socket R/browser/<socketPrefix><pid>.sock.
class BrowserWindowProcess {
public:
    explicit BrowserWindowProcess(const std::vector<std::string>& command,
                                  const std::string& socketPrefix = "window-");
    // A window another process started.
    BrowserWindowProcess(pid_t started, const std::string& socketPrefix);
    // Closes the window (killed when it does not end in time).
    ~BrowserWindowProcess();
    BrowserWindowProcess(const BrowserWindowProcess&) = delete;
    BrowserWindowProcess& operator=(const BrowserWindowProcess&) = delete;

    bool connected() const { return m_control.valid(); }
    pid_t pid() const { return m_pid; }

    // Sends one control line and reads the answer, at most timeoutSeconds.
    Json command(const Json& command, double timeoutSeconds = 60);
    // Sends bytes as they are and reads one answer line.
    std::optional<std::string> raw(const std::string& bytes, double timeoutSeconds = 10);

private:
    void connectControl(const std::string& socketPrefix);
    bool ended();
    std::optional<std::string> readLine(double timeoutSeconds);

    pid_t m_pid = -1;
    bool m_child = true;
    std::filesystem::path m_socketPath;
    platform::FileDescriptor m_control;
    std::string m_buffered;
};

// Polls the condition until it holds, at most timeoutSeconds.
bool eventually(const std::function<bool()>& condition, double timeoutSeconds = 20);

// For the home set when it is made: the test helper folder, the bundle's
// resources with the test page script, and the test site behind the proxy.
class BrowserWindowEnvironment {
public:
    BrowserWindowEnvironment();
    ~BrowserWindowEnvironment();
    BrowserWindowEnvironment(const BrowserWindowEnvironment&) = delete;
    BrowserWindowEnvironment& operator=(const BrowserWindowEnvironment&) = delete;

    std::unique_ptr<BrowserWindowProcess> openWindow();
    // The settings window of one extension (show-preferences).
    std::unique_ptr<BrowserWindowProcess> openPreferences(const std::string& identifier);
    // Runs `quillmere-browser-host ARGUMENTS` and returns its answer line.
    std::string host(const std::vector<std::string>& arguments);

    // The addresses among the proxy's requests that are in the list.
    std::vector<std::string> requested(const std::vector<std::string>& addresses) const;

    Json toolbarItem(BrowserWindowProcess& window);
    Json extensionState(BrowserWindowProcess& window);

    TestProxyServer& proxy() { return m_proxy; }

private:
    TempDir m_resources;
    std::vector<std::unique_ptr<ScopedEnvironment>> m_environment;
    TestProxyServer m_proxy;
};

} // namespace qmtest
