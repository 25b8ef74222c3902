#pragma once

#include "platform/FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace qm {

// A toolbar extension's process: its executable started with one end of a
// socket pair as descriptor 3 and no descriptor beyond the standard three;
// this side keeps the other end. Killed and reaped with the object.
class ExtensionProcess {
public:
    // None when it cannot be started (the reason in *why).
    static std::optional<ExtensionProcess> start(const std::filesystem::path& executable,
                                                 std::string* why);

    ExtensionProcess(ExtensionProcess&& other) noexcept;
    ExtensionProcess& operator=(ExtensionProcess&&) = delete;
    ~ExtensionProcess();

    int socket() const { return m_socket.get(); }
    pid_t pid() const { return m_pid; }

private:
    ExtensionProcess(pid_t pid, platform::FileDescriptor socket);

    pid_t m_pid = -1;
    platform::FileDescriptor m_socket;
};

} // namespace qm
