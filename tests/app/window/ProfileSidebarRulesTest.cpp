/*
 * Checks the sidebar's pure rules one table or case at a time. The rules covered are the name a
 * profile shows, the row a restored selection lands on, a profile's kind and roles against the
 * active identifier, which menu items are enabled, when the Delete key is taken, the row that
 * follows a deletion, how a typed rename is cleaned, and which marker image a row style uses. The
 * helpers profile and rolesOf build the inputs. Each case streams its inputs on failure, so a
 * failing row can be told apart from the others.
 */
#include "app/window/ProfileSidebarRules.h"

#include "app/controls/CustomColor.h"
#include "app/controls/SystemPalette.h"

#include <gtest/gtest.h>

namespace {

using qm::ProfileKind;
using qm::SidebarMenuState;

// Builds a bare profile with only the identifier and name set, which is all these rules read. The
// name defaults to "Work" for tests that look only at the identifier.
qm::BlockerProfilePtr profile(const std::string& id, const std::string& name = "Work")
{
    auto made = std::make_shared<qm::BlockerProfile>();
    made->setBlockerProfileID(id);
    made->setName(name);
    return made;
}

// The roles of a profile of that kind (the default one here not active).
std::optional<qm::ProfileRoles> rolesOf(ProfileKind kind)
{
    switch (kind) {
    case ProfileKind::none:
        return std::nullopt;
    case ProfileKind::defaultProfile:
        return qm::ProfileRoles{.isDefault = true};
    case ProfileKind::active:
        return qm::ProfileRoles{.isActive = true};
    case ProfileKind::other:
        return qm::ProfileRoles{};
    }
    // Reached only if kind holds a value outside the listed enumerators; the answer is then no
    // roles, the same as ProfileKind::none.
    return std::nullopt;
}

TEST(ProfileSidebarRulesTest, DisplayNamesFollowTheDefaultAndNewProfileRules)
{
    // The identifier decides first: defaultProfile shows "Default Profile" whatever its stored
    // name. Otherwise, a name equal to either fixed name ignoring case is shown in the fixed
    // spelling. A numbered "New Profile 2", an empty name and non-ASCII text pass through
    // unchanged.
    const struct {
        const char* id;
        const char* name;
        const char* shown;
    } cases[] = {
        {"defaultProfile", "Anything", "Default Profile"},
        {"p1", "dEFAULT pROFILE", "Default Profile"},
        {"p2", "new profile", "New Profile"},
        {"p3", "NEW PROFILE", "New Profile"},
        {"p4", "New Profile 2", "New Profile 2"},
        {"p5", "", ""},
        {"p6", "Bücher", "Bücher"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::profileDisplayName(*profile(c.id, c.name)).toStdString(), c.shown) << c.name;
    }
}

TEST(ProfileSidebarRulesTest, RestoredSelectionFollowsStateProfiles)
{
    const std::vector<std::string> held{"a", "b", "c"};
    // Reading the table: with 1, a held selection gives its own row ("b" gives row 1), and a
    // missing or absent selection gives row 0. With 3, the active identifier does the same ("c"
    // gives row 2, "gone" gives 0). With 2, 0 or 7, the answer is row 0. An empty held list gives
    // no row at all.
    const struct {
        std::int64_t stateProfiles;
        std::optional<std::string> selection;
        const char* active;
        std::vector<std::string> held;
        std::optional<int> row;
    } cases[] = {
        {1, "b", "c", held, 1},    {1, "gone", "c", held, 0},       {1, std::nullopt, "c", held, 0},
        {2, "b", "c", held, 0},    {2, std::nullopt, "c", held, 0}, {3, "b", "c", held, 2},
        {3, "b", "gone", held, 0}, {3, std::nullopt, "c", held, 0}, {7, "b", "c", held, 0},
        {0, "c", "c", held, 0},    {1, "b", "c", {}, std::nullopt}, {3, "b", "c", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::restoredSelectionRow(c.stateProfiles, c.selection, c.active, c.held), c.row)
            << c.stateProfiles << " " << c.selection.value_or("(none)") << " " << c.held.size();
    }
}

TEST(ProfileSidebarRulesTest, ProfileKindsTellDefaultActiveAndOthers)
{
    // A null profile has no kind. The second argument is the active identifier. A profile matching
    // it is active, except that defaultProfile matching itself is reported as the default kind
    // rather than active.
    EXPECT_EQ(qm::profileKind(nullptr, "a"), ProfileKind::none);
    EXPECT_EQ(qm::profileKind(profile("defaultProfile"), "defaultProfile"),
              ProfileKind::defaultProfile);
    EXPECT_EQ(qm::profileKind(profile("a"), "a"), ProfileKind::active);
    EXPECT_EQ(qm::profileKind(profile("b"), "a"), ProfileKind::other);
}

TEST(ProfileSidebarRulesTest, MenuItemsAreValidatedByTargetAndState)
{
    using namespace qm::sidebar_action;
    // The key order here fixes the column order of every enabled vector below.
    const std::string_view keys[] = {kDelete,        kExport,          kDeleteProfile,
                                     kRenameProfile, kActivateProfile, kNewProfile};
    // Enabled items for a target of each kind (selected = target), in the order of keys.
    const struct {
        ProfileKind kind;
        std::vector<bool> enabled;
    } cases[] = {
        {ProfileKind::defaultProfile, {false, true, false, false, true, true}},
        {ProfileKind::active, {false, true, false, true, false, true}},
        {ProfileKind::other, {true, true, true, true, true, true}},
        {ProfileKind::none, {true, true, false, false, false, false}},
    };
    // In the table, default and active targets cannot be deleted, the active one cannot be
    // activated again, and the default cannot be renamed. With no row, only delete and export stay
    // enabled. Every item is enabled for any other profile.
    for (const auto& c : cases) {
        SidebarMenuState state;
        // The none case has no row selected and no target roles; every other kind selects the
        // target's own row.
        state.rowSelected = c.kind != ProfileKind::none;
        state.selected = c.kind;
        state.target = rolesOf(c.kind);
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            EXPECT_EQ(qm::validateSidebarItem(keys[i], state), c.enabled[i])
                << keys[i] << " kind " << static_cast<int>(c.kind);
        }
        // Busy, renaming or adding a custom rule disables every item.
        for (const auto flag :
             {&SidebarMenuState::busy, &SidebarMenuState::renaming, &SidebarMenuState::crAdd}) {
            // Each pass copies the fully set state and raises exactly one flag through a member
            // pointer, so a failure points at that flag alone.
            auto blocked = state;
            blocked.*flag = true;
            for (const auto key : keys) {
                EXPECT_FALSE(qm::validateSidebarItem(key, blocked)) << key;
            }
        }
    }
    SidebarMenuState nothingSelected;
    // A default-constructed state, with nothing selected and no target, still enables kDelete,
    // matching the none row above.
    EXPECT_TRUE(qm::validateSidebarItem(kDelete, nothingSelected));
}

TEST(ProfileSidebarRulesTest, TheActiveDefaultProfileCanNeitherBeActivatedRenamedNorDeleted)
{
    using namespace qm::sidebar_action;
    // Unlike rolesOf, which treats the default as inactive, profileRoles reports both flags when
    // the default profile is also the active one.
    const auto roles = qm::profileRoles(profile("defaultProfile"), "defaultProfile");
    ASSERT_TRUE(roles);
    EXPECT_TRUE(roles->isDefault);
    EXPECT_TRUE(roles->isActive);
    SidebarMenuState state;
    state.rowSelected = true;
    state.selected = ProfileKind::defaultProfile;
    state.target = roles;
    EXPECT_FALSE(qm::validateSidebarItem(kActivateProfile, state));
    EXPECT_FALSE(qm::validateSidebarItem(kRenameProfile, state));
    EXPECT_FALSE(qm::validateSidebarItem(kDeleteProfile, state));
    // Duplicating stays enabled for this profile, so the three refusals above come from its roles
    // and not from every item being blocked.
    EXPECT_TRUE(qm::validateSidebarItem(kDuplicateProfile, state));
    EXPECT_FALSE(qm::profileRoles(nullptr, "defaultProfile"));
}

TEST(ProfileSidebarRulesTest, DeleteKeyIsTakenOnlyForAnOtherSelectedProfile)
{
    // Only the flags true, true, false with kind other take the key; flipping any single argument,
    // or any other kind, releases it.
    EXPECT_TRUE(qm::deleteKeyTaken(true, true, false, ProfileKind::other));
    EXPECT_FALSE(qm::deleteKeyTaken(false, true, false, ProfileKind::other));
    EXPECT_FALSE(qm::deleteKeyTaken(true, false, false, ProfileKind::other));
    EXPECT_FALSE(qm::deleteKeyTaken(true, true, true, ProfileKind::other));
    EXPECT_FALSE(qm::deleteKeyTaken(true, true, false, ProfileKind::defaultProfile));
    EXPECT_FALSE(qm::deleteKeyTaken(true, true, false, ProfileKind::active));
    EXPECT_FALSE(qm::deleteKeyTaken(true, true, false, ProfileKind::none));
}

TEST(ProfileSidebarRulesTest, TheRowAfterADeletionIsTheNextOrTheLast)
{
    // Treating the second argument as the rows left: the index stays when rows follow (2 with 5
    // left stays 2). It steps back one when the last row went (4 with 4 left gives 3). It is empty
    // when nothing remains.
    EXPECT_EQ(qm::rowAfterDeletion(2, 5), 2);
    EXPECT_EQ(qm::rowAfterDeletion(4, 4), 3);
    EXPECT_EQ(qm::rowAfterDeletion(0, 1), 0);
    EXPECT_EQ(qm::rowAfterDeletion(0, 0), std::nullopt);
}

TEST(ProfileSidebarRulesTest, RenamedNamesAreCleansedTrimmedAndLoseTheirCommas)
{
    // Commas become spaces one for one (",," gives two spaces), and U+2028 becomes a space.
    // Surrounding whitespace, tabs and newlines included, is trimmed, so an all-space name becomes
    // empty.
    const std::pair<const char*, const char*> cases[] = {
        {"  a,b  ", "a b"},   {"   ", ""},      {"a\u2028b", "a b"},
        {"\ta,,b\n", "a  b"}, {"Work", "Work"},
    };
    for (const auto& [typed, stored] : cases) {
        EXPECT_EQ(qm::renamedProfileName(typed), stored) << typed;
    }
}

TEST(ProfileSidebarRulesTest, MarkerImagesFollowTheStyle)
{
    // Only the emphasized style switches to the selected variant of the marker.
    EXPECT_EQ(qm::activeMarkerImage(qm::RowStyle::normal), "active_profile");
    EXPECT_EQ(qm::activeMarkerImage(qm::RowStyle::emphasized), "active_profile_selected");
}

} // namespace
