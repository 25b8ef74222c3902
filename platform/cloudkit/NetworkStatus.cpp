/*
 * Reads and writes the network switch file and compares two readings. A well-formed file is an
 * object with a boolean "online" and an optional non-negative integer "changes". Each write that
 * flips the state bumps "changes", so a reader can see an off-and-on between two looks.
 */
#include "platform/cloudkit/NetworkStatus.h"

#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/JsonFile.h"

#include <optional>

namespace platform::ck {
namespace {

// The switch of a well-formed file; nothing without the file or when it is malformed.
std::optional<NetworkSwitch> readWellFormedSwitch(const std::filesystem::path& home)
{
    const auto contents = readJsonObject(networkFile(home));
    // Any key beyond these two makes the whole file malformed.
    if (!contents.object || !hasOnlyKeys(*contents.object, {"online", "changes"})) {
        return std::nullopt;
    }
    const auto online = contents.object->find("online");
    if (online == contents.object->end() || !online->is_boolean()) {
        return std::nullopt;
    }
    // A file without "changes" counts zero flips.
    NetworkSwitch networkSwitch{online->get<bool>(), 0};
    if (const auto changes = contents.object->find("changes"); changes != contents.object->end()) {
        if (!changes->is_number_integer() || changes->get<std::int64_t>() < 0) {
            return std::nullopt;
        }
        networkSwitch.changes = changes->get<std::int64_t>();
    }
    return networkSwitch;
}

} // namespace

std::filesystem::path networkFile(const std::filesystem::path& home)
{
    return home / "cloud-network.json";
}

NetworkSwitch readNetworkSwitch(const std::filesystem::path& home)
{
    return readWellFormedSwitch(home).value_or(NetworkSwitch{});
}

std::vector<bool> networkStatesBetween(const NetworkSwitch& before, const NetworkSwitch& after)
{
    if (after.online != before.online) {
        // A changed state means an odd number of flips; only the final state is reported, e.g.
        // {true, 3} to {false, 4} gives {false}.
        return {after.online};
    }
    // A file that was removed or rewritten counts from zero again.
    if (after.changes > before.changes) {
        // Example: {true, 3} to {true, 5} gives {false, true}; a count that fell gives nothing.
        return {!after.online, after.online};
    }
    return {};
}

bool isNetworkOnline(const std::filesystem::path& home)
{
    if (const auto networkSwitch = readWellFormedSwitch(home)) {
        return networkSwitch->online;
    }
    const auto file = networkFile(home);
    // Logs only when the file exists but failed to read or validate; a missing file is silently
    // online.
    if (readJsonObject(file).exists) {
        cloudLog().error("The network file is malformed: " + file.string());
    }
    return true;
}

bool writeNetworkStatus(const std::filesystem::path& home, bool online)
{
    const auto current = readNetworkSwitch(home);
    // Example: with the switch at {true, 2}, writing false stores 3 changes, while writing true
    // keeps 2.
    const auto changes = current.changes + (current.online == online ? 0 : 1);
    return writeJsonObject(networkFile(home), {{"online", online}, {"changes", changes}});
}

} // namespace platform::ck
