#pragma once

#include "platform/cloudkit/Backend.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform::ck {

namespace pg {
class PgConnection;
}

// The server's doorbell for one client: a listening connection of its own on
// its role's push channel, served by a thread of its own that the destructor
// stops and joins. It rings after each (re)connect, for the pushes that
// waited meanwhile, and on each notification, whose payload it ignores. A
// lost connection is made again after a back-off on the dispatch clock
// (0.25 s, doubling up to 30 s); the loss is logged once per outage.
class PushListener final : public PushDoorbell {
public:
    PushListener(std::string url, std::function<void()> ring);
    ~PushListener() override;
    PushListener(const PushListener&) = delete;
    PushListener& operator=(const PushListener&) = delete;

private:
    // Wakes the thread: to stop, or when a back-off is over. Shared with the
    // delayed work of the back-off, which may come after this object is gone.
    class Wakeup;

    void run();
    // Listens on the connection's channel; false when it could not.
    bool listen(pg::PgConnection& connection);
    // Rings for each notification until the connection is lost or the
    // listener stops.
    void serve(pg::PgConnection& connection);

    const std::string m_url;
    const std::function<void()> m_ring;
    const std::shared_ptr<Wakeup> m_wakeup;
    // Last: started when everything it uses is made, joined first.
    std::thread m_thread;
};

} // namespace platform::ck
