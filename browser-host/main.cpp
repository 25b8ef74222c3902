// quillmere-browser-host: the stand-in for the browser. It compiles rule
// lists with WebKit, reloads content blockers from their extensions and keeps
// the extensions' states; one command per run (see
// platform/safari/BrowserHostProtocol.h).

#include "browser-host/BrowseCommand.h"
#include "browser-host/BrowserCommands.h"
#include "browser-host/BrowserFiles.h"
#include "browser-host/GLibTemporaryDirectory.h"
#include "browser-host/WindowNotifier.h"
#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "platform/UnixSocketAddress.h"
#include "platform/safari/BrowserHostProtocol.h"

#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform::browser_host;

using Command = std::function<int(const std::string& argument)>;

const std::map<std::string_view, Command>& commands()
{
    static const std::map<std::string_view, Command> table{
        {kCompile, [](const std::string& file) { return qm::compileCommand(file, std::cout); }},
        {kCheck, [](const std::string& file) { return qm::checkCommand(file, std::cout); }},
        {kReloadContentBlocker,
         [](const std::string& id) { return qm::reloadContentBlockerCommand(id, std::cout); }},
        {kContentBlockerState,
         [](const std::string& id) { return qm::contentBlockerStateCommand(id, std::cout); }},
        {kExtensionState,
         [](const std::string& id) { return qm::extensionStateCommand(id, std::cout); }},
        {kEnable, [](const std::string& id) { return qm::setEnabledCommand(id, true, std::cout); }},
        {kDisable,
         [](const std::string& id) { return qm::setEnabledCommand(id, false, std::cout); }},
        {kAppliedList,
         [](const std::string& id) { return qm::appliedListCommand(id, std::cout, std::cerr); }},
    };
    return table;
}

// A one-shot command ends with the process that waits for its answer: a
// compile left alone can run for hours. False when that process has already
// ended.
bool endsWithCaller(pid_t caller)
{
    return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == caller;
}

int usage(const char* program)
{
    std::cerr << "usage: " << program << " COMMAND ARGUMENT | " << kBrowse
              << " [--proxy URL] [URL] | " << kShowPreferences
              << " ID [X,Y,WIDTH,HEIGHT]\ncommands:";
    for (const auto& [name, command] : commands()) {
        std::cerr << ' ' << name;
    }
    std::cerr << '\n';
    return 64;
}

// The browser's state only in private folders; what killed runs left goes.
// The failure when its folder is refused.
std::optional<qm::HostFailure> prepareState()
{
    const auto folder = platform::browserDirectory();
    if (const auto refusal = platform::prepareHomeFolder(folder)) {
        return qm::HostFailure{ErrorCode::browserFailed, "The browser cannot keep its state in " +
                                                             folder.string() + ": " +
                                                             refusal->reason + "."};
    }
    qm::GLibTemporaryDirectory::removeStale();
    qm::browser_files::removeStaleTemporaries();
    platform::removeSocketsOfEndedProcesses(
        qm::controlSocketDirectory(), {qm::kWindowSocketPrefix, qm::kPreferencesSocketPrefix});
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    const pid_t caller = ::getppid();
    platform::ignoreFileSizeLimitSignal();
    // What the host and WebKit make (its data, cache and compiled lists) is
    // the user's alone from the start.
    ::umask(077);
    if (const auto failure = prepareState()) {
        return qm::answer(std::cout, *failure);
    }
    if (argc >= 2 && std::string_view(argv[1]) == kBrowse) {
        const qm::GLibTemporaryDirectory temporaryDirectory;
        return qm::browseCommand(std::vector<std::string>(argv + 2, argv + argc));
    }
    if ((argc == 3 || argc == 4) && std::string_view(argv[1]) == kShowPreferences) {
        std::optional<platform::toolbar_protocol::Rectangle> centredOn;
        if (argc == 4 && !(centredOn = parseRectangleArgument(argv[3]))) {
            return usage(argv[0]);
        }
        const qm::GLibTemporaryDirectory temporaryDirectory;
        return qm::showPreferencesCommand(argv[2], centredOn, std::cout);
    }
    if (argc != 3) {
        return usage(argv[0]);
    }
    const auto command = commands().find(argv[1]);
    if (command == commands().end()) {
        return usage(argv[0]);
    }
    if (!endsWithCaller(caller)) {
        return 1;
    }
    const qm::GLibTemporaryDirectory temporaryDirectory;
    return command->second(argv[2]);
}
