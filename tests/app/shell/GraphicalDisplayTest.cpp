/*
 * Tests how the app works out the displays Qt will try and which of them cannot be opened.
 * displaysToTry reads the environment through a lookup function, so the first test feeds it a map.
 * unopenableDisplays reads the real environment, so the second test sets each variable per case
 * with ScopedEnvironment. That test also points XDG_RUNTIME_DIR at a temp folder that holds one
 * listening socket.
 */
#include "app/shell/GraphicalDisplay.h"

#include "platform/FileDescriptor.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <cstring>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

namespace {

using DisplayKind = qm::DisplayToTry::Kind;
using Displays = std::vector<qm::DisplayToTry>;
using Environment = std::map<std::string, std::string>;

// Turns the map into the lookup that displaysToTry calls, answering nullopt for any name not in
// the map.
Displays displaysFor(const std::vector<std::string>& arguments, const Environment& environment)
{
    return qm::displaysToTry(arguments, [&environment](const char* name) {
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional(found->second);
    });
}

TEST(GraphicalDisplayTest, TheDisplaysAreThoseQtWouldTryInItsOrder)
{
    // -display and --display win over DISPLAY, and -platform and --platform win over
    // QT_QPA_PLATFORM. With no platform set, a Wayland display comes before X: the named one, or
    // wayland-0 in a Wayland session. A platform list is split at semicolons and options after a
    // colon are dropped. A plugin without a display server gives a single "other" entry. An empty
    // QT_QPA_PLATFORM, a -platform without its value and unrelated arguments change nothing.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        Environment environment;
        Displays displays;
    } cases[] = {
        {"nothing set", {}, {}, {{DisplayKind::x11, ""}}},
        {"DISPLAY", {}, {{"DISPLAY", ":1"}}, {{DisplayKind::x11, ":1"}}},
        {"-display before DISPLAY",
         {"-display", ":2"},
         {{"DISPLAY", ":1"}},
         {{DisplayKind::x11, ":2"}}},
        {"--display", {"--display", ":2"}, {}, {{DisplayKind::x11, ":2"}}},
        {"a Wayland display, then X",
         {},
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}},
         {{DisplayKind::wayland, "wayland-1"}, {DisplayKind::x11, ":1"}}},
        {"a Wayland session on the default socket",
         {},
         {{"XDG_SESSION_TYPE", "wayland"}},
         {{DisplayKind::wayland, "wayland-0"}, {DisplayKind::x11, ""}}},
        {"an X session", {}, {{"XDG_SESSION_TYPE", "x11"}}, {{DisplayKind::x11, ""}}},
        {"QT_QPA_PLATFORM",
         {},
         {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}},
         {{DisplayKind::x11, ":1"}}},
        {"a list with options",
         {},
         {{"QT_QPA_PLATFORM", "wayland-egl:option;xcb"}, {"DISPLAY", ":1"}},
         {{DisplayKind::wayland, "wayland-0"}, {DisplayKind::x11, ":1"}}},
        {"a plugin without a display server",
         {},
         {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":1"}},
         {{DisplayKind::other, "offscreen"}}},
        {"an empty QT_QPA_PLATFORM", {}, {{"QT_QPA_PLATFORM", ""}}, {{DisplayKind::x11, ""}}},
        {"-platform before QT_QPA_PLATFORM",
         {"-platform", "offscreen"},
         {{"QT_QPA_PLATFORM", "xcb"}},
         {{DisplayKind::other, "offscreen"}}},
        {"--platform", {"--platform", "vnc"}, {}, {{DisplayKind::other, "vnc"}}},
        {"-platform without its value",
         {"-platform"},
         {{"DISPLAY", ":1"}},
         {{DisplayKind::x11, ":1"}}},
        {"other arguments", {"quillmere://status", "-reverse"}, {}, {{DisplayKind::x11, ""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displaysFor(c.arguments, c.environment), c.displays) << c.name;
    }
}

// A Wayland compositor's socket: listening, nothing more.
class ListeningSocket {
public:
    // Binds a Unix stream socket at the path and listens with a backlog of one. It never accepts a
    // connection; the file descriptor closes the socket when the object goes.
    explicit ListeningSocket(const std::filesystem::path& path)
        : m_socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than sun_path holds, so the zero left by value-initialising
        // the address ends the path.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(
            ::bind(m_socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
            0);
        EXPECT_EQ(::listen(m_socket.get(), 1), 0);
    }

private:
    platform::FileDescriptor m_socket;
};

TEST(GraphicalDisplayTest, OnlyDisplaysThatCannotBeOpenedAreTold)
{
    // Becomes XDG_RUNTIME_DIR for every case: wayland-7 listens there, and wayland-8 does not
    // exist.
    const qmtest::TempDir runtime;
    const ListeningSocket compositor(runtime.path() / "wayland-7");
    // A writable argv with no options, so only the environment decides each case.
    char program[] = "Quillmere";
    char* argv[] = {program, nullptr};
    const struct {
        const char* name;
        Environment environment;
        std::optional<std::string> told;
    } cases[] = {
        {"no DISPLAY", {}, "an X display (DISPLAY is not set)"},
        {"a plugin without a display server", {{"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt},
        {"a compositor that listens",
         {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-7"}},
         std::nullopt},
        {"a compositor's socket by its path",
         {{"QT_QPA_PLATFORM", "wayland"},
          {"WAYLAND_DISPLAY", (runtime.path() / "wayland-7").string()}},
         std::nullopt},
        {"a socket handed over",
         {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_SOCKET", "9"}},
         std::nullopt},
        {"no compositor, then an X display not set",
         {{"WAYLAND_DISPLAY", "wayland-8"}},
         "the Wayland display \"wayland-8\" or an X display (DISPLAY is not set)"},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<qmtest::ScopedEnvironment>> environment;
        // Every variable the checks read is set or cleared for each case, so values from the real
        // session or from an earlier case cannot carry over. The guards are dropped at the end of
        // each iteration.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                 "XDG_SESSION_TYPE"}) {
            const auto value = c.environment.find(name);
            environment.push_back(std::make_unique<qmtest::ScopedEnvironment>(
                name, value == c.environment.end() ? std::nullopt : std::optional(value->second)));
        }
        environment.push_back(
            std::make_unique<qmtest::ScopedEnvironment>("XDG_RUNTIME_DIR", runtime.path()));
        EXPECT_EQ(qm::unopenableDisplays(1, argv), c.told) << c.name;
    }
}

} // namespace
