/*
 * Checks removeSocketsOfEndedProcesses. Given a folder and name prefixes, it removes the socket
 * files whose name carries the ID of a process that has ended, and returns how many it removed.
 */
#include "platform/UnixSocketAddress.h"

#include "support/ChildTestProcess.h"
#include "support/FileText.h"
#include "support/TempDir.h"

#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The socket files of processes that ended go; those of running processes,
// and whatever is not such a socket, stay.
TEST(UnixSocketAddressTest, SocketsOfEndedProcessesAreRemoved)
{
    qmtest::TempDir folder;
    // endedProcessID gives the ID of a process that has ended; this process's own ID stands for
    // one still running.
    const auto ended = std::to_string(qmtest::endedProcessID());
    const auto running = std::to_string(::getpid());
    // Kept: names with a running ID, files that are not sockets, another prefix, a non-numeric or
    // missing ID, or another suffix. Only the first three entries go, matching the count of 3.
    const struct {
        std::string name;
        bool socket;
        bool removed;
    } leftovers[] = {
        {"dn-" + ended + "-0a1b2c3d.sock", true, true},
        {"window-" + ended + ".sock", true, true},
        {"preferences-" + ended + ".sock", true, true},
        {"dn-" + running + "-0a1b2c3d.sock", true, false},
        {"window-" + running + ".sock", true, false},
        {"preferences-" + ended + "-x.sock", false, false}, // not a socket
        {"other-" + ended + ".sock", true, false},
        {"window-x" + ended + ".sock", true, false},
        {"window-.sock", true, false},
        {"window-" + ended + ".socket", true, false},
    };
    for (const auto& leftover : leftovers) {
        if (leftover.socket) {
            qmtest::makeSocketFile(folder.path() / leftover.name);
        } else {
            qmtest::writeFile(folder.path() / leftover.name, "not a socket");
        }
    }

    EXPECT_EQ(
        platform::removeSocketsOfEndedProcesses(folder.path(), {"dn-", "window-", "preferences-"}),
        3u);

    for (const auto& leftover : leftovers) {
        EXPECT_EQ(fs::exists(folder.path() / leftover.name), !leftover.removed) << leftover.name;
    }
}

} // namespace
