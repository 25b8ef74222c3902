/*
 * Parses the browse arguments and, when they are valid, runs a BrowserWindow until it is closed,
 * passing the window the close callback.
 */
#include "browser-host/BrowseCommand.h"

#include "browser-host/BrowserWindow.h"
#include "browser-host/WindowLoop.h"

#include <iostream>

namespace qm {

namespace {

std::optional<BrowseOptions> parseOptions(const std::vector<std::string>& arguments)
{
    BrowseOptions options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const auto& argument = arguments[index];
        // --proxy takes the next argument and may appear only once; at the end of the list it
        // falls to the error branch. The first argument not starting with "-" is the URL. A second
        // URL or any other flag fails, so ["--proxy", "P", "u"] parses and ["a", "b"] does not.
        if (argument == "--proxy" && index + 1 < arguments.size() && !options.proxy) {
            options.proxy = arguments[++index];
        } else if (!argument.starts_with("-") && !options.url) {
            options.url = argument;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

} // namespace

int browseCommand(const std::vector<std::string>& arguments)
{
    const auto options = parseOptions(arguments);
    if (!options) {
        std::cerr << "usage: quillmere-browser-host browse [--proxy URL] [URL]\n";
        return 64;
    }
    return runWindowUntilClosed("the browser window", [&options](std::function<void()> closed) {
        return std::make_shared<BrowserWindow>(*options, std::move(closed));
    });
}

} // namespace qm
