/*
 * Asks the browser host helper for answers by running it as a subprocess and reading what it
 * prints. askHost puts the helper's path before the arguments, runs it on the global queue and
 * hands parseAnswer's reading of the first output line to a handler; askExtensionState narrows
 * that to enabled, disabled or an error. The rule checks write the rules as one temporary JSON
 * list, run the helper on it with a timeout, delete the file and read the output line by line.
 */
#include "platform/safari/BrowserHostClient.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace platform::browser_host {
namespace {

Answer errorAnswer(ErrorCode code, std::string message)
{
    return Answer{{}, makeError(code, std::move(message))};
}

Answer parseErrorLine(std::string_view line)
{
    // line is "ERROR <code> <message>"
    auto rest = line.substr(kAnswerError.size());
    if (rest.starts_with(' ')) {
        rest.remove_prefix(1);
    }
    // Example: "ERROR 4 bad rule" gives code 4 and message "bad rule"; with no number after ERROR,
    // as in "ERROR oops", the result is browserFailed with "oops" as its message.
    long code = 0;
    const auto [end, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
    if (failure != std::errc() || end == rest.data()) {
        return errorAnswer(ErrorCode::browserFailed, std::string(rest));
    }
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (rest.starts_with(' ')) {
        rest.remove_prefix(1);
    }
    return Answer{{}, Error{std::string(kErrorDomain), code, std::string(rest)}};
}

} // namespace

Error makeError(ErrorCode code, std::string message)
{
    return Error{std::string(kErrorDomain), static_cast<long>(code), std::move(message)};
}

Answer parseAnswer(const SubprocessResult& run)
{
    if (run.end == SubprocessEnd::notStarted) {
        return errorAnswer(ErrorCode::browserFailed, "The browser " + run.description() + ".");
    }
    const std::string_view output(run.output);
    // Only the first line counts; without a newline, find gives npos and substr takes the whole
    // output.
    const auto line = output.substr(0, output.find('\n'));
    if (line.empty()) {
        return errorAnswer(ErrorCode::browserFailed,
                           "The browser " + run.description() + " without answering.");
    }
    // A bare ERROR, or ERROR followed by a space, is an error; a word that merely begins with
    // ERROR is returned as a word.
    if (line == kAnswerError || line.starts_with(std::string(kAnswerError) + " ")) {
        return parseErrorLine(line);
    }
    return Answer{std::string(line), std::nullopt};
}

void askHost(std::vector<std::string> arguments, std::function<void(const Answer&)> handler)
{
    // The helper's path becomes the first argument; the vector is moved into the queued task,
    // which runs later on the global queue.
    arguments.insert(arguments.begin(), Bundle::helperExecutable(kExecutableName).string());
    globalQueue().async([arguments = std::move(arguments), handler = std::move(handler)] {
        handler(parseAnswer(runSubprocess(arguments)));
    });
}

void askExtensionState(
    std::string_view command, const std::string& identifier,
    std::function<void(std::optional<bool> isEnabled, std::optional<Error>)> handler)
{
    askHost(
        {std::string(command), identifier}, [handler = std::move(handler)](const Answer& answer) {
            if (answer.error) {
                handler(std::nullopt, answer.error);
            } else if (answer.word == kAnswerEnabled || answer.word == kAnswerDisabled) {
                handler(answer.word == kAnswerEnabled, std::nullopt);
            } else {
                handler(std::nullopt,
                        makeError(ErrorCode::browserFailed, "Unexpected answer: " + answer.word));
            }
        });
}

namespace {

// Far beyond what WebKit needs for a few rules, even on a loaded machine.
constexpr std::chrono::seconds kCheckTimeout{60};

// The answer lines of a check, one per rule; nothing for any other count or line.
std::optional<std::vector<RuleCheck>> parseCheckLines(std::string_view output, std::size_t count)
{
    std::vector<RuleCheck> checks;
    while (!output.empty()) {
        const auto end = output.find('\n');
        const auto line = output.substr(0, end);
        // With no newline left the rest is the last line; a trailing newline leaves nothing, so no
        // empty line is read after it.
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (line == kAnswerOK) {
            checks.emplace_back(std::nullopt);
        } else if (line.starts_with(std::string(kAnswerError) + " ")) {
            checks.emplace_back(std::string(line.substr(kAnswerError.size() + 1)));
        } else {
            return std::nullopt;
        }
    }
    // Checking the count after the loop refuses both fewer and more lines than rules, so each
    // check stays paired with its rule by position.
    if (checks.size() != count) {
        return std::nullopt;
    }
    return checks;
}

// One run of the host with `command` on the rules written as one list;
// nothing when the list could not be written.
std::optional<SubprocessResult> runOnList(std::string_view command,
                                          const std::vector<std::string>& rules)
{
    std::string list = "[";
    for (const auto& rule : rules) {
        // Only "[" is in the list before the first rule, so it gets no comma: "{a}" and "{b}" give
        // "[{a},{b}]". The rules are joined as text, not parsed.
        list += (list.size() > 1 ? "," : "") + rule;
    }
    list += "]";
    const auto file = writeTemporaryFileBeside(
        runtimeDirectory() / "rule-check.json",
        std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()));
    if (!file) {
        generalLog().error("The rules to check could not be written.");
        return std::nullopt;
    }
    auto run = runSubprocess(
        {Bundle::helperExecutable(kExecutableName).string(), std::string(command), file->string()},
        {.timeout = kCheckTimeout});
    // The file is removed whether the run succeeded or not; a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
    return run;
}

} // namespace

std::optional<std::vector<RuleCheck>> checkRulesAlone(const std::vector<std::string>& rules)
{
    if (rules.empty()) {
        return std::vector<RuleCheck>{};
    }
    const auto run = runOnList(kCheck, rules);
    if (!run) {
        return std::nullopt;
    }
    // The output of a run that did not succeed is not parsed, even if it has lines.
    auto checks = run->succeeded() ? parseCheckLines(run->output, rules.size()) : std::nullopt;
    if (!checks) {
        generalLog().error("The browser could not check the rules: it " + run->description() + ".");
    }
    return checks;
}

bool compilesAsOneList(const std::vector<std::string>& rules)
{
    if (rules.empty()) {
        return true;
    }
    const auto run = runOnList(kCompile, rules);
    // The compile answer needs a count after OK, so a bare OK is not a success.
    return run && run->succeeded() && run->output.starts_with(std::string(kAnswerOK) + " ");
}

} // namespace platform::browser_host
