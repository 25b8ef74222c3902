#pragma once

#include <cstdint>

namespace qm {

// The shared-status refreshes of the hub's updateSharedData(): the
// website-rule status (with the page-reload request), the profile lists, the
// page reload.
enum SharedDataMode : std::int64_t {
    websitesStatus = 1,
    profileLists = 2,
    pageReload = 4,
};

} // namespace qm
