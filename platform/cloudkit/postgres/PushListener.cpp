/*
 * Runs a background thread that keeps its own PostgreSQL connection listening on the user's push
 * channel and calls ring when notifications arrive. Each round connects, looks up the channel
 * name, issues LISTEN, rings once and then polls the socket until the connection breaks. On
 * failure it logs once per outage and waits for the RetryPause delay. Wakeup wraps an eventfd that
 * the destructor signals through stop(), so a blocked poll returns and the thread can be joined.
 */
#include "platform/cloudkit/postgres/PushListener.h"

#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/RetryPause.h"
#include "platform/cloudkit/postgres/PgConnection.h"
#include "platform/cloudkit/postgres/PgSchema.h"
#include "platform/cloudkit/postgres/PgSecrets.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::ck {
namespace {

// Bounds of the reconnect back-off, in seconds.
constexpr double kFirstRetrySeconds = 0.25;
constexpr double kLastRetrySeconds = 30;

} // namespace

// Held by shared_ptr so the delayed back-off callback in waitFor keeps it alive even if it fires
// after the listener is gone.
class PushListener::Wakeup : public std::enable_shared_from_this<Wakeup> {
public:
    Wakeup()
        : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~Wakeup()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    bool usable() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool stopping() const { return m_stopping; }

    void stop()
    {
        m_stopping = true;
        wake();
    }
    void wake()
    {
        // Each write adds one to the eventfd counter and makes it readable; several wakes collapse
        // into one read.
        const std::uint64_t one = 1;
        (void)!::write(m_fd, &one, sizeof one);
    }
    // Takes the wake-ups that came.
    void drain()
    {
        // One read returns and zeroes the whole counter. The fd is non-blocking, so with nothing
        // pending the read returns at once.
        std::uint64_t count = 0;
        (void)!::read(m_fd, &count, sizeof count);
    }
    // Waits for the back-off on the dispatch clock, or until stopped.
    void waitFor(double seconds)
    {
        // Drains first so an earlier wake does not end the wait immediately. The flag is reset
        // before the timer is scheduled, so the timer's setting of it cannot be overwritten.
        drain();
        m_backoffOver = false;
        after(seconds, globalQueue(), [self = shared_from_this()] {
            self->m_backoffOver = true;
            self->wake();
        });
        // A wake can come from either the timer or stop(); the loop test decides, and any other
        // wake just polls again.
        while (!m_stopping && !m_backoffOver) {
            pollfd wakeup{m_fd, POLLIN, 0};
            ::poll(&wakeup, 1, -1);
            drain();
        }
    }

private:
    int m_fd;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_backoffOver{false};
};

PushListener::PushListener(std::string url, std::function<void()> ring)
    : m_url(std::move(url))
    , m_ring(std::move(ring))
    , m_wakeup(std::make_shared<Wakeup>())
{
    if (!m_wakeup->usable()) {
        cloudLog().error("The cloud's doorbell cannot be made; pushes wait for the next one");
        return;
    }
    // Without a usable eventfd no thread starts, so the destructor has nothing to stop or join.
    m_thread = std::thread([this] { run(); });
}

PushListener::~PushListener()
{
    if (m_thread.joinable()) {
        m_wakeup->stop();
        m_thread.join();
    }
}

bool PushListener::listen(pg::PgConnection& connection)
{
    const auto channel = connection.exec(pg::kPushChannelQuery);
    if (!channel.ok() || channel.rows() != 1) {
        return false;
    }
    // The channel name comes from the server and is quoted as an identifier before it is placed in
    // LISTEN.
    const auto quoted = connection.quotedIdentifier(channel.text(0, 0));
    return quoted && connection.exec("LISTEN " + *quoted).ok();
}

void PushListener::serve(pg::PgConnection& connection)
{
    while (!m_wakeup->stopping()) {
        std::array<pollfd, 2> sources{
            {{connection.socket(), POLLIN, 0}, {m_wakeup->fd(), POLLIN, 0}}};
        if (::poll(sources.data(), sources.size(), -1) < 0) {
            continue; // interrupted
        }
        // A wake only interrupts the poll; the loop test decides whether serving stops.
        if (sources[1].revents != 0) {
            m_wakeup->drain();
            continue;
        }
        const auto notifications = connection.notifications();
        // A broken connection ends serve so that run reconnects. Any batch of notifications rings
        // once.
        if (!connection.ok()) {
            return;
        }
        if (!notifications.empty()) {
            m_ring();
        }
    }
}

void PushListener::run()
{
    RetryPause pause(kFirstRetrySeconds, kLastRetrySeconds);
    bool outage = false;
    while (!m_wakeup->stopping()) {
        pg::PgConnection connection(m_url);
        if (connection.ok() && listen(connection)) {
            pause.reset();
            outage = false;
            // Rings once as soon as listening begins, because PostgreSQL delivers no notification
            // sent before LISTEN.
            m_ring();
            serve(connection);
        }
        if (m_wakeup->stopping()) {
            return;
        }
        // Logged only on the first failure of an outage; a successful listen clears outage, so the
        // next outage is logged again.
        if (!outage) {
            cloudLog().error("The cloud's doorbell at " + pg::urlForLog(m_url) +
                             " is not listening: " + connection.errorMessage() +
                             "; it listens again after a pause");
            outage = true;
        }
        // Waits for pause.next() seconds, or less if stop() comes first.
        m_wakeup->waitFor(pause.next());
    }
}

} // namespace platform::ck
