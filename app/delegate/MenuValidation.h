#pragma once

#include "app/window/MainSplitViewController.h"

#include <string_view>
#include <variant>

namespace qm {

// The pages of the support site that the Help menu opens.
enum class HelpPage { faq, guide, version };

// The support site's address, before a help page's path.
inline constexpr std::string_view kSupportSite = "https://www.kestrelmoor.com/";
std::string_view helpPagePath(HelpPage page);

// What a main-menu item does: a command of the split view, or a help page.
using MainMenuCommand = std::variant<SplitViewAction, HelpPage>;

// What menu validation reads of the hub.
struct MenuState {
    bool appActive = false;     // a long operation with progress runs
    bool renameProfile = false; // a profile name is being edited
    bool reloading = false;     // the rule compiler waits for a reload
    bool selectedIsDefault = false;
    bool selectedIsActive = false;
};

// The four page items are always enabled. Every other item is disabled while
// a long operation runs, a profile is renamed or the compiler reloads;
// otherwise "Rename Profile…" is disabled for the default profile and
// "Activate Profile" for the active one, and the rest are enabled.
bool validateMenuItem(const MainMenuCommand& command, const MenuState& state);

} // namespace qm
