/*
 * Serves the proxy's table to the browser on a background thread. The constructor binds a loopback
 * listener on a port the system picks, then starts serve(). serve() polls the listener and answers
 * one connection at a time: answer() reads the request head, records its address under m_mutex for
 * requests(), and writes one reply before the connection is closed. The destructor sets
 * m_stopping, joins the thread and only then closes the listener, so serve() never polls a closed
 * descriptor.
 */
#include "tools/browser-window-driver/SiteProxy.h"

#include "platform/io/WriteAll.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qm {

namespace {

// Reads the request head (up to the blank line), at most 64 KiB, waiting at most 5 s.
std::string readHead(int connection)
{
    std::string head;
    char buffer[4096];
    // Stops at the first blank line, at 64 KiB, after 5 s of silence or when the peer closes; a
    // cut-short head still goes to answer() as it is.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd entry{connection, POLLIN, 0};
        if (poll(&entry, 1, 5000) <= 0) {
            break;
        }
        const ssize_t count = recv(connection, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(count));
    }
    return head;
}

} // namespace

SiteProxy::SiteProxy(std::map<std::string, Resource> site)
    : m_site(std::move(site))
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address asks for port 0, so the system picks a free port; getsockname reads it
    // back for m_port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the site proxy cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

SiteProxy::~SiteProxy()
{
    m_stopping = true;
    m_thread.join();
    close(m_listener);
}

std::string SiteProxy::proxyUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> SiteProxy::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void SiteProxy::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void SiteProxy::serve()
{
    while (!m_stopping) {
        pollfd entry{m_listener, POLLIN, 0};
        // The 50 ms wait limits how long the destructor waits for the loop to see m_stopping.
        if (poll(&entry, 1, 50) <= 0) {
            continue;
        }
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            answer(connection);
            close(connection);
        }
    }
}

void SiteProxy::answer(int connection)
{
    const auto head = readHead(connection);
    // "GET http://host/path HTTP/1.1"
    const auto firstSpace = head.find(' ');
    const auto secondSpace = head.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) {
        return;
    }
    const auto address = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the lookup, so addresses that get a 404 also appear in requests().
        m_requests.push_back(address);
    }
    const auto found = m_site.find(address);
    const std::string status = found == m_site.end() ? "404 Not Found" : "200 OK";
    const std::string body = found == m_site.end() ? "" : found->second.body;
    const std::string type = found == m_site.end() ? "text/plain" : found->second.contentType;
    // A browser that closed the connection early no longer wants the answer.
    static_cast<void>(platform::sendAll(
        connection, "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                        "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body));
}

} // namespace qm
