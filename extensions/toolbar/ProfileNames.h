#pragma once

#include "model/SWSharedData.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The profiles of the shared status: their names and identifiers, index for
// index. Records of older programs may hold lists of unequal length; only
// the indexes both have name a profile.
struct SharedProfiles {
    std::vector<std::string> names;
    std::vector<std::string> identifiers;

    // The number of indexes both lists have.
    std::size_t pairedCount() const;
    // The name of the identifier; none when no paired index holds it.
    std::optional<std::string> nameOf(std::string_view identifier) const;
};

// The lists split on ","; unequal lengths are logged.
SharedProfiles sharedProfiles(const SWSharedData& sharedData);

// A profile's name as the popover shows it: the interface's own words for the
// names "Default Profile" and "New Profile" in any case, else the name as
// stored.
std::string displayProfileName(std::string_view name);

// The longest title of the profile popup, in UTF-16 code units.
inline constexpr std::size_t kProfileMenuTitleUnits = 40;

// The name as the profile popup lists it: a longer one cut to its first 40
// UTF-16 units followed by "...", never inside a surrogate pair (the pair
// goes whole to the cut side).
std::string profileMenuTitle(std::string_view name);

} // namespace qm
