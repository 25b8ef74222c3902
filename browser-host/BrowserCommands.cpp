/*
 * Carries out the browser host's commands. Each command writes its answer lines to a stream and
 * returns the exit status. The rule-list commands read the file under a size cap and compile it
 * into the compiled-rule store under a scratch identifier named after the process, while a
 * deadline object lives. The state commands look the identifier up among the known extensions and
 * read the extension-states file. The commands that change state tell the open windows to apply
 * the change once it is stored.
 */
#include "browser-host/BrowserCommands.h"

#include "browser-host/BrowserFiles.h"
#include "browser-host/CompileDeadline.h"
#include "browser-host/ContentBlockerReload.h"
#include "browser-host/ContentRuleListStore.h"
#include "browser-host/ExtensionStates.h"
#include "browser-host/HostFailure.h"
#include "browser-host/KnownExtension.h"
#include "browser-host/PreferencesWindow.h"
#include "browser-host/RuleCounter.h"
#include "browser-host/WindowNotifier.h"
#include "platform/FileContents.h"
#include "platform/safari/BrowserHostProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unistd.h>

namespace qm {
namespace {

using namespace platform::browser_host;
using Json = nlohmann::json;

// Answers are one line each.
std::string oneLine(std::string text)
{
    // Replaces line breaks with spaces, so that a file name or compiler message cannot add lines
    // to a one-line answer.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

int answer(std::ostream& out, std::string_view word)
{
    // Flushes at once, so the answer reaches the reader before the process goes on or ends.
    out << word << '\n' << std::flush;
    return 0;
}

int stateCommand(std::string_view identifier, ExtensionKind kind, std::string_view kindName,
                 std::ostream& out)
{
    const auto extension = findKnownExtension(identifier);
    // An identifier known only as the other kind is answered as unknown, for example a Safari
    // extension's identifier given to the content-blocker state command.
    if (!extension || extension->kind != kind) {
        return answer(out, unknownExtension(identifier, kindName));
    }
    const bool enabled =
        ExtensionStates(browser_files::extensionStatesFile()).isEnabled(identifier);
    return answer(out, enabled ? kAnswerEnabled : kAnswerDisabled);
}

// Runs only after a read has failed and looks for its cause in order: a status error, a file that
// is not regular, a size above the cap, then an open error. If the file opens fine, the answer is
// "Read error". An error from reading the size is ignored.
std::string unreadableReason(const std::filesystem::path& file)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error) {
        return error.message();
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "Not a regular file";
    }
    if (const auto size = std::filesystem::file_size(file, error);
        !error && size > platform::kMaxRuleListFileSize) {
        return "Larger than " + std::to_string(platform::kMaxRuleListFileSize) + " bytes";
    }
    // The descriptor only tests whether open succeeds and is closed at once. O_CLOEXEC keeps it
    // out of any child process.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::strerror(errno);
    }
    close(fd);
    return "Read error";
}

// The rule list in file; an error answer when it cannot be read.
std::optional<std::string> readRuleList(const std::filesystem::path& file, std::ostream& out)
{
    auto source = platform::readFileText(file, platform::kMaxRuleListFileSize);
    if (!source) {
        out << kAnswerError << " Cannot read " << oneLine(file.string()) << ": "
            << unreadableReason(file) << '\n'
            << std::flush;
    }
    return source;
}

// The compile's result, got within the time limit: past it the process ends
// with the time-out answer. Answers are written once the limit is gone.
template <typename Compile> auto withinTheTimeLimit(Compile&& compile)
{
    // The deadline object lives from before compile() until its result is returned, so the limit
    // covers the compile alone.
    const CompileDeadline deadline(std::string(kAnswerError) + ' ' + compileTimeLimitMessage());
    return compile();
}

} // namespace

int answer(std::ostream& out, const HostFailure& failure)
{
    // Writes the error word, the failure code as a number and the message on one line. It returns
    // 1 so that the exit status shows the failure.
    out << kAnswerError << ' ' << static_cast<long>(failure.code) << ' ' << oneLine(failure.message)
        << '\n'
        << std::flush;
    return 1;
}

int compileCommand(const std::filesystem::path& file, std::ostream& out)
{
    const auto source = readRuleList(file, out);
    if (!source) {
        return 1;
    }
    // A scratch entry of the store, so that the applied lists stay untouched.
    const std::string identifier = "compile-check-" + std::to_string(getpid());
    ContentRuleListStore store(browser_files::compiledStoreDirectory());
    // compile gives a rejection message when the list fails; no value means the list compiled.
    if (const auto rejection =
            withinTheTimeLimit([&] { return store.compile(identifier, *source); })) {
        out << kAnswerError << ' ' << oneLine(*rejection) << '\n' << std::flush;
        return 1;
    }
    store.remove(identifier);

    // The count comes from the source text after a successful compile. A source that is not a
    // top-level JSON array gives no count and an error answer, while a list of two rules gives
    // kAnswerOK and 2.
    const auto ruleCount = countTopLevelElements(*source);
    if (!ruleCount) {
        out << kAnswerError << " The rule list is not a JSON array.\n" << std::flush;
        return 1;
    }
    out << kAnswerOK << ' ' << *ruleCount << '\n' << std::flush;
    return 0;
}

int checkCommand(const std::filesystem::path& file, std::ostream& out)
{
    const auto source = readRuleList(file, out);
    if (!source) {
        return 1;
    }
    // Parsing without exceptions gives a discarded value for malformed JSON. That value is not an
    // array, so it gets the same error answer as a JSON document that is not an array.
    const auto rules = Json::parse(*source, nullptr, false);
    if (!rules.is_array()) {
        out << kAnswerError << " The rule list is not a JSON array.\n" << std::flush;
        return 1;
    }
    // One scratch entry, compiled over for each rule, so that WebKit judges
    // every rule alone: in a list it drops a rule it cannot parse silently.
    const std::string identifier = "rule-check-" + std::to_string(getpid());
    ContentRuleListStore store(browser_files::compiledStoreDirectory());
    const auto answers = withinTheTimeLimit([&] {
        std::string lines;
        for (const auto& rule : rules) {
            // Each rule is wrapped as a one-element array and compiled over the same entry. For
            // [a, b] with b rejected, the lines are kAnswerOK, then the error word with b's
            // reason.
            const auto rejection = store.compile(identifier, Json::array({rule}).dump());
            lines += rejection ? std::string(kAnswerError) + ' ' + oneLine(*rejection) + '\n'
                               : std::string(kAnswerOK) + '\n';
        }
        return lines;
    });
    store.remove(identifier);
    // All lines are written only after the time limit is over. The command returns 0 even when
    // rules were rejected, because the per-rule lines carry the outcome.
    out << answers << std::flush;
    return 0;
}

int reloadContentBlockerCommand(std::string_view identifier, std::ostream& out)
{
    if (const auto failure = reloadContentBlocker(identifier)) {
        return answer(out, *failure);
    }
    // The windows are told only after the reload succeeded; a failure is answered with its code
    // and 1.
    tellWindowsToApply();
    return answer(out, kAnswerOK);
}

int contentBlockerStateCommand(std::string_view identifier, std::ostream& out)
{
    return stateCommand(identifier, ExtensionKind::contentBlocker, "content blocker", out);
}

int extensionStateCommand(std::string_view identifier, std::ostream& out)
{
    return stateCommand(identifier, ExtensionKind::safariExtension, "Safari extension", out);
}

int setEnabledCommand(std::string_view identifier, bool enabled, std::ostream& out)
{
    if (const auto failure = storeExtensionEnabled(identifier, enabled)) {
        return answer(out, *failure);
    }
    // The lock is released: the windows read the new state while applying it.
    tellWindowsToApply();
    return answer(out, kAnswerOK);
}

int showPreferencesCommand(std::string_view identifier,
                           const std::optional<platform::toolbar_protocol::Rectangle>& centredOn,
                           std::ostream& out)
{
    const auto extension = findKnownExtension(identifier);
    if (!extension) {
        return answer(out, unknownExtension(identifier, "extension"));
    }
    // The window's exit status is returned as it is, and nothing is written to out on this path.
    return runPreferencesWindow(*extension, centredOn);
}

int appliedListCommand(std::string_view identifier, std::ostream& out, std::ostream& err)
{
    const auto extension = findKnownExtension(identifier);
    // Only content blockers have applied lists. Other kinds and unknown identifiers are reported
    // on err with status 1, not as an answer line.
    if (!extension || extension->kind != ExtensionKind::contentBlocker) {
        err << "No content blocker with the identifier \"" << identifier << "\" is installed.\n";
        return 1;
    }
    const auto list = platform::readFileText(browser_files::appliedListFile(identifier),
                                             platform::kMaxRuleListFileSize);
    if (!list) {
        err << "The content blocker \"" << identifier << "\" has no applied rule list.\n";
        return 1;
    }
    // The list is written exactly as stored, with no answer word and no newline added.
    out << *list << std::flush;
    return 0;
}

} // namespace qm
