#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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

// The `ruleID` that every compiled rule of the family shares ("ad", "tr",
// "sm", "bn", "wr_images", ...); empty for the types without one.
constexpr std::string_view familyRuleID(ReloadType type)
{
    switch (type) {
    case ReloadType::atAds:
    case ReloadType::atAdHide:
        return "ad";
    case ReloadType::atTracking:
        return "tr";
    case ReloadType::smMedia:
    case ReloadType::smMediaHide:
        return "sm";
    case ReloadType::wrImages:
        return "wr_images";
    case ReloadType::wrMedia:
        return "wr_media";
    case ReloadType::wrScripts:
        return "wr_scripts";
    case ReloadType::wrStylesheets:
        return "wr_stylesheets";
    case ReloadType::wrSVGs:
        return "wr_svgs";
    case ReloadType::smBanner:
    case ReloadType::smBannerHide:
        return "bn";
    default:
        return {};
    }
}

} // namespace qm
