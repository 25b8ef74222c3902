/*
 * Maps help pages to their paths on the support site, and decides from a snapshot of the hub's
 * state whether a main-menu command is enabled.
 */
#include "app/delegate/MenuValidation.h"

#include "app/window/ProfileSidebarRules.h"

namespace qm {

std::string_view helpPagePath(HelpPage page)
{
    switch (page) {
    case HelpPage::faq:
        return "support/quillmere/mac/faq/";
    case HelpPage::guide:
        return "support/quillmere/mac/guide/";
    case HelpPage::version:
        return "support/quillmere/mac/version/";
    }
    // Reached only for a value outside the enum, which gets the empty path.
    return {};
}

bool validateMenuItem(const MainMenuCommand& command, const MenuState& state)
{
    if (std::holds_alternative<ApplicationWindow>(command)) {
        return true;
    }
    // Null for help pages, which then pass through the same busy checks as the profile commands.
    const auto* action = std::get_if<SplitViewAction>(&command);
    if (action) {
        switch (*action) {
        case SplitViewAction::showAT:
        case SplitViewAction::showSM:
        case SplitViewAction::showWR:
        case SplitViewAction::showCR:
            return true;
        default:
            break;
        }
    }
    if (state.appActive || state.renameProfile || state.reloading) {
        return false;
    }
    // Rename and activate defer to the profile list's rules, so the menu and the context menu
    // agree.
    const ProfileRoles selected{.isDefault = state.selectedIsDefault,
                                .isActive = state.selectedIsActive};
    if (action && *action == SplitViewAction::renameProfile) {
        return profileCommandEnabled(ProfileCommand::rename, selected);
    }
    if (action && *action == SplitViewAction::activateProfile) {
        return profileCommandEnabled(ProfileCommand::activate, selected);
    }
    // Every other command, help pages included, is enabled when nothing is busy.
    return true;
}

} // namespace qm
