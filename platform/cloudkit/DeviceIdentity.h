#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::ck {

// The identity of an installation towards the cloud: the device that its
// pushes go to and that faults may name.
struct DeviceIdentity {
    std::string deviceID;
    // 32 random bytes, handed to the program when it registers for pushes.
    std::vector<std::uint8_t> pushToken;

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

inline constexpr std::size_t kPushTokenSize = 32;

// <home>/cloud-device.json: {"device": "<uuid>", "token": "<64 hex digits>"}.
std::filesystem::path deviceFile(const std::filesystem::path& home);

// The identity kept in the home; nothing when there is none (or the file is
// malformed).
std::optional<DeviceIdentity> readDeviceIdentity(const std::filesystem::path& home);

// The identity kept in the home, made and kept (file mode 0600) on first use
// or in place of a malformed file; nothing when it cannot be written.
std::optional<DeviceIdentity> deviceIdentity(const std::filesystem::path& home);

} // namespace platform::ck
