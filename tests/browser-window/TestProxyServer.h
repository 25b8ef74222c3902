#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qmtest {

// An HTTP proxy on 127.0.0.1 that serves the test site itself: every request
// the browser makes comes here as "GET http://host/path". It records each
// address and answers from its table (404 for anything else).
class TestProxyServer {
public:
    struct Resource {
        std::string contentType;
        std::string body;
    };

    // address ("http://host/path") -> resource
    explicit TestProxyServer(std::map<std::string, Resource> site);
    ~TestProxyServer();
    TestProxyServer(const TestProxyServer&) = delete;
    TestProxyServer& operator=(const TestProxyServer&) = delete;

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

} // namespace qmtest
