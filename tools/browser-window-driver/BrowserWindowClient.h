#pragma once

#include "platform/FileDescriptor.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qm {

// A window of `quillmere-browser-host`, driven through its control socket
// (R/browser/<socketPrefix><pid>.sock), one JSON line a command. Used by the
// window's tests and pictures.
class BrowserWindowClient {
public:
    using Json = nlohmann::json;

    // Starts `host COMMAND...` (e.g. {"browse", ...}) with this process's
    // environment and connects to its control socket, waiting at most a minute.
    BrowserWindowClient(const std::filesystem::path& host, const std::vector<std::string>& command,
                        const std::string& socketPrefix = "window-");
    // A window another process started: driven alike, never reaped here.
    BrowserWindowClient(pid_t started, const std::string& socketPrefix);
    // Closes the window.
    ~BrowserWindowClient();
    BrowserWindowClient(const BrowserWindowClient&) = delete;
    BrowserWindowClient& operator=(const BrowserWindowClient&) = delete;

    // A window's first answer waits for its web engine, which takes long on a
    // busy machine; longer than the window's own wait for a load, so that its
    // answer is the one read.
    static constexpr double kAnswerSeconds = 120;

    bool connected() const { return m_control.valid(); }
    pid_t pid() const { return m_pid; }

    // Sends one control line and reads the answer, at most timeoutSeconds;
    // {"error": ...} when none comes or it is not JSON.
    Json command(const Json& command, double timeoutSeconds = kAnswerSeconds);
    // Sends bytes as they are and reads one answer line.
    std::optional<std::string> raw(const std::string& bytes,
                                   double timeoutSeconds = kAnswerSeconds);

    // Asks the window to close and waits up to 60 s for it to end, then
    // kills it. Whether it ended by itself (also when it had ended before).
    bool close();

private:
    void connectControl(const std::string& socketPrefix);
    bool ended(pid_t pid) const;
    std::optional<std::string> readLine(double timeoutSeconds);

    pid_t m_pid = -1;
    bool m_child = true;
    std::filesystem::path m_socketPath;
    platform::FileDescriptor m_control;
    std::string m_buffered;
};

} // namespace qm
