#include "browser-host/BrowseCommand.h"

#include "browser-host/BrowserWindow.h"

#include <cstdlib>
#include <iostream>

namespace qm {

namespace {

std::optional<BrowseOptions> parseOptions(const std::vector<std::string>& arguments)
{
    BrowseOptions options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const auto& argument = arguments[index];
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
    // No session bus is needed: nothing asks the accessibility bus.
    setenv("GTK_A11Y", "none", 0);
    if (!gtk_init_check()) {
        std::cerr << "quillmere-browser-host: cannot open a display; the browser window needs one "
                     "(set DISPLAY, or run it under xvfb-run)\n";
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        BrowserWindow window(*options, [loop] { g_main_loop_quit(loop); });
        g_main_loop_run(loop);
    }
    g_main_loop_unref(loop);
    return 0;
}

} // namespace qm
