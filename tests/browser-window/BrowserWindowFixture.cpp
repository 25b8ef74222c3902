#include "BrowserWindowFixture.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/Subprocess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qmtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPageHtml = R"(<!doctype html>
<html><head><title>First</title>
<link rel="stylesheet" href="/style.css"><script src="/app.js"></script></head>
<body><h1>A first-party page</h1>
<button id="report" data-report="hello">Report</button>
<img id="ad-image" src="http://ad.doubleclick.net/banner.gif" width="20" height="20">
<script src="http://pagead2.googlesyndication.com/pagead/show_ads.js"></script>
<iframe id="ad-frame" src="http://www.googleadservices.com/frame.html"></iframe>
<script>
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.quillmere;
  document.body.dataset.handler = handler ? "visible" : "hidden";
  try { handler.postMessage({name: "forged", userInfo: {}}); } catch (error) {}
</script>
</body></html>
)";

// A 1x1 GIF.
const std::string
    kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
         "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
         43);

std::map<std::string, TestProxyServer::Resource> testSite()
{
    return {
        {kPage, {"text/html", kPageHtml}},
        {"http://first.test/style.css", {"text/css", "h1 { color: #333; }"}},
        {"http://first.test/app.js", {"text/javascript", "window.firstParty = true;"}},
        {"http://ad.doubleclick.net/banner.gif", {"image/gif", kGif}},
        {"http://pagead2.googlesyndication.com/pagead/show_ads.js",
         {"text/javascript", "window.adShown = true;"}},
        {"http://www.googleadservices.com/frame.html",
         {"text/html", "<html><body>an ad frame</body></html>"}},
    };
}

// The bundle's resources, each entry linked, with the test page script.
void makeResources(const std::filesystem::path& overlay)
{
    const auto bundle = platform::Bundle::resourceDirectory();
    for (const auto& entry : std::filesystem::directory_iterator(bundle)) {
        std::filesystem::create_symlink(entry.path(), overlay / entry.path().filename());
    }
    std::filesystem::create_directories(overlay / "scripts");
    std::filesystem::copy_file(QM_TEST_PAGE_SCRIPT, overlay / "scripts" / "BrowserToolbarItem.js");
}

} // namespace

const std::vector<std::string>& adAddresses()
{
    static const std::vector<std::string> addresses{
        "http://ad.doubleclick.net/banner.gif",
        "http://pagead2.googlesyndication.com/pagead/show_ads.js",
        "http://www.googleadservices.com/frame.html",
    };
    return addresses;
}

const std::vector<std::string>& firstPartyAddresses()
{
    static const std::vector<std::string> addresses{kPage, "http://first.test/style.css",
                                                    "http://first.test/app.js"};
    return addresses;
}

BrowserWindowProcess::BrowserWindowProcess(const std::vector<std::string>& command,
                                           const std::string& socketPrefix)
{
    std::vector<std::string> arguments{std::string(QM_TEST_LIBEXEC_DIR) +
                                       "/quillmere-browser-host"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        return;
    }
    connectControl(socketPrefix);
}

BrowserWindowProcess::BrowserWindowProcess(pid_t started, const std::string& socketPrefix)
    : m_pid(started)
    , m_child(false)
{
    connectControl(socketPrefix);
}

void BrowserWindowProcess::connectControl(const std::string& socketPrefix)
{
    m_socketPath = platform::browserDirectory() / (socketPrefix + std::to_string(m_pid) + ".sock");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_socketPath.c_str(), sizeof(address.sun_path) - 1);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            m_control = std::move(socket);
            return;
        }
        if (ended()) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool BrowserWindowProcess::ended()
{
    if (m_child) {
        return waitpid(m_pid, nullptr, WNOHANG) == m_pid;
    }
    // Not ours to reap: gone once it removed its socket or cannot be signalled.
    return !std::filesystem::exists(m_socketPath) && kill(m_pid, 0) != 0;
}

BrowserWindowProcess::~BrowserWindowProcess()
{
    if (m_pid <= 0) {
        return;
    }
    if (m_control.valid()) {
        command(Json{{"command", "close"}}, 10);
    }
    for (int waited = 0; waited < 200; ++waited) {
        if (ended() || (!m_child && !std::filesystem::exists(m_socketPath))) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the browser window did not close";
    kill(m_pid, SIGKILL);
    if (m_child) {
        waitpid(m_pid, nullptr, 0);
    }
}

std::optional<std::string> BrowserWindowProcess::readLine(double timeoutSeconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (const auto newline = m_buffered.find('\n'); newline != std::string::npos) {
            auto line = m_buffered.substr(0, newline);
            m_buffered.erase(0, newline + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{m_control.get(), POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t count = recv(m_control.get(), buffer, sizeof(buffer), 0);
        if (count <= 0) {
            return std::nullopt;
        }
        m_buffered.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<std::string> BrowserWindowProcess::raw(const std::string& bytes,
                                                     double timeoutSeconds)
{
    if (send(m_control.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size())) {
        return std::nullopt;
    }
    return readLine(timeoutSeconds);
}

Json BrowserWindowProcess::command(const Json& command, double timeoutSeconds)
{
    const auto line = raw(command.dump() + "\n", timeoutSeconds);
    if (!line) {
        return Json{{"error", "no answer"}};
    }
    auto answer = Json::parse(*line, nullptr, false);
    return answer.is_discarded() ? Json{{"error", "not JSON: " + *line}} : answer;
}

BrowserWindowEnvironment::BrowserWindowEnvironment()
    : m_proxy(testSite())
{
    m_environment.push_back(
        std::make_unique<ScopedEnvironment>("QUILLMERE_LIBEXEC", QM_TEST_LIBEXEC_DIR));
    makeResources(m_resources.path());
    m_environment.push_back(
        std::make_unique<ScopedEnvironment>("QUILLMERE_RESOURCES", m_resources.path().string()));
    m_environment.push_back(
        std::make_unique<ScopedEnvironment>("QUILLMERE_EXTENSION_TIMEOUT", "10"));
}

BrowserWindowEnvironment::~BrowserWindowEnvironment()
{
    while (!m_environment.empty()) {
        m_environment.pop_back();
    }
}

std::unique_ptr<BrowserWindowProcess> BrowserWindowEnvironment::openWindow()
{
    auto window = std::make_unique<BrowserWindowProcess>(
        std::vector<std::string>{"browse", "--proxy", m_proxy.proxyUrl()});
    EXPECT_TRUE(window->connected()) << "the browser window did not open its control socket";
    return window;
}

std::unique_ptr<BrowserWindowProcess>
BrowserWindowEnvironment::openPreferences(const std::string& identifier)
{
    auto window = std::make_unique<BrowserWindowProcess>(
        std::vector<std::string>{"show-preferences", identifier}, "preferences-");
    EXPECT_TRUE(window->connected()) << "the preferences window did not open its control socket";
    return window;
}

std::string BrowserWindowEnvironment::host(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{std::string(QM_TEST_LIBEXEC_DIR) + "/quillmere-browser-host"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto output = platform::runSubprocess(command).output;
    if (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

bool eventually(const std::function<bool()>& condition, double timeoutSeconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (Clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

std::vector<std::string>
BrowserWindowEnvironment::requested(const std::vector<std::string>& addresses) const
{
    std::vector<std::string> found;
    for (const auto& request : m_proxy.requests()) {
        if (std::find(addresses.begin(), addresses.end(), request) != addresses.end()) {
            found.push_back(request);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

Json BrowserWindowEnvironment::toolbarItem(BrowserWindowProcess& window)
{
    const auto state = window.command(Json{{"command", "toolbarState"}});
    if (!state.contains("items") || state["items"].empty()) {
        return Json();
    }
    return state["items"][0];
}

Json BrowserWindowEnvironment::extensionState(BrowserWindowProcess& window)
{
    const auto answer = window.command(Json{{"command", "popoverState"}});
    return answer.value("value", Json());
}

} // namespace qmtest
