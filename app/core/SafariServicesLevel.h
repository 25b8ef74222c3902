#pragma once

#include <cstdint>

namespace qm {

// The hub's grade of the browser's services, from the classes it finds at
// start.
enum class SafariServicesLevel : std::int64_t {
    none = 1,                   // no content-blocker manager
    contentBlockerManager = 3,  // "SFContentBlockerManager"
    contentBlockerManager2 = 4, // "SFContentBlockerManager2"
};

// Whether rules of the secure actions (they force HTTPS) may be made or imported.
constexpr bool admitsSecureRules(SafariServicesLevel level)
{
    return level >= SafariServicesLevel::contentBlockerManager;
}

} // namespace qm
