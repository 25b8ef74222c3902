/*
 * Speaks the line-based frame protocol with the browser over a socket. A reader thread checks each
 * line and routes it: hello frames fill the facts, replies go to the handler waiting on their id,
 * and everything else goes to the sink as a hook. Requests register a handler under a fresh id
 * before sending. Each handler still waiting when the connection ends is called with null. The
 * process-wide current connection lives behind its own mutex.
 */
#include "platform/safari/SafariHostConnection.h"

#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/NoDestructor.h"
#include "platform/io/WriteAll.h"
#include "platform/safari/LineStream.h"

#include <chrono>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace toolbar_protocol;

const Logger& connectionLog()
{
    static const Logger log("safari");
    return log;
}

struct CurrentConnection {
    std::mutex mutex;
    std::shared_ptr<SafariHostConnection> connection;
};

CurrentConnection& currentConnection()
{
    // NoDestructor keeps the slot alive during process exit, so late calls to current() still find
    // it.
    static NoDestructor<CurrentConnection> current;
    return current.get();
}

} // namespace

SafariHostConnection::SafariHostConnection(FileDescriptor socket)
    : m_socket(std::move(socket))
{
}

SafariHostConnection::~SafariHostConnection()
{
    close();
}

// Shutting the socket down first wakes the reader from its blocking read, so the join below can
// return.
void SafariHostConnection::close()
{
    ::shutdown(m_socket.get(), SHUT_RDWR);
    if (m_reader.joinable()) {
        // The last owner may be an answer running on the reader itself, which
        // cannot join itself: the global queue joins it once it has returned.
        if (m_reader.get_id() == std::this_thread::get_id()) {
            globalQueue().async(
                [reader = std::make_shared<std::thread>(std::move(m_reader))] { reader->join(); });
        } else {
            m_reader.join();
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // m_open is cleared before pending handlers are ended, so a request made now fails at once
        // instead of waiting forever.
        m_open = false;
    }
    endPending();
}

void SafariHostConnection::start(Sink& sink)
{
    // The sink is borrowed, not owned, and must stay alive while the reader runs.
    m_sink = &sink;
    m_reader = std::thread([this] { read(); });
}

void SafariHostConnection::read()
{
    const auto end = readLines(m_socket.get(), [this](std::string_view line) {
        std::string why;
        if (const auto frame = checkFrame(line, Sender::host, &why)) {
            receive(*frame);
        } else {
            // A bad frame is logged and skipped, and reading goes on.
            connectionLog().error("Dropped a frame from the browser: " + why);
        }
    });
    if (end == LineStreamEnd::broken) {
        connectionLog().error("The browser sent a frame over the limit; the connection ends");
    }
    {
        std::lock_guard lock(m_mutex);
        // Clearing m_open under the mutex, then notifying, wakes any facts() wait at once instead
        // of letting it run out its time.
        m_open = false;
    }
    m_helloArrived.notify_all();
    ::shutdown(m_socket.get(), SHUT_RDWR);
    // Pending requests fail with null before the sink hears of the end.
    endPending();
    if (m_sink) {
        m_sink->ended();
    }
}

void SafariHostConnection::receive(const Json& frame)
{
    const auto& type = frame["type"];
    if (type == kTypeHello) {
        SafariHostFacts facts;
        // A missing or null servicesVersion leaves the version empty. The other two flags are read
        // unconditionally.
        if (const auto& version = frame.value("servicesVersion", Json()); !version.is_null()) {
            facts.servicesVersion = version.get<std::int64_t>();
        }
        facts.toolbarItemTakesImage = frame["toolbarItemTakesImage"].get<bool>();
        facts.popoverDismissable = frame["popoverDismissable"].get<bool>();
        {
            std::lock_guard lock(m_mutex);
            m_facts = facts;
        }
        m_helloArrived.notify_all();
    } else if (type == kTypeReply) {
        ValueHandler handler;
        {
            std::lock_guard lock(m_mutex);
            const auto waiting = m_pending.find(frame["id"].get<std::int64_t>());
            if (waiting == m_pending.end()) {
                // A late or duplicate id finds no entry and is ignored.
                return; // nobody waits for it
            }
            // The handler is taken out under the lock but called after it, so it may make new
            // requests without deadlock.
            handler = std::move(waiting->second);
            m_pending.erase(waiting);
        }
        handler(&frame["value"]);
    } else if (m_sink) {
        m_sink->hook(frame);
    }
}

void SafariHostConnection::endPending()
{
    std::map<std::int64_t, ValueHandler> pending;
    {
        std::lock_guard lock(m_mutex);
        // The swap empties the map under the lock. Each taken handler is then called once with
        // null outside it.
        pending.swap(m_pending);
    }
    for (auto& [id, handler] : pending) {
        handler(nullptr);
    }
}

void SafariHostConnection::send(const Json& frame)
{
    const auto line = encodeFrame(frame);
    if (!line) {
        connectionLog().error("A frame for the browser is over the limit and is not sent");
        return;
    }
    // A write mutex separate from m_mutex keeps lines from different threads from interleaving. A
    // failed write is only logged.
    std::lock_guard lock(m_writeMutex);
    if (!sendAll(m_socket.get(), *line)) {
        connectionLog().debug("The browser's connection is closed");
    }
}

void SafariHostConnection::request(std::string_view kind, Json fields, ValueHandler handler)
{
    std::int64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_open) {
            // When the connection is closed, the handler is called with null right away on the
            // caller's thread. The handler was not moved in this case, so it is still valid there.
            id = -1;
        } else {
            // Ids grow by one for each request, so a reply matches exactly one waiting handler.
            id = m_nextId++;
            m_pending.emplace(id, std::move(handler));
        }
    }
    if (id < 0) {
        handler(nullptr);
        return;
    }
    fields["type"] = kTypeRequest;
    fields["request"] = kind;
    fields["id"] = id;
    send(fields);
}

void SafariHostConnection::command(std::string_view kind, Json fields)
{
    fields["type"] = kTypeCommand;
    fields["command"] = kind;
    send(fields);
}

void SafariHostConnection::reply(std::int64_t id, Json value)
{
    send(Json{{"type", kTypeReply}, {"id", id}, {"value", std::move(value)}});
}

SafariHostFacts SafariHostConnection::facts(double waitSeconds)
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before any waiting, so a hello that already arrived returns at
    // once. A waitSeconds of 0 returns the current facts or the defaults.
    m_helloArrived.wait_for(lock, std::chrono::duration<double>(waitSeconds),
                            [this] { return m_facts.has_value() || !m_open; });
    return m_facts.value_or(SafariHostFacts{});
}

bool SafariHostConnection::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

std::shared_ptr<SafariHostConnection> SafariHostConnection::current()
{
    auto& current = currentConnection();
    std::lock_guard lock(current.mutex);
    return current.connection;
}

void SafariHostConnection::setCurrent(std::shared_ptr<SafariHostConnection> connection)
{
    auto& current = currentConnection();
    std::lock_guard lock(current.mutex);
    current.connection = std::move(connection);
}

} // namespace platform
