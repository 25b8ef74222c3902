#pragma once

#include "platform/Paths.h"
#include "platform/SingleInstanceMessage.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace platform {

// One program runs per home. A launch decides under the home's
// "Quillmere.lock" whether it is the first; the running program holds the
// home's instance lock (InstanceLock) for its life and records there the
// socket it listens at, so that later launches reach it whatever their own
// runtime folder is.
std::filesystem::path singleInstanceLockPath(const std::filesystem::path& home = dataRoot());
// Where a first launch listens: "Quillmere-<tag>.socket" in the home's
// socket folder (socketDirectory(): the runtime folder, or for a long home
// its own short folder beside its other sockets), the tag made of the home's
// path, so that programs of different homes sharing a runtime folder never
// meet; when no folder fits, the long path is given.
std::filesystem::path singleInstanceSocketPath();
// The socket the program running on the home recorded; else where a program
// of this environment would listen (singleInstanceSocketPath()).
std::filesystem::path runningInstanceSocket(const std::filesystem::path& home = dataRoot());

enum class InstanceDelivery {
    delivered,  // the instance acknowledged the message
    noInstance, // nothing listens at the socket (none there, or a dead one)
    tooLong,    // an instance listens, but the message's text is longer than it takes
    failed,     // it did not answer in time, refused the message, or runs as another user
};

// Hands the message to the instance listening at the socket and waits for
// its acknowledgement. The launch of the program and the workspace's opening
// of the application's URLs share it.
InstanceDelivery
sendToRunningInstance(const SingleInstanceMessage& message,
                      const std::filesystem::path& socket = runningInstanceSocket(),
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace platform
