/*
 * Before Qt starts, works out which displays its platform plugins would use. The plugins come from
 * -platform or QT_QPA_PLATFORM, or otherwise Wayland for a Wayland session, then xcb. Each display
 * is then tried directly: X11 through xcb_connect, and Wayland by connecting to the compositor's
 * socket. The result is nothing when one display opens or when some other plugin is listed.
 * Otherwise it describes every unopened display, joined by "or". displaysToTry() reads the
 * environment only through the reader it is given.
 */
#include "app/shell/GraphicalDisplay.h"

#include "platform/FileDescriptor.h"
#include "platform/Paths.h"
#include "platform/UnixSocketAddress.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

namespace qm {
namespace {

constexpr std::string_view kDefaultWaylandDisplay = "wayland-0";

// The value of "-name VALUE" or "--name VALUE" among the arguments (the
// program's name not among them); the last one counts, as for Qt.
std::optional<std::string> argumentValue(const std::vector<std::string>& arguments,
                                         std::string_view name)
{
    std::optional<std::string> value;
    // The last argument has no value after it, and ++index skips a value so it is not read as a
    // name. For example, "--platform xcb -platform wayland" gives "wayland".
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
        std::string_view argument = arguments[index];
        if (argument.starts_with("--")) {
            // Dropping one dash turns "--name" into "-name".
            argument.remove_prefix(1);
        }
        if (argument.starts_with('-') && argument.substr(1) == name) {
            value = arguments[++index];
        }
    }
    return value;
}

std::optional<std::string> nonEmpty(std::optional<std::string> value)
{
    return value && !value->empty() ? value : std::nullopt;
}

// The plugins' names of a platform list such as "wayland;xcb:option".
std::vector<std::string> pluginNames(std::string_view list)
{
    std::vector<std::string> names;
    while (!list.empty()) {
        // When there is no ';', find returns npos and the entry runs to the end. For example,
        // "wayland;xcb:option" gives "wayland" and "xcb", while empty entries such as ";;" or ":x"
        // are skipped.
        const auto end = std::min(list.find(';'), list.size());
        const std::string_view entry = list.substr(0, end);
        if (const auto name = entry.substr(0, entry.find(':')); !name.empty()) {
            names.emplace_back(name);
        }
        // The min keeps the prefix from going past the end after the last entry.
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return names;
}

bool opensX11(const DisplayToTry& display)
{
    // An unset or empty DISPLAY counts as unopenable without being tried.
    if (display.name.empty()) {
        return false;
    }
    // xcb_connect returns a connection object even on failure, so the error is checked. The
    // unique_ptr disconnects when the function returns.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display.name.c_str(), nullptr), &xcb_disconnect);
    return connection && xcb_connection_has_error(connection.get()) == 0;
}

bool opensWayland(const DisplayToTry& display)
{
    // A socket handed over by the compositor: asking would use it up.
    if (std::getenv("WAYLAND_SOCKET")) {
        return true;
    }
    std::filesystem::path path = display.name;
    // A relative name lies in XDG_RUNTIME_DIR, and an absolute one is used as it is.
    if (path.is_relative()) {
        const auto runtime = platform::environmentPath("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return false;
        }
        path = runtime / path;
    }
    const auto address = platform::unixSocketAddress(path);
    if (!address) {
        return false;
    }
    // Connecting is enough to prove the compositor listens. SOCK_CLOEXEC keeps the descriptor out
    // of child processes.
    const platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.valid() && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address),
                                       sizeof *address) == 0;
}

std::string describe(const DisplayToTry& display)
{
    if (display.kind == DisplayToTry::Kind::wayland) {
        return "the Wayland display \"" + display.name + "\"";
    }
    return display.name.empty() ? "an X display (DISPLAY is not set)"
                                : "the X display \"" + display.name + "\"";
}

} // namespace

std::vector<DisplayToTry> displaysToTry(const std::vector<std::string>& arguments,
                                        const EnvironmentReader& environment)
{
    auto chosen = nonEmpty(argumentValue(arguments, "platform"));
    if (!chosen) {
        chosen = nonEmpty(environment("QT_QPA_PLATFORM"));
    }
    std::vector<std::string> plugins;
    if (chosen) {
        plugins = pluginNames(*chosen);
    } else {
        // With no plugin chosen, Wayland comes first when WAYLAND_DISPLAY is set (even empty) or
        // the session type is wayland; xcb always follows.
        if (environment("WAYLAND_DISPLAY") || environment("XDG_SESSION_TYPE") == "wayland") {
            plugins.emplace_back("wayland");
        }
        plugins.emplace_back("xcb");
    }
    auto x11 = nonEmpty(argumentValue(arguments, "display"));
    if (!x11) {
        // DISPLAY may be empty or unset; either way the X display cannot open.
        x11 = environment("DISPLAY");
    }
    const std::string wayland =
        nonEmpty(environment("WAYLAND_DISPLAY")).value_or(std::string(kDefaultWaylandDisplay));
    std::vector<DisplayToTry> displays;
    for (const auto& plugin : plugins) {
        if (plugin == "xcb") {
            displays.push_back({DisplayToTry::Kind::x11, x11.value_or("")});
        } else if (plugin.starts_with("wayland")) {
            displays.push_back({DisplayToTry::Kind::wayland, wayland});
        } else {
            displays.push_back({DisplayToTry::Kind::other, plugin});
        }
    }
    return displays;
}

std::optional<std::string> unopenableDisplays(int argc, char** argv)
{
    // The program's name is left out, and min copes with an argc of 0.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const auto displays = displaysToTry(arguments, [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
    std::string unopened;
    for (const auto& display : displays) {
        switch (display.kind) {
        // A plugin this code cannot try is left to Qt, and nothing is reported.
        case DisplayToTry::Kind::other:
            return std::nullopt;
        case DisplayToTry::Kind::x11:
            if (opensX11(display)) {
                return std::nullopt;
            }
            break;
        case DisplayToTry::Kind::wayland:
            if (opensWayland(display)) {
                return std::nullopt;
            }
            break;
        }
        // For example: the Wayland display "wayland-0" or an X display (DISPLAY is not set).
        unopened += (unopened.empty() ? "" : " or ") + describe(display);
    }
    // A platform list without any plugin name gives nothing to report.
    return unopened.empty() ? std::nullopt : std::optional(unopened);
}

} // namespace qm
