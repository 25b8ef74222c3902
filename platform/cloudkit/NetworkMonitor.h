#pragma once

#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/PollTimer.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

namespace platform::ck {

// Network reachability as the stand-in plays it: looks at the home's network
// switch every kCloudPollSeconds and tells the handler, on a global queue,
// each state the switch went through since the last look (a switch turned
// off and on again between two looks is told off, then on). Whoever plays
// the application delegate turns that into "networkChanged".
class NetworkMonitor {
public:
    using Handler = std::function<void(bool online)>;

    // The home whose switch it watches; nothing: the data root at each look.
    explicit NetworkMonitor(Handler handler,
                            std::optional<std::filesystem::path> home = std::nullopt);

    // As last seen.
    bool isOnline() const { return m_online; }

private:
    NetworkSwitch switchNow() const;
    void look();

    Handler m_handler;
    std::optional<std::filesystem::path> m_home;
    // Of the timer's task, which runs one at a time.
    NetworkSwitch m_seen;
    std::atomic<bool> m_online;
    // Last: it uses the members above.
    PollTimer m_timer;
};

} // namespace platform::ck
