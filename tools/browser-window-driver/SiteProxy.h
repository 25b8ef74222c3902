#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm {

// An HTTP proxy on 127.0.0.1 that serves a site of its own to the browser
// window (`browse --proxy`): every request the browser makes comes here as
// "GET http://host/path". It records each address and answers from its table
// (404 for anything else). Used by the window's tests and pictures.
class SiteProxy {
public:
    struct Resource {
        std::string contentType;
        std::string body;
    };

    // address ("http://host/path") -> resource
    explicit SiteProxy(std::map<std::string, Resource> site);
    ~SiteProxy();
    SiteProxy(const SiteProxy&) = delete;
    SiteProxy& operator=(const SiteProxy&) = delete;

    std::string proxyUrl() const;
    // Every address asked for so far, in order.
    std::vector<std::string> requests() const;
    void clearRequests();

private:
    void serve();
    void answer(int connection);

    std::map<std::string, Resource> m_site;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping = false;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace qm
