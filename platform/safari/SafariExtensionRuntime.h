#pragma once

#include "platform/FileDescriptor.h"
#include "platform/safari/SFSafariExtensionHandler.h"

#include <functional>
#include <memory>

namespace platform {

using SafariHandlerFactory = std::function<std::unique_ptr<SFSafariExtensionHandler>()>;

// A toolbar extension hosted by the browser window over a connected socket:
// the process's connection (SafariHostConnection::current) while it lives.
// Each hook gets a new handler from the factory; hooks run one at a time, in
// order, on a global queue. onEnded runs (on the connection's thread) when
// the window ends the connection.
class SafariExtensionRuntime {
public:
    SafariExtensionRuntime(FileDescriptor socket, SafariHandlerFactory factory,
                           std::function<void()> onEnded = {});
    // Waits for the hook that runs now (never call it from a hook), drops
    // those queued and ends the connection.
    ~SafariExtensionRuntime();
    SafariExtensionRuntime(const SafariExtensionRuntime&) = delete;
    SafariExtensionRuntime& operator=(const SafariExtensionRuntime&) = delete;

    void waitUntilEnded();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Whether the browser window started this process (its socket is descriptor
// 3); when not, says so on standard error.
bool requireBrowserWindow();

// The main function of a toolbar extension: hosted on descriptor 3, which the
// window passes; returns 0 when the window ends the connection, 1 when the
// process was not started by the window.
int safariExtensionMain(SafariHandlerFactory factory);

// The main thread's event loop of an extension that has one (its popover's).
struct ExtensionEventLoop {
    std::function<void()> run;  // returns once quit
    std::function<void()> quit; // called from any thread
};

// The same for an extension whose main thread runs an event loop: the loop
// runs until the window ends the connection, and again while the hook that
// runs then ends, so that hooks waiting for the main thread can end.
int safariExtensionMain(SafariHandlerFactory factory, ExtensionEventLoop loop);

} // namespace platform
