#include "SyncDriverClient.h"

#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qmsync {
namespace {

// The environment with the home, the cloud folder and the cloud server replaced.
std::vector<std::string> driverEnvironment(const std::filesystem::path& home,
                                           const std::filesystem::path& cloud,
                                           const std::string& cloudUrl)
{
    std::vector<std::string> variables = {"QUILLMERE_HOME=" + home.string(),
                                          "QUILLMERE_CLOUD_DIR=" + cloud.string()};
    if (!cloudUrl.empty()) {
        variables.push_back("QUILLMERE_CLOUD_URL=" + cloudUrl);
    }
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("QUILLMERE_HOME=") &&
            !variable.starts_with("QUILLMERE_CLOUD_DIR=") &&
            !variable.starts_with("QUILLMERE_CLOUD_URL=")) {
            variables.emplace_back(variable);
        }
    }
    return variables;
}

} // namespace

SyncDriverClient::SyncDriverClient(const std::filesystem::path& program,
                                   const std::filesystem::path& home,
                                   const std::filesystem::path& cloud, const std::string& cloudUrl)
{
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    auto variables = driverEnvironment(home, cloud, cloudUrl);
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string path = program.string();
    char* arguments[] = {path.data(), nullptr};
    m_pid = fork();
    if (m_pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        execve(arguments[0], arguments, envp.data());
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    if (m_pid < 0) {
        close(input[1]);
        close(output[0]);
        return;
    }
    m_input = fdopen(input[1], "w");
    m_output = fdopen(output[0], "r");
}

SyncDriverClient::~SyncDriverClient()
{
    if (m_input) {
        std::fputs("{\"command\": \"quit\"}\n", m_input);
        std::fclose(m_input);
    }
    if (m_output) {
        std::fclose(m_output);
    }
    if (m_pid > 0) {
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

nlohmann::json SyncDriverClient::send(const nlohmann::json& command)
{
    if (!started()) {
        return nlohmann::json::value_t::discarded;
    }
    std::fputs((command.dump() + "\n").c_str(), m_input);
    std::fflush(m_input);
    char* line = nullptr;
    std::size_t size = 0;
    const auto length = getline(&line, &size, m_output);
    const std::string answer =
        length > 0 ? std::string(line, static_cast<std::size_t>(length)) : std::string();
    std::free(line);
    return nlohmann::json::parse(answer, nullptr, false);
}

} // namespace qmsync
