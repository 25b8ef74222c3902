#pragma once

#include "platform/FileDescriptor.h"
#include "platform/safari/ToolbarProtocol.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace platform {

// What the browser told the extension first.
struct SafariHostFacts {
    std::optional<std::int64_t> servicesVersion;
    bool toolbarItemTakesImage = true;
    bool popoverDismissable = true;
};

// The extension's end of its connection to the browser window
// (ToolbarProtocol.h). Frames are read on a thread of the connection's own;
// replies to requests are delivered on that thread, hooks go to the sink
// (also on that thread: the sink moves them on). Writes may come from any
// thread. When the window ends the connection, waiting requests complete
// with null and the sink hears ended().
class SafariHostConnection {
public:
    using Json = toolbar_protocol::Json;
    // The reply's value; null when the connection ended without one.
    using ValueHandler = std::function<void(const Json* value)>;

    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void hook(const Json& frame) = 0;
        virtual void ended() = 0;
    };

    explicit SafariHostConnection(FileDescriptor socket);
    // Ends the connection (close()).
    ~SafariHostConnection();
    SafariHostConnection(const SafariHostConnection&) = delete;
    SafariHostConnection& operator=(const SafariHostConnection&) = delete;

    void start(Sink& sink);
    // Ends the connection and joins the reader (on the reader itself, it
    // ends with the read). Waiting requests complete with nothing; later
    // writes go nowhere.
    void close();

    // Sends a request with the given fields; the handler gets the reply's
    // value, or nothing when the connection ends first.
    void request(std::string_view kind, Json fields, ValueHandler handler);
    void command(std::string_view kind, Json fields = Json::object());
    void reply(std::int64_t id, Json value);

    // The hello facts, waiting at most the given seconds for them; the
    // defaults when none came.
    SafariHostFacts facts(double waitSeconds = 0);

    bool isOpen() const;

    // The connection of a hosted extension process; null when not hosted.
    static std::shared_ptr<SafariHostConnection> current();
    static void setCurrent(std::shared_ptr<SafariHostConnection> connection);

private:
    void read();
    void receive(const Json& frame);
    void send(const Json& frame);
    void endPending();

    FileDescriptor m_socket;
    Sink* m_sink = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_helloArrived;
    std::optional<SafariHostFacts> m_facts;
    std::map<std::int64_t, ValueHandler> m_pending;
    std::int64_t m_nextId = 1;
    bool m_open = true;
    std::mutex m_writeMutex;
    std::thread m_reader; // last: joined before the rest goes
};

} // namespace platform
