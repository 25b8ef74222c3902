#pragma once

#include "model/BlockerProfile.h"
#include "platform/NotificationCenter.h"
#include "platform/PlistValue.h"

#include <string>
#include <string_view>

// What the sidebar's source files share.
namespace qm::profile_sidebar {

// The profile's identifier; empty for none.
inline std::string identifierOf(const BlockerProfilePtr& profile)
{
    return profile ? profile->blockerProfileID().value_or("") : std::string();
}

// Posts on the default centre.
inline void post(std::string_view name, const void* sender, platform::PlistDictionary userInfo = {})
{
    platform::defaultCenter().post(std::string(name), sender, std::move(userInfo));
}

} // namespace qm::profile_sidebar
