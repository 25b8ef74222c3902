/*
 * Relays PostgreSQL wire-protocol traffic between clients on the relay's own Unix socket and the
 * server's socket. An acceptor thread polls the listener and a stop eventfd. It pairs each
 * accepted client with a fresh server connection in a Link run by two threads. One thread splits
 * client bytes into whole messages so a chosen statement can be withheld. The other forwards
 * server bytes unchanged while scanning for the backend key data that names the server process.
 * The mutex guards the links, the hold text, the held id and each link's serverProcess and ended,
 * and the condition variable wakes waiters when any of them change.
 */
#include "support/PgRelay.h"

#include "platform/UnixSocketAddress.h"
#include "platform/io/WriteAll.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

namespace qmtest {
namespace {

namespace fs = std::filesystem;

// The codes of the untyped requests a client may send before its startup
// message, which is untyped too.
constexpr std::uint32_t kSslRequest = 80877103;
constexpr std::uint32_t kGssEncryptionRequest = 80877104;

// Reads four bytes at `at` as a big-endian unsigned number; callers check that at + 4 bytes are
// present.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < 4; ++index) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + index]);
    }
    return value;
}

// The server's socket in its folder (".s.PGSQL.<port>"); empty when none.
fs::path serverSocketIn(const fs::path& folder)
{
    std::error_code error;
    // A folder that cannot be listed leaves the iterator at its end, giving an empty path.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const auto name = entry.path().filename().string();
        // The lock file beside the socket shares the prefix and is skipped.
        if (name.starts_with(".s.PGSQL.") && !name.ends_with(".lock")) {
            return entry.path();
        }
    }
    return {};
}

platform::FileDescriptor connectTo(const fs::path& socket)
{
    const auto address = platform::unixSocketAddress(socket);
    // Any failing step, from resolving the address to connecting, yields a default descriptor.
    platform::FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!address || !connection.valid() ||
        ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address),
                  sizeof *address) != 0) {
        return {};
    }
    return connection;
}

// The bytes read, empty at the end or on a failure.
std::string receive(int socket)
{
    std::array<char, 8192> buffer{};
    ssize_t count = 0;
    // Retries only on EINTR. A closed peer (0) and any other error both give an empty string,
    // which ends the callers' loops.
    while ((count = ::recv(socket, buffer.data(), buffer.size(), 0)) < 0 && errno == EINTR) {
    }
    return count > 0 ? std::string(buffer.data(), static_cast<std::size_t>(count)) : std::string();
}

// Takes the server's whole messages from the front of `scanned`: the process
// id its key data ('K') names, nothing before it came.
std::optional<int> serverProcessIn(std::string& scanned)
{
    while (scanned.size() >= 5) {
        // A server message is a type byte, then a length that counts itself but not the type,
        // hence the + 1; e.g. length 12 makes a 13-byte message.
        const std::size_t size = bigEndian32(scanned, 1) + 1;
        if (scanned.size() < size) {
            break;
        }
        // Key data holds the process id in the four bytes after the header, and size >= 9 makes
        // sure they are there. Earlier messages are dropped from `scanned`, and an incomplete one
        // waits for more bytes.
        if (scanned[0] == 'K' && size >= 9) {
            return static_cast<int>(bigEndian32(scanned, 5));
        }
        scanned.erase(0, size);
    }
    return std::nullopt;
}

} // namespace

// Held through unique_ptr in a std::list, so its address stays fixed while its threads hold a
// reference to it.
struct PgRelay::Link {
    platform::FileDescriptor client;
    platform::FileDescriptor server;
    // Under the relay's mutex.
    std::optional<int> serverProcess;
    bool ended = false;
    std::thread fromClient;
    std::thread fromServer;
};

PgRelay::PgRelay(fs::path serverFolder)
    : m_serverFolder(std::move(serverFolder))
    , m_serverSocket(serverSocketIn(m_serverFolder))
    , m_stopSignal(::eventfd(0, EFD_CLOEXEC))
{
    // The relay's socket takes the server socket's file name in its own folder, so relayed() only
    // needs to swap the host folder.
    const auto address = platform::unixSocketAddress(m_folder.path() / m_serverSocket.filename());
    platform::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // On any failure m_listener stays invalid, ready() reports false and no acceptor starts.
    if (m_serverSocket.empty() || !m_stopSignal.valid() || !address || !listener.valid() ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) !=
            0 ||
        ::listen(listener.get(), 16) != 0) {
        return;
    }
    m_listener = std::move(listener);
    m_acceptor = std::thread([this] { acceptConnections(); });
}

PgRelay::~PgRelay()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so no link is added after it. Shutting both sockets wakes each relay
        // thread blocked in recv.
        m_stopping = true;
        for (const auto& link : m_links) {
            ::shutdown(link->client.get(), SHUT_RDWR);
            ::shutdown(link->server.get(), SHUT_RDWR);
        }
    }
    // Wakes a client thread that is waiting on a held statement.
    m_changed.notify_all();
    const std::uint64_t one = 1;
    (void)!::write(m_stopSignal.get(), &one, sizeof one);
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    // Nothing adds links any more.
    for (const auto& link : m_links) {
        // A held client thread returns here because m_stopping is now set.
        link->fromClient.join();
        link->fromServer.join();
    }
}

std::string PgRelay::relayed(const std::string& url) const
{
    const auto host = "host=" + m_serverFolder.string();
    auto through = url;
    // Only the first occurrence is replaced; a URL without that exact host text comes back
    // unchanged.
    if (const auto at = through.find(host); at != std::string::npos) {
        through.replace(at, host.size(), "host=" + m_folder.path().string());
    }
    return through;
}

void PgRelay::holdStatement(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_holdText = std::move(text);
    // Clears the previous result so awaitHeld waits for this hold.
    m_heldServerProcess.reset();
}

std::optional<int> PgRelay::awaitHeld()
{
    std::unique_lock lock(m_mutex);
    // Returns whatever is set after a minute. That is nullopt on timeout, and also when the held
    // link's key data had not yet arrived.
    m_changed.wait_for(lock, std::chrono::minutes(1),
                       [this] { return m_heldServerProcess.has_value(); });
    return m_heldServerProcess;
}

void PgRelay::acceptConnections()
{
    for (;;) {
        std::array<pollfd, 2> sources{
            {{m_listener.get(), POLLIN, 0}, {m_stopSignal.get(), POLLIN, 0}}};
        // A failed poll is retried rather than ending the loop.
        if (::poll(sources.data(), sources.size(), -1) < 0) {
            continue; // interrupted
        }
        // Stop is checked before accepting, so a pending client is left unaccepted once the relay
        // stops.
        if (sources[1].revents != 0) {
            return;
        }
        platform::FileDescriptor client(
            ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.valid()) {
            continue;
        }
        // Without a server the client's connection ends at once.
        auto server = connectTo(m_serverSocket);
        if (!server.valid()) {
            continue;
        }
        // Checked under the same lock the destructor sets m_stopping under, so every link added is
        // one it shuts down and joins.
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        // The threads capture this Link by reference; the list keeps it in place.
        auto& link = *m_links.emplace_back(std::make_unique<Link>());
        link.client = std::move(client);
        link.server = std::move(server);
        link.fromClient = std::thread([this, &link] { relayFromClient(link); });
        link.fromServer = std::thread([this, &link] { relayFromServer(link); });
    }
}

// Passes the client's messages on whole, one by one, until the one to hold.
void PgRelay::relayFromClient(Link& link)
{
    std::string pending;
    bool untyped = true; // the startup message and the requests before it
    for (auto bytes = receive(link.client.get()); !bytes.empty();
         bytes = receive(link.client.get())) {
        pending += bytes;
        for (;;) {
            // Untyped messages start with a four-byte length, typed ones have a type byte before
            // it. The length counts itself, so size = length + header - 4; e.g. a 'Q' with length
            // 20 is 21 bytes.
            const std::size_t header = untyped ? 4 : 5;
            if (pending.size() < header) {
                break;
            }
            const std::size_t size = bigEndian32(pending, header - 4) + header - 4;
            if (pending.size() < size) {
                break;
            }
            auto message = pending.substr(0, size);
            pending.erase(0, size);
            if (untyped) {
                const auto code = bigEndian32(message, 4);
                // After an SSL or GSSAPI request the next message is still untyped (the startup
                // message); once the startup message has passed, every message is typed.
                untyped = code == kSslRequest || code == kGssEncryptionRequest;
            } else if (holds(link, message[0], message.substr(5))) {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return link.ended || m_stopping; });
                return;
            }
            if (!platform::sendAll(link.server.get(), message)) {
                return;
            }
        }
    }
    ::shutdown(link.server.get(), SHUT_WR);
}

// Passes everything on as it comes, noting the server process's id first.
void PgRelay::relayFromServer(Link& link)
{
    std::string scanned;
    bool identified = false;
    for (auto bytes = receive(link.server.get()); !bytes.empty();
         bytes = receive(link.server.get())) {
        // Scanning stops once the key data is found; the bytes are forwarded unchanged either way.
        if (!identified) {
            scanned += bytes;
            if (const auto process = serverProcessIn(scanned)) {
                std::lock_guard lock(m_mutex);
                link.serverProcess = process;
                identified = true;
            }
        }
        if (!platform::sendAll(link.client.get(), bytes)) {
            break;
        }
    }
    ::shutdown(link.client.get(), SHUT_WR);
    // Marks the link ended so a client thread holding a statement is released.
    end(link);
}

bool PgRelay::holds(Link& link, char type, const std::string& body)
{
    std::lock_guard lock(m_mutex);
    // A simple query ('Q') or the parse of one ('P') with the text.
    if (m_holdText.empty() || (type != 'Q' && type != 'P') ||
        body.find(m_holdText) == std::string::npos) {
        return false;
    }
    // Clearing the text makes the hold one-shot: only the first matching statement is held.
    m_holdText.clear();
    // Nullopt when the server's key data has not reached this link yet.
    m_heldServerProcess = link.serverProcess;
    m_changed.notify_all();
    return true;
}

void PgRelay::end(Link& link)
{
    {
        std::lock_guard lock(m_mutex);
        link.ended = true;
    }
    m_changed.notify_all();
}

} // namespace qmtest
