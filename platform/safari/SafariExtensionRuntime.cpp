/*
 * Runs a hosted toolbar extension. The constructor makes State the connection's sink, publishes
 * the connection as current, starts its reader and waits for the window's hello. Hook frames from
 * the reader queue in State, and a single drain task on the global queue runs them in order, with
 * a fresh handler for each. Validation and test hooks answer by request id through the connection.
 * The destructor stops draining before it clears the current connection and closes it. The two
 * main functions check descriptor 3 first and then keep the runtime alive until the window ends
 * the connection.
 */
#include "platform/safari/SafariExtensionRuntime.h"

#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/safari/SafariHostConnection.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace platform {

using namespace toolbar_protocol;

namespace {

// How long the extension waits for the window's hello before it goes on with defaults.
constexpr double kHelloWaitSeconds = 10;

// The frame is expected to carry "urls" as an array of strings.
std::vector<std::string> urlsOf(const Json& frame)
{
    return frame["urls"].get<std::vector<std::string>>();
}

std::optional<std::string> optionalText(const Json& value)
{
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

} // namespace

// State is shared so that a queued drain task can keep it alive. The weak self pointer lets hook()
// hand that task a strong reference.
struct SafariExtensionRuntime::State : SafariHostConnection::Sink {
    SafariHandlerFactory factory;
    std::function<void()> onEnded;
    std::shared_ptr<SafariHostConnection> connection;
    std::weak_ptr<State> self;

    std::mutex mutex;
    std::condition_variable endedSignal;
    std::condition_variable drained;
    std::deque<Json> hooks;
    bool draining = false;
    bool hasEnded = false;
    bool closed = false;

    void hook(const Json& frame) override
    {
        std::lock_guard lock(mutex);
        hooks.push_back(frame);
        // The draining flag keeps at most one drain task in flight, so hooks never overlap and
        // keep their arrival order.
        if (!draining) {
            draining = true;
            globalQueue().async([state = self.lock()] { state->drain(); });
        }
    }

    void ended() override
    {
        // Those who wait for the end find onEnded done.
        if (onEnded) {
            // onEnded runs before hasEnded is set, so waitUntilEnded returns only after onEnded
            // has finished.
            onEnded();
        }
        {
            std::lock_guard lock(mutex);
            hasEnded = true;
        }
        endedSignal.notify_all();
    }

    void drain()
    {
        for (;;) {
            Json frame;
            {
                std::lock_guard lock(mutex);
                // Setting closed stops the loop between hooks and discards the rest. Clearing
                // draining and notifying wakes the destructor.
                if (hooks.empty() || closed) {
                    hooks.clear();
                    draining = false;
                    drained.notify_all();
                    return;
                }
                frame = std::move(hooks.front());
                hooks.pop_front();
            }
            // The hook runs outside the lock, so hook() can keep queueing frames meanwhile.
            run(frame);
        }
    }

    void run(const Json& frame)
    {
        const auto handler = factory();
        // When the factory returns no handler, the hook is dropped, and any request id it carries
        // gets no reply.
        if (!handler) {
            return;
        }
        const std::string kind = frame["hook"].get<std::string>();
        if (kind == kHookMessage) {
            handler->messageReceivedWithName(frame["name"].get<std::string>(),
                                             SFSafariPage(frame["page"].get<std::int64_t>()),
                                             plistFromJson(frame["userInfo"]));
        } else if (kind == kHookValidate) {
            validate(*handler, frame);
        } else if (kind == kHookPopoverWillShow) {
            handler->popoverWillShowInWindow(SFSafariWindow(frame["window"].get<std::int64_t>()));
            if (const auto presenter = presenterOf(*handler)) {
                // The handler hears of the show before the presenter opens the popover. A missing
                // rect or windowRect is passed as null to rectangleFromJson.
                presenter->presentPopover(
                    PopoverAnchor{rectangleFromJson(frame.value("rect", Json())),
                                  rectangleFromJson(frame.value("windowRect", Json()))});
            }
        } else if (kind == kHookPopoverDidClose) {
            if (const auto presenter = presenterOf(*handler)) {
                // The presenter closes its window before the handler hears the popover closed,
                // which is the reverse of the show order.
                presenter->closePopover();
            }
            handler->popoverDidCloseInWindow(SFSafariWindow(frame["window"].get<std::int64_t>()));
        } else if (kind == kHookBlocked) {
            handler->contentBlockerWithIdentifier(frame["contentBlocker"].get<std::string>(),
                                                  urlsOf(frame),
                                                  SFSafariPage(frame["page"].get<std::int64_t>()));
        } else if (kind == kHookWillNavigate) {
            handler->pageWillNavigateToURL(SFSafariPage(frame["page"].get<std::int64_t>()),
                                           optionalText(frame.value("url", Json())));
        } else {
            // Any other kind is tried as a popover test hook. A kind unknown there too is ignored
            // without a reply.
            runPopoverTestHook(*handler, kind, frame);
        }
    }

    void validate(SFSafariExtensionHandler& handler, const Json& frame)
    {
        // The flag is shared with the callback, so that only its first call replies. A second call
        // returns at once.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        const auto id = frame["id"].get<std::int64_t>();
        handler.validateToolbarItemInWindow(
            SFSafariWindow(frame["window"].get<std::int64_t>()),
            [connection = connection, answered, id](bool enabled,
                                                    std::optional<std::string> badge) {
                if (answered->exchange(true)) {
                    return;
                }
                // The callback holds its own reference to the connection, so it stays callable
                // after the runtime is gone.
                connection->reply(
                    id, Json{{"enabled", enabled}, {"badge", badge ? Json(*badge) : Json()}});
            });
    }

    void runPopoverTestHook(SFSafariExtensionHandler& handler, const std::string& kind,
                            const Json& frame)
    {
        const auto id = frame["id"].get<std::int64_t>();
        // With no controller or no presenter, click and select answer false and the state answers
        // an empty object.
        const auto presenter = presenterOf(handler);
        if (kind == kHookPopoverClick) {
            connection->reply(id, presenter &&
                                      presenter->clickControl(frame["control"].get<std::string>()));
        } else if (kind == kHookPopoverSelect) {
            connection->reply(id, presenter &&
                                      presenter->selectEntry(frame["control"].get<std::string>(),
                                                             frame["index"].get<std::int64_t>()));
        } else if (kind == kHookPopoverState) {
            connection->reply(id, presenter ? jsonFromPlist(presenter->popoverState())
                                            : Json::object());
        }
    }

    static std::shared_ptr<SFSafariPopoverPresenter> presenterOf(SFSafariExtensionHandler& handler)
    {
        const auto controller = handler.popoverViewController();
        return controller ? controller->presenter() : nullptr;
    }
};

SafariExtensionRuntime::SafariExtensionRuntime(FileDescriptor socket, SafariHandlerFactory factory,
                                               std::function<void()> onEnded)
    : m_state(std::make_shared<State>())
{
    // self must be set before start(), because hook() locks it as soon as the reader delivers a
    // frame.
    m_state->self = m_state;
    m_state->factory = std::move(factory);
    m_state->onEnded = std::move(onEnded);
    m_state->connection = std::make_shared<SafariHostConnection>(std::move(socket));
    // The connection becomes current before the reader starts, so that code run from the first
    // hooks already finds it.
    SafariHostConnection::setCurrent(m_state->connection);
    m_state->connection->start(*m_state);
    // Blocks for up to 10 seconds until the hello arrives or the connection ends. The facts are
    // stored on the connection, and the returned copy is discarded.
    m_state->connection->facts(kHelloWaitSeconds);
}

SafariExtensionRuntime::~SafariExtensionRuntime()
{
    {
        // The hook that runs now ends first; those queued are dropped.
        std::unique_lock lock(m_state->mutex);
        m_state->closed = true;
        // Waiting for draining to clear means no hook runs once the current connection is cleared
        // below.
        m_state->drained.wait(lock, [this] { return !m_state->draining; });
    }
    SafariHostConnection::setCurrent(nullptr);
    // Answers that handlers give later go nowhere.
    m_state->connection->close();
}

void SafariExtensionRuntime::waitUntilEnded()
{
    std::unique_lock lock(m_state->mutex);
    // Returns once ended() has run, which happens when the reader loop ends.
    m_state->endedSignal.wait(lock, [this] { return m_state->hasEnded; });
}

namespace {

constexpr int kHostSocket = 3;

} // namespace

bool requireBrowserWindow()
{
    int type = 0;
    socklen_t length = sizeof(type);
    // getsockopt fails when descriptor 3 is not open or is not a socket. A non-stream socket is
    // rejected as well.
    if (getsockopt(kHostSocket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
        std::cerr << "This extension runs only inside the browser window.\n";
        return false;
    }
    return true;
}

int safariExtensionMain(SafariHandlerFactory factory)
{
    if (!requireBrowserWindow()) {
        return 1;
    }
    // The runtime takes ownership of descriptor 3 and lives until this function returns.
    SafariExtensionRuntime runtime(FileDescriptor(kHostSocket), std::move(factory));
    runtime.waitUntilEnded();
    return 0;
}

int safariExtensionMain(SafariHandlerFactory factory, ExtensionEventLoop loop)
{
    if (!requireBrowserWindow()) {
        return 1;
    }
    // The loop's quit is passed as onEnded, so the first run() returns when the window ends the
    // connection.
    auto runtime = std::make_unique<SafariExtensionRuntime>(FileDescriptor(kHostSocket),
                                                            std::move(factory), loop.quit);
    loop.run();
    // Ending the runtime waits for the hook that runs now, which may wait for
    // the main thread: the loop serves it meanwhile.
    std::thread closer([&runtime, &loop] {
        // Destroying the runtime waits for the running hook. It does so on this thread while the
        // main thread serves the loop again, and quit then releases the second run().
        runtime.reset();
        loop.quit();
    });
    loop.run();
    closer.join();
    return 0;
}

} // namespace platform
