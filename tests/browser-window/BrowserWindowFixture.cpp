/*
 * Builds what the browser-window tests run against: a proxy that serves a fixed test site from an
 * address table; a resource folder of links to the bundle's entries, optionally with a test page
 * script; and environment settings pointing the host program at the helper folder and the
 * resources. The settings live as ScopedEnvironment objects for as long as the environment does,
 * so every window process started through openWindow, openPreferences or host inherits them. The
 * query helpers read the proxy's request log, or send JSON commands over a window's control socket
 * and pick fields out of the answers.
 */
#include "BrowserWindowFixture.h"

#include "platform/Bundle.h"
#include "platform/Subprocess.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qmtest {

namespace {

using Clock = std::chrono::steady_clock;

// Besides loading its own style and script, the page loads the three addresses of adAddresses. Its
// inline script records in data-handler whether the message handler is reachable and tries to post
// a "forged" message through it; the tests expect "hidden" and no forged message.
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
         "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
         "D\x01\x00;",
         43);

// Elements to pick: ids once and twice, an image in a link, repeated tags.
constexpr const char* kPicksHtml = R"(<!doctype html>
<html><head><title>Picks</title></head><body>
<div id="1abc">an id that starts with a digit</div>
<div class="twice" id="twice">one</div><div class="twice" id="twice">two</div>
<section id="box"><p>first</p><p>second</p></section>
<a id="to-ad" href="/landing.html"><img id="linked" src="images/pic.gif" width="20" height="20"></a>
</body></html>
)";

// The listener lets a test tell from data-pointer which half of the page the pointer last moved
// in.
constexpr const char* kCoverHtml = R"(<!doctype html>
<html><head><title>Cover</title></head><body>
<div id="cover" style="position: fixed; inset: 0; background: #eee">the whole page</div>
<script>
  addEventListener("mousemove", event => {
    document.body.dataset.pointer = event.clientY < innerHeight / 2 ? "top" : "bottom";
  });
</script>
</body></html>
)";

// Maps each address to a content type and body. The picks page's relative images/pic.gif resolves
// against first.test to the entry below, so every address the three pages request has an answer.
std::map<std::string, qm::SiteProxy::Resource> testSite()
{
    return {
        {kPage, {"text/html", kPageHtml}},
        {kPicksPage, {"text/html", kPicksHtml}},
        {kCoverPage, {"text/html", kCoverHtml}},
        {"http://first.test/images/pic.gif", {"image/gif", kGif}},
        {"http://first.test/style.css", {"text/css", "h1 { color: #333; }"}},
        {"http://first.test/app.js", {"text/javascript", "window.firstParty = true;"}},
        {"http://ad.doubleclick.net/banner.gif", {"image/gif", kGif}},
        {"http://pagead2.googlesyndication.com/pagead/show_ads.js",
         {"text/javascript", "window.adShown = true;"}},
        {"http://www.googleadservices.com/frame.html",
         {"text/html", "<html><body>an ad frame</body></html>"}},
    };
}

// The bundle's resources, each entry linked, with the page script in place
// of the toolbar's own.
void makeResources(const std::filesystem::path& overlay,
                   const std::optional<std::filesystem::path>& pageScript)
{
    // Each entry of the bundle's resource folder becomes a link in the overlay, so the host sees
    // the real resources without copying them.
    const auto bundle = platform::Bundle::resourceDirectory();
    for (const auto& entry : std::filesystem::directory_iterator(bundle)) {
        // The toolbar entry is left out only when a page script replaces it; otherwise it is
        // linked like the rest.
        if (!(pageScript && entry.path().filename() == "toolbar")) {
            std::filesystem::create_symlink(entry.path(), overlay / entry.path().filename());
        }
    }
    if (pageScript) {
        // The overlay's toolbar folder then holds only the given script, under the name
        // page-script.js.
        std::filesystem::create_directories(overlay / "toolbar");
        std::filesystem::copy_file(*pageScript, overlay / "toolbar" / "page-script.js");
    }
}

} // namespace

const std::vector<std::string>& adAddresses()
{
    // Built once on first use; the order is the one used in the page, while tests compare sorted
    // copies.
    static const std::vector<std::string> addresses{
        "http://ad.doubleclick.net/banner.gif",
        "http://pagead2.googlesyndication.com/pagead/show_ads.js",
        "http://www.googleadservices.com/frame.html",
    };
    return addresses;
}

const std::vector<std::string>& firstPartyAddresses()
{
    // The page itself counts as a first-party request, next to its style and script.
    static const std::vector<std::string> addresses{kPage, "http://first.test/style.css",
                                                    "http://first.test/app.js"};
    return addresses;
}

// Starts the host program from the helper folder with the given command. The socket prefix names
// the control socket to connect to, window- by default.
BrowserWindowProcess::BrowserWindowProcess(const std::filesystem::path& libexec,
                                           const std::vector<std::string>& command,
                                           const std::string& socketPrefix)
    : qm::BrowserWindowClient(libexec / "quillmere-browser-host", command, socketPrefix)
{
}

// Attaches to a window that is already running, found by its process id, such as one the platform
// call opened.
BrowserWindowProcess::BrowserWindowProcess(pid_t started, const std::string& socketPrefix)
    : qm::BrowserWindowClient(started, socketPrefix)
{
}

BrowserWindowProcess::~BrowserWindowProcess()
{
    // A window that does not close when its object is destroyed fails the test that owned it.
    EXPECT_TRUE(close()) << "the browser window did not close";
}

BrowserWindowEnvironment::BrowserWindowEnvironment(std::filesystem::path libexec,
                                                   std::optional<std::filesystem::path> pageScript)
    : m_libexec(std::move(libexec))
    , m_proxy(testSite())
{
    // The settings change this process's environment, so only processes started after this point
    // receive them.
    m_environment.push_back(
        std::make_unique<ScopedEnvironment>("QUILLMERE_LIBEXEC", m_libexec.string()));
    // The overlay is filled before QUILLMERE_RESOURCES points at it.
    makeResources(m_resources.path(), pageScript);
    m_environment.push_back(
        std::make_unique<ScopedEnvironment>("QUILLMERE_RESOURCES", m_resources.path().string()));
    m_environment.push_back(
        std::make_unique<ScopedEnvironment>("QUILLMERE_EXTENSION_TIMEOUT", "10"));
    // The windows keep GTK's accessibility on; the tests have no accessibility
    // bus of their own for it to start.
    m_environment.push_back(std::make_unique<ScopedEnvironment>("GTK_A11Y", "none"));
    // Xvfb has no GPU: GTK's GL renderer would draw every frame in software,
    // a quarter of a window test's processor time; its cairo renderer draws
    // the same widgets.
    m_environment.push_back(std::make_unique<ScopedEnvironment>("GSK_RENDERER", "cairo"));
}

BrowserWindowEnvironment::~BrowserWindowEnvironment()
{
    // Undoes the settings last first, the reverse of the order the constructor made them in; a
    // vector's own destruction does not promise that order.
    while (!m_environment.empty()) {
        m_environment.pop_back();
    }
}

std::unique_ptr<BrowserWindowProcess> BrowserWindowEnvironment::openWindow()
{
    // The proxy's address is passed on, so every page the window loads is fetched through the test
    // site's table.
    auto window = std::make_unique<BrowserWindowProcess>(
        m_libexec, std::vector<std::string>{"browse", "--proxy", m_proxy.proxyUrl()});
    EXPECT_TRUE(window->connected()) << "the browser window did not open its control socket";
    return window;
}

std::unique_ptr<BrowserWindowProcess>
BrowserWindowEnvironment::openPreferences(const std::string& identifier,
                                          const std::optional<std::string>& centredOn)
{
    std::vector<std::string> arguments{"show-preferences", identifier};
    // The optional rectangle argument follows the identifier, as in show-preferences IDENTIFIER
    // RECTANGLE.
    if (centredOn) {
        arguments.push_back(*centredOn);
    }
    auto window = std::make_unique<BrowserWindowProcess>(m_libexec, arguments, "preferences-");
    EXPECT_TRUE(window->connected()) << "the preferences window did not open its control socket";
    return window;
}

std::string BrowserWindowEnvironment::host(const std::vector<std::string>& arguments)
{
    // The host program is the first element of the command, and the caller's arguments follow it.
    std::vector<std::string> command{(m_libexec / "quillmere-browser-host").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto output = platform::runSubprocess(command).output;
    // Drops one trailing newline, so an answer of "OK\n" becomes "OK".
    if (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

bool eventually(const std::function<bool()>& condition, double timeoutSeconds)
{
    // Polls every 50 ms until the deadline. After the deadline it checks once more, so a condition
    // that came true during the last sleep still counts; with a timeout of 0 it checks exactly
    // once.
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
    // Keeps only requests that are in the list, then sorts them and drops repeats. Requests a, b,
    // a against the list {a} give [a], so a reload's second fetch does not change the result.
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
    // Returns null JSON when there is no toolbar item, so a field looked up on the result is null
    // instead of the lookup failing.
    const auto state = window.command(Json{{"command", "toolbarState"}});
    if (!state.contains("items") || state["items"].empty()) {
        return Json();
    }
    return state["items"][0];
}

Json BrowserWindowEnvironment::extensionState(BrowserWindowProcess& window)
{
    // The popoverState answer's value field, or null JSON when it has none.
    const auto answer = window.command(Json{{"command", "popoverState"}});
    return answer.value("value", Json());
}

} // namespace qmtest
