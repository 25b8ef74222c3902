#pragma once

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The application group's user defaults through which the main application
// and the toolbar extension tell the content-blocker extension which list to
// serve. Every writer and the extension go through here.
class GroupDefaults {
public:
    static constexpr std::string_view kActiveProfileIDKey = "activeProfileID";
    static constexpr std::string_view kBlockerReloadTypeKey = "blockerReloadType";
    static constexpr std::string_view kBlockingStatusKey = "blockingStatus";
    static constexpr std::string_view kBlockerReloadPendingKey = "blockerReloadPending";

    // "blockerReloadType": the list the content blocker serves on its next load.
    enum class BlockerReloadType : std::int64_t {
        emptyList = 1,
        profileList = 2,
    };
    // "blockingStatus". Blocking on has two encodings: 0, written by the
    // toolbar's switch and a first start, and 1, written by the upgrade from
    // a shared status of 1. Anything but `off` serves the profile's list.
    enum class BlockingStatus : std::int64_t {
        on = 0,
        onAfterUpgrade = 1,
        off = 2,
    };

    // The group's suite; nothing when it cannot be opened.
    static std::optional<GroupDefaults>
    open(std::string_view groupIdentifier = platform::Bundle::kGroupIdentifier);

    // Each write is on disk when it returns.
    void setActiveProfileID(std::string_view blockerProfileID);
    void setBlockerReloadType(BlockerReloadType reloadType);
    void setBlockingStatus(BlockingStatus status);
    // Set from the moment a reload asks the browser until its last answer: a
    // process that ends in between (a quit while the browser still applies
    // the list) leaves it set, and the next start reloads.
    void setBlockerReloadPending(bool pending);

    // Absent when missing or not text.
    std::optional<std::string> activeProfileID() const;
    // The stored numbers, 0 when missing.
    std::int64_t blockerReloadType() const;
    std::int64_t blockingStatus() const;
    // False when missing.
    bool blockerReloadPending() const;
    // Whether the content blocker serves the empty list instead of the
    // profile's: reload type 1, or blocking off.
    bool servesEmptyList() const;

private:
    explicit GroupDefaults(platform::UserDefaults defaults);

    platform::UserDefaults m_defaults;
};

} // namespace qm
