#pragma once

#include "platform/SingleInstanceMessage.h"

#include <chrono>
#include <filesystem>

namespace platform {

// Where the running program listens for later launches ("Quillmere.socket"),
// and the lock under which a launch decides whether it is the first
// ("Quillmere.lock"), both in the runtime folder.
std::filesystem::path singleInstanceSocketPath();
std::filesystem::path singleInstanceLockPath();

enum class InstanceDelivery {
    delivered,  // the instance acknowledged the message
    noInstance, // nothing listens at the socket (none there, or a dead one)
    failed,     // it did not answer in time, refused the message, or runs as another user
};

// Hands the message to the instance listening at the socket and waits for
// its acknowledgement. The launch of the program and the workspace's opening
// of the application's URLs share it.
InstanceDelivery
sendToRunningInstance(const SingleInstanceMessage& message,
                      const std::filesystem::path& socket = singleInstanceSocketPath(),
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace platform
