#pragma once

#include "platform/Error.h"
#include "platform/Subprocess.h"
#include "platform/safari/BrowserHostProtocol.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::browser_host {

// The host's answer line: a word such as OK or ENABLED, or an error.
struct Answer {
    std::string word;
    std::optional<Error> error;
};

Error makeError(ErrorCode code, std::string message);

// Reads the answer from a finished run of the host.
Answer parseAnswer(const SubprocessResult& run);

// Runs the host with the arguments on the global queue and calls the handler
// once, on that queue, with the answer.
void askHost(std::vector<std::string> arguments, std::function<void(const Answer&)> handler);

// Asks for the state of an extension (command kContentBlockerState or
// kExtensionState); the handler gets isEnabled, or an error.
void askExtensionState(
    std::string_view command, const std::string& identifier,
    std::function<void(std::optional<bool> isEnabled, std::optional<Error>)> handler);

// WebKit's judgement of one rule compiled alone: none when it takes the
// rule, else its message.
using RuleCheck = std::optional<std::string>;

// Each rule (one JSON object as text) compiled alone by the browser, in one
// run (kCheck), in order. Nothing when the browser could not be asked or
// answered with another number of lines. Blocks the caller until it answered.
std::optional<std::vector<RuleCheck>> checkRulesAlone(const std::vector<std::string>& rules);

// Whether the browser compiles the rules as one list (kCompile): then none
// of them fails a list, though WebKit may pass over some it cannot use.
// False also when the browser could not be asked. Blocks the caller.
bool compilesAsOneList(const std::vector<std::string>& rules);

} // namespace platform::browser_host
