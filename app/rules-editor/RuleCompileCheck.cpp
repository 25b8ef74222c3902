/*
 * Asks a helper executable whether the browser compiles one custom rule. The rule is written as a
 * one-rule list to a scratch file in the caches, the helper is run with its compile command and
 * that path under a 30-second limit, and the first line of its output becomes the verdict, which
 * is logged unless accepted.
 */
#include "app/rules-editor/RuleCompileCheck.h"

#include "model/SWProfileRule.h"
#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "platform/Subprocess.h"
#include "platform/safari/BrowserHostProtocol.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

constexpr auto kCompileTimeout = std::chrono::seconds(30);

const platform::Logger& log()
{
    static const platform::Logger logger("blocker");
    return logger;
}

// A file of the caches that is removed with the object.
class ScratchFile {
public:
    // On a failed write the path stays empty, and the caller reports the check as unavailable.
    explicit ScratchFile(const std::string& text)
    {
        const auto folder =
            platform::Bundle::containerDirectory(platform::StandardDirectory::caches);
        platform::createPrivateFolders(folder);
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        m_path = platform::writeTemporaryFileBeside(folder / "rule-check.json", bytes);
    }
    ~ScratchFile()
    {
        if (m_path) {
            std::error_code error;
            // The error_code overload of remove does not throw, so a failed removal cannot escape
            // the destructor.
            std::filesystem::remove(*m_path, error);
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // None when the file could not be written.
    const std::optional<std::filesystem::path>& path() const { return m_path; }

private:
    std::optional<std::filesystem::path> m_path;
};

CompileCheck verdictOf(const platform::SubprocessResult& run)
{
    using Verdict = CompileCheck::Verdict;
    using namespace platform::browser_host;
    const std::string_view output(run.output);
    // Without a newline, find gives npos and the whole output counts as the line.
    const std::string_view line = output.substr(0, output.find('\n'));
    // Any run that started, however it ended, is judged by its output; output that fits neither
    // answer is unavailable too.
    if (run.end != platform::SubprocessEnd::notStarted) {
        if (line == kAnswerOK || line.starts_with(std::string(kAnswerOK) + " ")) {
            return {Verdict::accepted, {}};
        }
        const std::string errorWord = std::string(kAnswerError) + " ";
        // Example: the error word, a space and "bad selector" give rejected with the message "bad
        // selector".
        if (line.starts_with(errorWord)) {
            return {Verdict::rejected, std::string(line.substr(errorWord.size()))};
        }
    }
    return {Verdict::unavailable, "The browser " + run.description() + "."};
}

} // namespace

std::string singleRuleList(const CustomRule& rule)
{
    return nlohmann::json::array({SWProfileRule::initWithCustomRule(rule).convertToSafariData2()})
        .dump();
}

CompileCheck checkRuleWithBrowser(const CustomRule& rule)
{
    // The file lives until the function returns, so it outlasts the run.
    const ScratchFile file(singleRuleList(rule));
    if (!file.path()) {
        return {CompileCheck::Verdict::unavailable,
                "The rule could not be written for the browser."};
    }
    const auto host =
        platform::Bundle::helperExecutable(platform::browser_host::kExecutableName).string();
    const auto run = platform::runSubprocess(
        {host, std::string(platform::browser_host::kCompile), file.path()->string()},
        {.timeout = kCompileTimeout});
    auto check = verdictOf(run);
    if (check.verdict == CompileCheck::Verdict::rejected) {
        log().error("The browser refused the custom rule: " + check.message);
    } else if (check.verdict == CompileCheck::Verdict::unavailable) {
        log().error("The custom rule was not checked by the browser: " + check.message);
    }
    return check;
}

} // namespace qm
