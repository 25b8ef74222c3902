#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace platform::ck {

// The network switch of an installation's home: <home>/cloud-network.json,
// {"online": false, "changes": 3}. "changes" counts the flips written, so a
// switch flipped off and on again between two looks is still seen to change.
std::filesystem::path networkFile(const std::filesystem::path& home);

struct NetworkSwitch {
    bool online = true;
    std::int64_t changes = 0;

    friend bool operator==(const NetworkSwitch&, const NetworkSwitch&) = default;
};

// The switch: online with no changes without the file or when it is malformed.
NetworkSwitch readNetworkSwitch(const std::filesystem::path& home);

// The states the switch went through from one look to a later one, oldest
// first: none when it did not change; off and on again (or on and off) when
// it came back to where it was.
std::vector<bool> networkStatesBetween(const NetworkSwitch& before, const NetworkSwitch& after);

// False only while <home>/cloud-network.json says {"online": false}: then
// every cloud operation of that installation fails with "network
// unavailable" before the cloud is reached. Without the file: online; a
// malformed file counts as online and is logged.
bool isNetworkOnline(const std::filesystem::path& home);

// Writes the switch (through a temporary file and rename), counting a flip;
// false when it could not be written.
[[nodiscard]] bool writeNetworkStatus(const std::filesystem::path& home, bool online);

} // namespace platform::ck
