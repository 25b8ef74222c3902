#include "compiler/RuleFamily.h"

#include <algorithm>

namespace qm {
namespace {

constexpr BlockerAction kBlockAndAllow[] = {BlockerAction::blockContent,
                                            BlockerAction::allowContent};
constexpr BlockerAction kHide[] = {BlockerAction::hideContent};
constexpr BlockerAction kBlock[] = {BlockerAction::blockContent};

} // namespace

const std::array<RuleFamily, 12>& ruleFamilies()
{
    using P = BlockerProfile;
    static const std::array<RuleFamily, 12> families{{
        {ReloadType::atAds, "atAds", &P::atAds, BlockerType::ads, kBlockAndAllow, ""},
        {ReloadType::atAdHide, "atAdHide", &P::atAdHide, BlockerType::ads, kHide, ""},
        {ReloadType::atTracking, "atTracking", &P::atTracking, BlockerType::tracking,
         kBlockAndAllow, ""},
        {ReloadType::smMedia, "smMedia", &P::smMedia, BlockerType::socialMedia, kBlockAndAllow, ""},
        {ReloadType::smMediaHide, "smMediaHide", &P::smMediaHide, BlockerType::socialMedia, kHide,
         ""},
        {ReloadType::smBanner, "smBanner", &P::smBanner, BlockerType::banners, kBlockAndAllow, ""},
        {ReloadType::smBannerHide, "smBannerHide", &P::smBannerHide, BlockerType::banners, kHide,
         ""},
        {ReloadType::wrImages, "wrImages", &P::wrImages, BlockerType::webResources, kBlock,
         "image"},
        {ReloadType::wrMedia, "wrMedia", &P::wrMedia, BlockerType::webResources, kBlock, "media"},
        {ReloadType::wrScripts, "wrScripts", &P::wrScripts, BlockerType::webResources, kBlock,
         "script"},
        {ReloadType::wrStylesheets, "wrStylesheets", &P::wrStylesheets, BlockerType::webResources,
         kBlock, "style-sheet"},
        {ReloadType::wrSVGs, "wrSVGs", &P::wrSVGs, BlockerType::webResources, kBlock,
         "svg-document"},
    }};
    return families;
}

const RuleFamily* ruleFamily(ReloadType reloadType)
{
    const auto& families = ruleFamilies();
    const auto* found =
        std::find_if(families.begin(), families.end(), [reloadType](const RuleFamily& family) {
            return family.reloadType == reloadType;
        });
    return found == families.end() ? nullptr : found;
}

} // namespace qm
