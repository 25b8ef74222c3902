#pragma once

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>

namespace qmsync {

// One qm-sync-driver process over its home and a cloud folder, or the cloud
// server of the URL when one is given, spoken to through its standard input
// and output. Ends it (quit) when destroyed.
class SyncDriverClient {
public:
    SyncDriverClient(const std::filesystem::path& program, const std::filesystem::path& home,
                     const std::filesystem::path& cloud, const std::string& cloudUrl = {});
    ~SyncDriverClient();
    SyncDriverClient(const SyncDriverClient&) = delete;
    SyncDriverClient& operator=(const SyncDriverClient&) = delete;

    // Whether the process started.
    bool started() const { return m_input && m_output; }
    // The answer to the command; a discarded value when none came.
    nlohmann::json send(const nlohmann::json& command);
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    FILE* m_input = nullptr;
    FILE* m_output = nullptr;
};

} // namespace qmsync
