/*
 * Runs an extension's helper executable once per request and turns its output into an
 * ExtensionResponse. requestExtension starts the executable with the request argument through
 * runSubprocess, bounded by the time-out and kMaxReplyBytes. It maps each way the run can end to a
 * failure message and decodes the output as an extension reply. Only the first attachment of the
 * first item is returned. Every failure text is built from describe and failure, so it always
 * names the extension's identifier.
 */
#include "browser-host/ExtensionRequest.h"

#include "browser-host/EnvironmentSeconds.h"
#include "platform/Bundle.h"
#include "platform/ExtensionWire.h"
#include "platform/Subprocess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qm {
namespace {

// Replies carry one rule list; anything beyond this is not one.
constexpr std::size_t kMaxReplyBytes = std::size_t{512} << 20;

std::string describe(const KnownExtension& extension)
{
    return "The extension \"" + extension.identifier + "\"";
}

ExtensionResponse failure(std::string message)
{
    return ExtensionResponse{std::nullopt, std::move(message)};
}

} // namespace

std::chrono::milliseconds extensionTimeout()
{
    // A value of 90 gives 90 000 ms and 7200 is capped at 3600 s; an unset, zero or negative value
    // gives 30 000 ms.
    return environmentSeconds("QUILLMERE_EXTENSION_TIMEOUT", std::chrono::milliseconds(30'000),
                              std::chrono::seconds(3600));
}

ExtensionResponse requestExtension(const KnownExtension& extension,
                                   std::chrono::milliseconds timeout)
{
    const auto executable = platform::Bundle::helperExecutable(extension.executableName);
    const auto run = platform::runSubprocess(
        {executable.string(), std::string(platform::kExtensionRequestArgument)},
        {timeout, kMaxReplyBytes});

    switch (run.end) {
    case platform::SubprocessEnd::notStarted:
        return failure(describe(extension) + " cannot be started from " + executable.string() +
                       " (" + std::strerror(run.code) + ").");
    case platform::SubprocessEnd::timedOut:
        return failure(describe(extension) + " did not complete its request within " +
                       std::to_string(timeout.count()) + " ms.");
    case platform::SubprocessEnd::outputTooLarge:
        return failure(describe(extension) + " sent a reply larger than the browser accepts.");
    case platform::SubprocessEnd::exited:
    // An exit or a signal is not a failure in itself: the output decides, and run.description()
    // only explains how the run ended.
    case platform::SubprocessEnd::signalled:
        break;
    }
    // Empty output counts as an unfinished request whatever the exit status, zero included.
    if (run.output.empty()) {
        return failure(describe(extension) + " ended without completing its request (" +
                       run.description() + ").");
    }
    const auto items = platform::decodeExtensionReply(run.output);
    if (!items) {
        return failure(describe(extension) + " sent a malformed reply (" + run.description() +
                       ").");
    }
    // An empty item list, or a first item without attachments, is a failure; items after the first
    // are never looked at.
    if (items->empty() || items->front().attachments.empty()) {
        return failure(describe(extension) + " returned no attachment.");
    }
    return ExtensionResponse{items->front().attachments.front().data(), {}};
}

} // namespace qm
