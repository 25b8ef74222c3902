/*
 * Wraps the app group's shared user defaults as typed setters and getters over four fixed keys.
 * `open` is the only way to get an instance, and it yields nothing when the suite is unavailable.
 * Enums are stored as their underlying integers, so the getters return raw numbers and callers
 * compare them with the enum values themselves.
 */
#include "storage/GroupDefaults.h"

namespace qm {

std::optional<GroupDefaults> GroupDefaults::open(std::string_view groupIdentifier)
{
    auto defaults = platform::UserDefaults::suiteNamed(groupIdentifier);
    if (!defaults) {
        return std::nullopt;
    }
    return GroupDefaults(std::move(*defaults));
}

GroupDefaults::GroupDefaults(platform::UserDefaults defaults)
    : m_defaults(std::move(defaults))
{
}

void GroupDefaults::setActiveProfileID(std::string_view blockerProfileID)
{
    m_defaults.setString(kActiveProfileIDKey, blockerProfileID);
}

void GroupDefaults::setBlockerReloadType(BlockerReloadType reloadType)
{
    m_defaults.setInteger(kBlockerReloadTypeKey, static_cast<std::int64_t>(reloadType));
}

void GroupDefaults::setBlockingStatus(BlockingStatus status)
{
    m_defaults.setInteger(kBlockingStatusKey, static_cast<std::int64_t>(status));
}

void GroupDefaults::setBlockerReloadPending(bool pending)
{
    m_defaults.setBool(kBlockerReloadPendingKey, pending);
}

std::optional<std::string> GroupDefaults::activeProfileID() const
{
    return m_defaults.stringForKey(kActiveProfileIDKey);
}

std::int64_t GroupDefaults::blockerReloadType() const
{
    return m_defaults.integerForKey(kBlockerReloadTypeKey);
}

std::int64_t GroupDefaults::blockingStatus() const
{
    return m_defaults.integerForKey(kBlockingStatusKey);
}

bool GroupDefaults::blockerReloadPending() const
{
    return m_defaults.boolForKey(kBlockerReloadPendingKey);
}

// Compares the raw stored numbers, so missing keys (both 0) read as a non-empty reload type and
// blocking on, and the profile's list is served.
bool GroupDefaults::servesEmptyList() const
{
    return blockerReloadType() == static_cast<std::int64_t>(BlockerReloadType::emptyList) ||
           blockingStatus() == static_cast<std::int64_t>(BlockingStatus::off);
}

} // namespace qm
