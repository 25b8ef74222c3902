#include "model/RuleGroup.h"

#include <array>

namespace qm {
namespace {

constexpr BlockerAction kBlockAndAllow[] = {BlockerAction::blockContent,
                                            BlockerAction::allowContent};
constexpr BlockerAction kHide[] = {BlockerAction::hideContent};

// Groups 1 to 7: ads, ad hiding, tracking, social widgets and their hiding,
// banners and their hiding.
constexpr std::array<RuleGroup, 7> kGroups{{
    {BlockerType::ads, kBlockAndAllow},
    {BlockerType::ads, kHide},
    {BlockerType::tracking, kBlockAndAllow},
    {BlockerType::socialMedia, kBlockAndAllow},
    {BlockerType::socialMedia, kHide},
    {BlockerType::banners, kBlockAndAllow},
    {BlockerType::banners, kHide},
}};

} // namespace

std::optional<RuleGroup> ruleGroup(int group)
{
    if (group < 1 || group > static_cast<int>(kGroups.size())) {
        return std::nullopt;
    }
    return kGroups[static_cast<std::size_t>(group - 1)];
}

} // namespace qm
