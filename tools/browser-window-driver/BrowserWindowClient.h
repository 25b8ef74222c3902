#pragma once

#include "platform/FileDescriptor.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qm {

// A `quillmere-browser-host browse` this process started, driven through its
// control socket (R/browser/window-<pid>.sock), one JSON line a command.
// Used by the window's tests and pictures.
class BrowserWindowClient {
public:
    using Json = nlohmann::json;

    // Starts `host browse ARGUMENTS` with this process's environment and
    // connects to its control socket, waiting at most a minute.
    BrowserWindowClient(const std::filesystem::path& host,
                        const std::vector<std::string>& arguments);
    // Closes the window.
    ~BrowserWindowClient();
    BrowserWindowClient(const BrowserWindowClient&) = delete;
    BrowserWindowClient& operator=(const BrowserWindowClient&) = delete;

    bool connected() const { return m_control.valid(); }
    pid_t pid() const { return m_pid; }

    // Sends one control line and reads the answer, at most timeoutSeconds;
    // {"error": ...} when none comes or it is not JSON.
    Json command(const Json& command, double timeoutSeconds = 60);
    // Sends bytes as they are and reads one answer line.
    std::optional<std::string> raw(const std::string& bytes, double timeoutSeconds = 10);

    // Asks the window to close and waits up to 10 s for it to end, then
    // kills it. Whether it ended by itself (also when it had ended before).
    bool close();

private:
    std::optional<std::string> readLine(double timeoutSeconds);

    pid_t m_pid = -1;
    platform::FileDescriptor m_control;
    std::string m_buffered;
};

} // namespace qm
