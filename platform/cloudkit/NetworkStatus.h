#pragma once

#include <filesystem>
#include <optional>

namespace platform::ck {

// The network switch of an installation's home: <home>/cloud-network.json.
std::filesystem::path networkFile(const std::filesystem::path& home);

// The switch: nothing without the file or when it is malformed.
std::optional<bool> readNetworkStatus(const std::filesystem::path& home);

// False only while <home>/cloud-network.json says {"online": false}: then
// every cloud operation of that installation fails with "network
// unavailable" before the cloud is reached. Without the file: online; a
// malformed file counts as online and is logged.
bool isNetworkOnline(const std::filesystem::path& home);

// Writes the switch (through a temporary file and rename); false when it
// could not be written.
[[nodiscard]] bool writeNetworkStatus(const std::filesystem::path& home, bool online);

} // namespace platform::ck
