/*
 * Implements the sidebar's decisions as functions of their arguments, with localisation and
 * palette lookups as the only outside reads. They cover display names, row colours and selection
 * look, the row to restore or reselect, which commands and menu items are enabled, and how renamed
 * text is stored. Callers gather widget and hub state into plain values or a SidebarMenuState and
 * pass them in.
 */
#include "app/window/ProfileSidebarRules.h"

#include "app/controls/CustomColor.h"
#include "app/controls/SystemPalette.h"
#include "app/shell/ApplicationLanguage.h"
#include "model/TextTransforms.h"

#include <algorithm>

namespace qm {
namespace {

// Both sides are lowercased with QString::toLower before comparing, so "default profile" and
// "DEFAULT PROFILE" both match "Default Profile".
bool equalsIgnoringCase(const std::string& text, const QString& english)
{
    return QString::fromStdString(text).toLower() == english.toLower();
}

} // namespace

QString profileDisplayName(const BlockerProfile& profile)
{
    const auto name = profile.name().value_or("");
    // The identifier is checked first, so the default profile shows the localised "Default
    // Profile" even when its stored name differs.
    if (profile.blockerProfileID() == BlockerProfile::kDefaultProfileID ||
        equalsIgnoringCase(name, QStringLiteral("Default Profile"))) {
        return localized("Default Profile");
    }
    if (equalsIgnoringCase(name, QStringLiteral("New Profile"))) {
        return localized("New Profile");
    }
    return QString::fromStdString(name);
}

bool sidebarIsDark(bool darkAppearance, std::int64_t sidebarAppearance)
{
    // Only the value 2 forces a dark list under the light appearance. Every other value follows
    // darkAppearance.
    return darkAppearance || sidebarAppearance == 2;
}

QColor profileNameColor(RowStyle style, bool darkAppearance, std::int64_t sidebarAppearance)
{
    // An emphasized row is always white, whatever the appearance.
    if (style == RowStyle::emphasized) {
        return systemColor(SystemColor::white);
    }
    return sidebarIsDark(darkAppearance, sidebarAppearance) ? CustomColor::currentWhiteColor()
                                                            : CustomColor::currentBlackColor();
}

SelectionLook profileSelectionLook(RowStyle style, bool darkAppearance,
                                   std::int64_t sidebarAppearance)
{
    return selectionLook(style == RowStyle::emphasized,
                         sidebarIsDark(darkAppearance, sidebarAppearance));
}

QString activeMarkerImage(RowStyle style)
{
    return style == RowStyle::emphasized ? QStringLiteral("active_profile_selected")
                                         : QStringLiteral("active_profile");
}

std::optional<int> restoredSelectionRow(std::int64_t stateProfiles,
                                        const std::optional<std::string>& profilesSelection,
                                        std::string_view activeProfileID,
                                        const std::vector<std::string>& heldIDs)
{
    // An empty list yields no row, so the caller leaves the selection untouched.
    if (heldIDs.empty()) {
        return std::nullopt;
    }
    // With no stored selection the result is row 0 for every stateProfiles value, even 3. For
    // example, with stateProfiles 3, active "b", held {"a","b","c"} and a stored selection, the
    // result is row 1. If the active id is "z" instead, the result is row 0.
    if (!profilesSelection) {
        return 0;
    }
    std::optional<std::string> wanted;
    switch (stateProfiles) {
    case 1:
        wanted = profilesSelection;
        break;
    case 2:
        // The front identifier is always found at index 0, so case 2 always resolves to row 0.
        wanted = heldIDs.front();
        break;
    case 3:
        wanted = std::string(activeProfileID);
        break;
    // Unknown values leave wanted empty, which gives row 0 below.
    default:
        break;
    }
    if (!wanted) {
        return 0;
    }
    const auto found = std::find(heldIDs.begin(), heldIDs.end(), *wanted);
    return found == heldIDs.end() ? 0 : static_cast<int>(found - heldIDs.begin());
}

ProfileKind profileKind(const BlockerProfilePtr& profile, std::string_view activeProfileID)
{
    if (!profile) {
        return ProfileKind::none;
    }
    const auto id = profile->blockerProfileID().value_or("");
    if (id == BlockerProfile::kDefaultProfileID) {
        return ProfileKind::defaultProfile;
    }
    // The default check comes first, so a default profile that is also active reports
    // defaultProfile.
    return id == activeProfileID ? ProfileKind::active : ProfileKind::other;
}

std::optional<ProfileRoles> profileRoles(const BlockerProfilePtr& profile,
                                         std::string_view activeProfileID)
{
    if (!profile) {
        return std::nullopt;
    }
    const auto id = profile->blockerProfileID().value_or("");
    // Unlike ProfileKind, both flags can be true at once.
    return ProfileRoles{.isDefault = id == BlockerProfile::kDefaultProfileID,
                        .isActive = id == activeProfileID};
}

bool profileCommandEnabled(ProfileCommand command, const ProfileRoles& roles)
{
    switch (command) {
    case ProfileCommand::rename:
        return !roles.isDefault;
    case ProfileCommand::activate:
        return !roles.isActive;
    }
    // Reached only for a command value outside the two handled cases.
    return false;
}

bool validateSidebarItem(std::string_view actionKey, const SidebarMenuState& state)
{
    using namespace sidebar_action;
    // Any of these states disables every item, "export" included.
    if (state.busy || state.renaming || state.crAdd) {
        return false;
    }
    // For "delete": with no selected row the item is enabled. A selected default or active profile
    // disables it. Any other selected profile falls through to the target check below and, if
    // there is a target, ends at true.
    if (actionKey == kDelete) {
        if (!state.rowSelected) {
            return true;
        }
        if (state.selected == ProfileKind::defaultProfile ||
            state.selected == ProfileKind::active) {
            return false;
        }
    }
    // "export" needs no target, only the absence of the blocking states above.
    if (actionKey == kExport) {
        return true;
    }
    if (!state.target) {
        return false;
    }
    if (actionKey == kDeleteProfile) {
        return !state.target->isDefault && !state.target->isActive;
    }
    if (actionKey == kRenameProfile) {
        return profileCommandEnabled(ProfileCommand::rename, *state.target);
    }
    if (actionKey == kActivateProfile) {
        return profileCommandEnabled(ProfileCommand::activate, *state.target);
    }
    // "newProfile" and "duplicateProfile" reach this line, so they are enabled only when there is
    // a target.
    return true;
}

bool deleteKeyTaken(bool listFocused, bool rowSelected, bool busy, ProfileKind selected)
{
    // For example, a focused list with a selected "other" profile while not busy takes the key.
    // The same list with the active profile selected leaves the key to the list.
    return listFocused && rowSelected && !busy && selected != ProfileKind::none &&
           selected != ProfileKind::defaultProfile && selected != ProfileKind::active;
}

std::optional<int> rowAfterDeletion(int deletedRow, int heldCount)
{
    if (heldCount <= 0) {
        return std::nullopt;
    }
    // For example, deleting row 3 with 3 left gives row 2, deleting row 1 with 3 left gives row 1,
    // and 0 left gives none.
    return deletedRow < heldCount ? deletedRow : heldCount - 1;
}

std::string renamedProfileName(std::string_view typed)
{
    // The text is cleansed first, then trimmed, then passed through removeCommas.
    return removeCommas(trim(cleansedString(typed)));
}

} // namespace qm
