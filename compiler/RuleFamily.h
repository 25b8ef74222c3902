#pragma once

#include "model/BlockerProfile.h"
#include "model/BlockerTypes.h"
#include "model/ReloadType.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm {

// One family of compiled rules that a profile switches on or off: the built-in
// groups and the web resources.
struct RuleFamily {
    ReloadType reloadType;
    // The profile's switch, and its key in the rule statistics "stats".
    std::string_view switchName;
    std::int64_t (BlockerProfile::*switchValue)() const;
    BlockerType blocker;
    // The actions of the family's rows, deleted in this order when it is switched off.
    std::span<const BlockerAction> actions;
    // Web resources: the resource type their one rule blocks; empty otherwise.
    std::string_view resource;

    bool isOn(const BlockerProfile& profile) const { return (profile.*switchValue)() != 0; }
};

// The twelve families in compilation order: the built-in groups 1 to 7
// (ads, ad hiding, tracking, social widgets and their hiding, banners and
// their hiding), then images, media, scripts, style sheets and SVG.
const std::array<RuleFamily, 12>& ruleFamilies();

// The family of the reload type; none for the types 1, 12 and 15 and any
// other value.
const RuleFamily* ruleFamily(ReloadType reloadType);

} // namespace qm
