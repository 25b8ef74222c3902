/*
 * Routes URLs in two directions. Text of the application's scheme goes to a running instance over
 * the single-instance channel, or starts the program with it. http and https addresses go to an
 * external opener. Both run on the global queue and report their outcome through the caller's
 * callback. URLs reaching this process wait in the shared Handling until a handler is set; they
 * are then posted to the main queue, where the handler current at that moment is called.
 */
#include "platform/Workspace.h"

#include "platform/Bundle.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SingleInstanceClient.h"
#include "platform/Subprocess.h"
#include "platform/UrlComponents.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace platform {
namespace {

std::string lowercased(std::string text)
{
    // The lambda takes unsigned char, which keeps std::tolower defined for bytes above 0x7F.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char letter) { return std::tolower(letter); });
    return text;
}

bool isWebAddress(std::string_view url)
{
    const auto components = UrlComponents::parse(url);
    // Without a non-empty host the address is refused, even when its scheme is http or https.
    if (!components || !components->scheme || !components->host || components->host->empty()) {
        return false;
    }
    const auto scheme = lowercased(*components->scheme);
    return scheme == "http" || scheme == "https";
}

bool isApplicationURL(std::string_view url)
{
    const auto components = UrlComponents::parse(url);
    // Only the scheme is compared, case-insensitively; the rest of the URL is passed on unchanged.
    return components && components->scheme &&
           lowercased(*components->scheme) == Workspace::kApplicationScheme;
}

// To the running program, or a new one started with the URL; whether it
// reached one.
bool openApplicationURL(const std::filesystem::path& application, const std::string& url)
{
    switch (sendToRunningInstance({SingleInstanceMessage::Kind::url, url})) {
    case InstanceDelivery::delivered:
        return true;
    case InstanceDelivery::tooLong:
        generalLog().error("Workspace could not hand a URL to the running application: "
                           "it is too long");
        return false;
    case InstanceDelivery::failed:
        generalLog().error("Workspace could not hand a URL to the running application");
        return false;
    case InstanceDelivery::noInstance:
        break;
    }
    // An empty path, the default, means the bundle's main executable.
    const auto program = application.empty() ? Bundle::applicationExecutable() : application;
    const auto start = startDetached({program.string(), url});
    if (!start.started) {
        generalLog().error("Workspace could not start the application: " +
                           std::generic_category().message(start.error));
    }
    return start.started;
}

// With the opener; whether it reported success.
bool openWebAddress(const std::filesystem::path& opener, const std::string& url)
{
    const auto result = runSubprocess({opener.string(), url});
    if (!result.succeeded()) {
        generalLog().error("Workspace could not open a URL: the opener " + result.description());
    }
    return result.succeeded();
}

} // namespace

Workspace& Workspace::sharedWorkspace()
{
    static Workspace workspace;
    return workspace;
}

Workspace::Workspace(std::filesystem::path opener, std::filesystem::path application)
    : m_opener(std::move(opener))
    , m_application(std::move(application))
{
}

void Workspace::setURLHandler(URLHandler handler)
{
    std::vector<std::string> waiting;
    {
        std::lock_guard lock(m_handling->mutex);
        m_handling->handler = std::move(handler);
        // Installing an empty handler leaves the queued URLs waiting for a later non-empty one.
        if (m_handling->handler) {
            waiting.swap(m_handling->waiting);
        }
    }
    // Dispatched after the lock is released; each dispatch posts to the main queue in list order.
    for (auto& url : waiting) {
        dispatchToHandler(m_handling, std::move(url));
    }
}

void Workspace::deliverURL(std::string url)
{
    {
        std::lock_guard lock(m_handling->mutex);
        if (!m_handling->handler) {
            m_handling->waiting.push_back(std::move(url));
            return;
        }
    }
    dispatchToHandler(m_handling, std::move(url));
}

void Workspace::dispatchToHandler(const std::shared_ptr<Handling>& handling, std::string url)
{
    mainQueue().async([handling, url = std::move(url)] {
        URLHandler handler;
        {
            std::lock_guard lock(handling->mutex);
            // The handler is copied under the lock and called outside it, so the handler may
            // itself call setURLHandler or deliverURL without blocking on the mutex.
            handler = handling->handler;
        }
        if (handler) {
            handler(url);
        }
    });
}

bool Workspace::openURL(std::string_view url, OpenedHandler opened)
{
    const auto finish = [opened = std::move(opened)](bool result) {
        if (opened) {
            opened(result);
        }
    };
    // Application URLs are checked first and need no host.
    if (isApplicationURL(url)) {
        // The paths and the URL are copied into the task, which may run after the caller's
        // string_view is gone.
        globalQueue().async([application = m_application, url = std::string(url), finish] {
            finish(openApplicationURL(application, url));
        });
        return true;
    }
    if (!isWebAddress(url)) {
        generalLog().error("Workspace refused to open a URL that is no web address");
        // A refused URL still reports false through the callback, from the global queue like every
        // other outcome.
        globalQueue().async([finish] { finish(false); });
        return false;
    }
    globalQueue().async([opener = m_opener, url = std::string(url), finish] {
        finish(openWebAddress(opener, url));
    });
    return true;
}

} // namespace platform
