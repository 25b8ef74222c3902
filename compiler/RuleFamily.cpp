/*
 * Builds, once, the table of twelve families in compilation order: seven built-in groups whose
 * blocker and actions come from the group lookup, and five web-resource families that each block
 * one resource type with the single blockContent action. ruleFamily() finds a family by a linear
 * search of that same table.
 */
#include "compiler/RuleFamily.h"

#include "model/RuleGroup.h"

#include <algorithm>

namespace qm {
namespace {

// The five web-resource families' spans view this static array, so it outlives the table.
constexpr BlockerAction kBlock[] = {BlockerAction::blockContent};

// A family of built-in rules: blocker and actions are its group's.
RuleFamily groupFamily(ReloadType reloadType, std::string_view switchName,
                       std::int64_t (BlockerProfile::*switchValue)() const)
{
    // A reload type without a built-in group is looked up as group 0; built-in families block no
    // single resource, hence the empty resource text.
    const auto group = ruleGroup(builtInRuleGroup(reloadType).value_or(0));
    return {reloadType, switchName, switchValue, group->blocker, group->actions, ""};
}

} // namespace

const std::array<RuleFamily, 12>& ruleFamilies()
{
    using P = BlockerProfile;
    // A function-local static: built on the first call, with thread-safe initialisation, and
    // shared by every later call.
    static const std::array<RuleFamily, 12> families{{
        groupFamily(ReloadType::atAds, "atAds", &P::atAds),
        groupFamily(ReloadType::atAdHide, "atAdHide", &P::atAdHide),
        groupFamily(ReloadType::atTracking, "atTracking", &P::atTracking),
        groupFamily(ReloadType::smMedia, "smMedia", &P::smMedia),
        groupFamily(ReloadType::smMediaHide, "smMediaHide", &P::smMediaHide),
        groupFamily(ReloadType::smBanner, "smBanner", &P::smBanner),
        groupFamily(ReloadType::smBannerHide, "smBannerHide", &P::smBannerHide),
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
