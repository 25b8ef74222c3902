#pragma once

#include "platform/FileDescriptor.h"
#include "platform/Log.h"

#include <filesystem>
#include <optional>

namespace platform {

// The running program's lock on its home: an exclusive flock on the home's
// "Quillmere.instance" (mode 0600), held for the object's life, whose file
// holds the path of the socket the program listens at. Take it only under
// the home's launch lock (singleInstanceLockPath()), so that no launch reads
// the file before the running program wrote it.
class InstanceLock {
public:
    enum class State {
        held,          // this object holds it: no other program runs on the home
        heldElsewhere, // another program runs on the home
        failed,        // the file cannot be opened or locked (logged)
    };

    // Tries to take the lock without waiting.
    explicit InstanceLock(const std::filesystem::path& home);
    InstanceLock(InstanceLock&&) noexcept = default;
    InstanceLock& operator=(InstanceLock&&) noexcept = default;

    State state() const { return m_state; }
    // Records where the program listens; only while held. Whether it is written.
    [[nodiscard]] bool recordSocket(const std::filesystem::path& socket);

private:
    FileDescriptor m_descriptor;
    State m_state = State::failed;
};

// The log of the running program's lock and of the launches that reach it
// (category "instance").
const Logger& instanceLog();

// The socket the program running on the home recorded; nothing when none is
// recorded (no program ran there, or it was killed before recording one).
std::optional<std::filesystem::path> recordedInstanceSocket(const std::filesystem::path& home);

} // namespace platform
