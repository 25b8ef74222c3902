#pragma once

#include "platform/BuildInfo.h"

#include <string_view>
#include <variant>

namespace qm {

// The main menu's profile and page commands; the delegate's main-menu action
// of each sends its action to the main window's split view.
enum class SplitViewAction {
    newProfile,
    duplicateProfile,
    renameProfile,
    activateProfile,
    importData,
    exportData,
    deleteAllProfiles,
    addExamples,
    showAT,
    showSM,
    showWR,
    showCR,
};

// The pages of the support site that the Help menu opens.
enum class HelpPage { faq, guide, version };

// The support site's address, before a help page's path.
inline constexpr std::string_view kSupportSite = platform::build_info::kMakerSite;
std::string_view helpPagePath(HelpPage page);

// The windows of the application menu.
enum class ApplicationWindow { about, preferences };

// What a main-menu item does: a command of the split view, a help page, or
// one of the application's windows.
using MainMenuCommand = std::variant<SplitViewAction, HelpPage, ApplicationWindow>;

// What menu validation reads of the hub.
struct MenuState {
    bool appActive = false;     // a long operation with progress runs
    bool renameProfile = false; // a profile name is being edited
    bool reloading = false;     // the rule compiler's reloading flag
    bool selectedIsDefault = false;
    bool selectedIsActive = false;
};

// The four page items and the application's windows are always enabled.
// Every other item is disabled while a long operation runs, a profile is
// renamed or the rule compiler's reloading flag is set (no reload sets it);
// otherwise "Rename Profile…" and "Activate Profile" follow the selected
// profile as the profile list's context menu does (profileCommandEnabled),
// and the rest are enabled.
bool validateMenuItem(const MainMenuCommand& command, const MenuState& state);

} // namespace qm
