#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>

namespace qmsync {

// How long a SyncDriverClient waits for its driver.
struct DriverPatience {
    // For an answer, beyond the command's own "timeout".
    std::chrono::milliseconds answer{std::chrono::seconds(60)};
    // For the driver's end after "quit".
    std::chrono::milliseconds exit{std::chrono::seconds(60)};
};

// One qm-sync-driver process over its home and a cloud folder, or the cloud
// server of the URL when one is given, spoken to through its standard input
// and output. No wait for it is without a deadline: a driver that does not
// answer in time, or does not end after "quit", is killed. Ends it (quit)
// when destroyed.
class SyncDriverClient {
public:
    SyncDriverClient(const std::filesystem::path& program, const std::filesystem::path& home,
                     const std::filesystem::path& cloud, const std::string& cloudUrl = {},
                     DriverPatience patience = {});
    ~SyncDriverClient();
    SyncDriverClient(const SyncDriverClient&) = delete;
    SyncDriverClient& operator=(const SyncDriverClient&) = delete;

    // Whether the process started.
    bool started() const { return m_started; }
    // The answer to the command; a discarded value when none came (then
    // failure() tells why, and later commands get none either).
    nlohmann::json send(const nlohmann::json& command);
    // Sends "quit" and waits for the driver's end: whether it ended by itself
    // with status 0 and nothing went wrong before (failure() tells otherwise).
    bool finish();
    // What went wrong with the driver, with what it had written of its
    // answer; empty while nothing did.
    const std::string& failure() const { return m_failure; }
    pid_t pid() const { return m_pid; }

private:
    enum class Reading { line, ended, late };

    Reading readLine(std::chrono::steady_clock::time_point deadline, std::string& line);
    // What a driver that ended wrote before it went, read without waiting.
    void takeWhatIsLeft();
    bool write(const std::string& text);
    // Kills the driver, collects it and keeps the first failure.
    void stopDriver(const std::string& what);
    void fail(const std::string& what);

    DriverPatience m_patience;
    bool m_started = false;
    // While the process runs and is not collected.
    pid_t m_pid = -1;
    // Both ways: the driver's standard input and output.
    int m_channel = -1;
    // Read from the driver, not yet a whole line.
    std::string m_received;
    std::string m_failure;
};

} // namespace qmsync
