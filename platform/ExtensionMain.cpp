/*
 * Runs one extension process. It checks that it was started with the request argument and moves
 * the reply channel off standard output. It lets the principal handle one request, then writes the
 * encoded items to the saved channel and returns the exit status.
 */
#include "platform/ExtensionMain.h"

#include "platform/ExtensionWire.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/io/WriteAll.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace platform {
namespace {

const Logger& extensionLog()
{
    static const Logger log("extension");
    return log;
}

// Moves the browser's end of the wire off standard output, so that stray
// output of the extension cannot corrupt the reply.
int takeReplyChannel()
{
    std::fflush(stdout);
    // Copies standard output to the lowest free descriptor above standard error, closed on exec;
    // only then does standard output become a copy of standard error.
    const int channel = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (channel >= 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    return channel;
}

} // namespace

int extensionMain(int argc, char** argv, const PrincipalFactory& makePrincipal)
{
    ignoreFileSizeLimitSignal();
    if (argc != 2 || argv[1] != kExtensionRequestArgument) {
        std::fprintf(stderr, "%s is an app extension; the browser starts it.\n",
                     argc > 0 ? argv[0] : "This program");
        // 64 is the usual usage-error status (EX_USAGE).
        return 64;
    }
    // With SIGPIPE ignored, a browser that closed its end makes the write fail, and the failure is
    // logged, instead of the process being killed.
    std::signal(SIGPIPE, SIG_IGN);
    const int channel = takeReplyChannel();
    if (channel < 0) {
        extensionLog().error("Cannot open the reply channel");
        return 1;
    }

    auto principal = makePrincipal();
    auto context = std::make_shared<ExtensionContext>();
    principal->beginRequestWithExtensionContext(context);
    const bool written = writeAll(channel, encodeExtensionReply(context->waitForCompletion()));
    close(channel);
    if (!written) {
        extensionLog().error("Cannot write the reply to the browser");
        return 1;
    }
    return 0;
}

} // namespace platform
