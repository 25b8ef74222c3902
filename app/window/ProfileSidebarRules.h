#pragma once

#include "app/controls/SelectionShape.h"
#include "model/BlockerProfile.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The decisions of the profile sidebar as pure functions, so that each is
// tested as a table; the widgets only gather their inputs.

// The name a row shows: the localised "Default Profile" for the default
// profile and for a name equal to it ignoring case, the localised "New
// Profile" for a name equal to that ignoring case, else the stored name.
QString profileDisplayName(const BlockerProfile& profile);

// A row's background style: 1 when it is selected in the focused list, else 0.
enum class RowStyle { normal = 0, emphasized = 1 };

// Whether the list is drawn dark: under the dark appearance, and under the
// light one for a dark sidebar ("sidebarAppearance" 2).
bool sidebarIsDark(bool darkAppearance, std::int64_t sidebarAppearance);

// The colour of a row's name: white when emphasized; else white in a dark
// list and black in a light one.
QColor profileNameColor(RowStyle style, bool darkAppearance, std::int64_t sidebarAppearance);

// How a selected row is drawn: the platform's selection colour when
// emphasized, else the unemphasized cell colour and its edge of the list's
// own appearance (dark in a dark sidebar of a light window, under its white
// names).
SelectionLook profileSelectionLook(RowStyle style, bool darkAppearance,
                                   std::int64_t sidebarAppearance);

// The marker image of the active profile's row for the style.
QString activeMarkerImage(RowStyle style);

// The row restoreSelection selects among the held profile identifiers; none
// when nothing is held. "stateProfiles" 1 wants the restored selection, 2 the
// first held profile, 3 the active one, anything else none; without a
// restored selection, or when the wanted profile is not held, row 0.
std::optional<int> restoredSelectionRow(std::int64_t stateProfiles,
                                        const std::optional<std::string>& profilesSelection,
                                        std::string_view activeProfileID,
                                        const std::vector<std::string>& heldIDs);

// What a profile is to the commands.
enum class ProfileKind { none, defaultProfile, active, other };

ProfileKind profileKind(const BlockerProfilePtr& profile, std::string_view activeProfileID);

// What the commands on one profile read of it; the default profile may be the
// active one too.
struct ProfileRoles {
    bool isDefault = false;
    bool isActive = false;
};

// The roles of a profile; none without one.
std::optional<ProfileRoles> profileRoles(const BlockerProfilePtr& profile,
                                         std::string_view activeProfileID);

// The commands both the main menu and the list's context menu refuse by the
// profile they act on: renaming the default profile, activating the active
// one (the default profile too while it is active).
enum class ProfileCommand { rename, activate };
bool profileCommandEnabled(ProfileCommand command, const ProfileRoles& roles);

// What the context menu's validation reads.
struct SidebarMenuState {
    bool busy = false;                        // the sidebar's long operation runs
    bool renaming = false;                    // the hub's renameProfile
    bool crAdd = false;                       // a custom rule is being added
    bool rowSelected = false;                 // the list has a selected row
    ProfileKind selected = ProfileKind::none; // the hub's selected profile
    std::optional<ProfileRoles> target;       // the clicked row's, else the selected row's
};

// The context menu's items by their action's object name.
namespace sidebar_action {
inline constexpr std::string_view kNewProfile = "newProfile";
inline constexpr std::string_view kDuplicateProfile = "duplicateProfile";
inline constexpr std::string_view kRenameProfile = "renameProfile";
inline constexpr std::string_view kActivateProfile = "activateProfile";
inline constexpr std::string_view kExport = "export";
inline constexpr std::string_view kDelete = "delete";
inline constexpr std::string_view kDeleteProfile = "deleteProfile";
} // namespace sidebar_action

// Whether the item of that action is enabled: nothing while busy, renaming
// or adding a custom rule; "delete" not for a selected default or active
// profile; "export" always; the others need a target: "deleteProfile" not
// for the default or active one, "renameProfile" and "activateProfile" as
// profileCommandEnabled decides.
bool validateSidebarItem(std::string_view actionKey, const SidebarMenuState& state);

// Whether the Delete or Backspace key (or the Delete command, without a key)
// starts a delete of the selected row: the list has the focus, a row is
// selected, the sidebar is not busy and the selected profile is neither the
// default nor the active one.
bool deleteKeyTaken(bool listFocused, bool rowSelected, bool busy, ProfileKind selected);

// The row selected again after the selected row r was deleted: r, or r - 1
// when r is no longer below the held count; none when nothing is left.
std::optional<int> rowAfterDeletion(int deletedRow, int heldCount);

// Renamed text as stored: cleansed, trimmed, commas made spaces; empty keeps
// the old name.
std::string renamedProfileName(std::string_view typed);

} // namespace qm
