#pragma once

#include "platform/DispatchQueue.h"
#include "platform/DistributedNotification.h"
#include "platform/Observation.h"
#include "platform/Paths.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Notifications between the processes of one user, without a daemon. Every
// centre that has observers binds a datagram socket of its own,
// "dn-<pid>-<random>.sock", in the home's socket folder and reads it on a thread of
// its own; a post sends one datagram to every such socket in the folder,
// removing those whose process is gone. A process's own posts reach its own
// observers the same way. Datagrams from other users and malformed ones are
// dropped with a log line.
class DistributedNotificationCenter {
    struct State;
    struct Observer;

public:
    using Handler = std::function<void(const DistributedNotification&)>;
    using Observation = platform::Observation;

    // Talks through the sockets in directory, which must belong to this user
    // and be closed to everyone else.
    explicit DistributedNotificationCenter(std::filesystem::path directory = socketDirectory());
    // Stops the receiving thread and removes the socket.
    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

    // The process's centre on the home's socket folder (socketDirectory()).
    static DistributedNotificationCenter& defaultCenter();

    // Returns once the datagrams are sent; observers get the notification
    // shortly after, on their queues. An observing process whose queue stays
    // full (stopped, stuck) misses it: it holds this centre's posts up once
    // for at most kReceiverPatience, and then not again until it takes a
    // datagram; logged once each time it falls behind. A name that is empty, texts that are not
    // UTF-8 or a notification larger than kMaximumDistributedNotificationSize
    // are not posted (logged).
    void post(std::string name, std::string object, PlistDictionary userInfo = {});

    // Observes name from the given object, or from every object with
    // std::nullopt. The handler runs on queue (by default the main queue),
    // which must outlive the observation and must not run tasks inline. When
    // the last observation of a centre goes, its socket goes too.
    [[nodiscard]] Observation addObserver(std::string name, std::optional<std::string> object,
                                          DispatchQueue& queue, Handler handler);
    [[nodiscard]] Observation addObserver(std::string name, std::optional<std::string> object,
                                          Handler handler);

private:
    std::shared_ptr<State> m_state;
};

} // namespace platform
