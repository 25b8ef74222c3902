#include "platform/Workspace.h"

#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Subprocess.h"
#include "platform/UrlComponents.h"

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

bool isWebAddress(std::string_view url)
{
    const auto components = UrlComponents::parse(url);
    if (!components || !components->scheme || !components->host || components->host->empty()) {
        return false;
    }
    auto scheme = *components->scheme;
    std::ranges::transform(scheme, scheme.begin(),
                           [](unsigned char letter) { return std::tolower(letter); });
    return scheme == "http" || scheme == "https";
}

} // namespace

Workspace& Workspace::sharedWorkspace()
{
    static Workspace workspace;
    return workspace;
}

Workspace::Workspace(std::filesystem::path opener)
    : m_opener(std::move(opener))
{
}

void Workspace::setURLHandler(URLHandler handler)
{
    std::vector<std::string> waiting;
    {
        std::lock_guard lock(m_handling->mutex);
        m_handling->handler = std::move(handler);
        if (m_handling->handler) {
            waiting.swap(m_handling->waiting);
        }
    }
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
            handler = handling->handler;
        }
        if (handler) {
            handler(url);
        }
    });
}

bool Workspace::openURL(std::string_view url)
{
    if (!isWebAddress(url)) {
        generalLog().error("Workspace refused to open a URL that is no web address");
        return false;
    }
    globalQueue().async([opener = m_opener, url = std::string(url)] {
        const auto result = runSubprocess({opener.string(), url});
        if (!result.succeeded()) {
            generalLog().error("Workspace could not open a URL: the opener " +
                               result.description());
        }
    });
    return true;
}

} // namespace platform
