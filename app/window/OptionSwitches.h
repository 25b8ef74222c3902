#pragma once

#include "model/BlockerProfile.h"
#include "model/ReloadType.h"

#include <array>
#include <cstdint>
#include <span>

namespace qm {

// The three option pages of the detail pane.
enum class OptionPageKind { adsAndTrackers, annoyances, webResources };

// One switch of an option page: its outlet names, its English texts (the
// keys of the translation), the profile field it shows and sets, the reload
// type it asks for, and its accessibility help while on and while off.
struct OptionSwitch {
    OptionPageKind page;
    const char* switchOutlet;
    const char* nameOutlet;
    const char* descriptionOutlet;
    const char* name;
    const char* description;
    std::int64_t (BlockerProfile::*value)() const;
    void (BlockerProfile::*setValue)(std::int64_t);
    ReloadType reloadType;
    const char* helpOn;
    const char* helpOff;
};

// The twelve switches, page by page in the order each page shows them.
const std::array<OptionSwitch, 12>& optionSwitches();
// The switches of one page.
std::span<const OptionSwitch> optionSwitches(OptionPageKind page);

// What tells one page from another besides its switches.
struct OptionPageTraits {
    const char* objectName;
    const char* title;
    double titleSize;
};
const OptionPageTraits& optionPageTraits(OptionPageKind page);

} // namespace qm
