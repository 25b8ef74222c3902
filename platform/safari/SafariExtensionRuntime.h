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

// The main function of a toolbar extension: hosted on descriptor 3, which the
// window passes; returns 0 when the window ends the connection, 1 when the
// process was not started by the window.
int safariExtensionMain(SafariHandlerFactory factory);

} // namespace platform
