#pragma once

#include <cstdint>
#include <optional>

namespace qm {

// What a recompilation of a profile covers. Carried as the bare integer: any
// value converts unchanged.
enum class ReloadType : std::int64_t {
    profile = 1,
    atAds = 2,
    atAdHide = 3,
    atTracking = 4,
    smMedia = 5,
    smMediaHide = 6,
    wrImages = 7,
    wrMedia = 8,
    wrScripts = 9,
    wrStylesheets = 10,
    wrSVGs = 11,
    customRules = 12,
    smBanner = 13,
    smBannerHide = 14,
    none = 15,
};

// The group of the built-in rules store that holds the family's rules; none
// for the types whose rules do not come from that store.
constexpr std::optional<int> builtInRuleGroup(ReloadType type)
{
    switch (type) {
    case ReloadType::atAds:
        return 1;
    case ReloadType::atAdHide:
        return 2;
    case ReloadType::atTracking:
        return 3;
    case ReloadType::smMedia:
        return 4;
    case ReloadType::smMediaHide:
        return 5;
    case ReloadType::smBanner:
        return 6;
    case ReloadType::smBannerHide:
        return 7;
    default:
        return std::nullopt;
    }
}

} // namespace qm
