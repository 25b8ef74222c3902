#pragma once

#include "platform/PlistValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A notification that crosses process boundaries: its object is a string and
// its user info a property-list dictionary.
struct DistributedNotification {
    std::string name;
    std::string object;
    PlistDictionary userInfo;

    friend bool operator==(const DistributedNotification&,
                           const DistributedNotification&) = default;
};

// The largest encoded notification that is sent or accepted.
inline constexpr std::size_t kMaximumDistributedNotificationSize = 64 * 1024;

// The datagram of a notification: the magic "QMDN", version byte 1, then the
// name, the object and the user info, each as a 32-bit little-endian length
// followed by its bytes. The user info is a binary property list, or no bytes
// when it is empty. Names are not empty; texts are UTF-8 without zero bytes.

// Nothing when the notification breaks those rules or encodes larger than
// the maximum.
std::optional<std::vector<std::uint8_t>>
encodeDistributedNotification(const DistributedNotification& notification);
// A datagram's fields before its user info is decoded, so that a receiver
// can look at the name first; the user info's bytes point into the datagram.
struct DistributedNotificationHead {
    std::string name;
    std::string object;
    std::span<const std::uint8_t> userInfo;
};

// Nothing for anything that is not exactly such a datagram.
std::optional<DistributedNotification>
decodeDistributedNotification(std::span<const std::uint8_t> datagram);
// The same checks but those of the user info, which is left undecoded.
std::optional<DistributedNotificationHead>
decodeDistributedNotificationHead(std::span<const std::uint8_t> datagram);
// The user info of a head; nothing when it is not a non-empty dictionary.
std::optional<PlistDictionary> decodeUserInfo(std::span<const std::uint8_t> bytes);

} // namespace platform
