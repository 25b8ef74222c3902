/*
 * Checks `qm::validateMenuItem` for page, help and profile commands against MenuState flags. It
 * also checks that the main menu and the profile list's menu agree on rename and activate for
 * every combination of the selected profile's roles, and checks the help page paths.
 */
#include "app/delegate/MenuValidation.h"

#include "app/window/ProfileSidebarRules.h"

#include <gtest/gtest.h>

namespace {

using qm::HelpPage;
using qm::MenuState;
using qm::SplitViewAction;

// Pages stay enabled in every state tried. New profile, activate and help are disabled while busy,
// import while renaming, and export and delete all while reloading. Rename depends on the
// selection not being default, and activate on it not being active. Duplicate stays enabled even
// for the active default profile.
TEST(MenuValidationTest, PagesAlwaysProfileCommandsByTheHubsState)
{
    const MenuState idle{};
    const MenuState busy{.appActive = true};
    const MenuState renaming{.renameProfile = true};
    const MenuState reloading{.reloading = true};
    const MenuState defaultSelected{.selectedIsDefault = true};
    const MenuState activeSelected{.selectedIsActive = true};
    const struct {
        const char* name;
        qm::MainMenuCommand command;
        MenuState state;
        bool enabled;
    } cases[] = {
        {"a page, idle", SplitViewAction::showAT, idle, true},
        {"a page while busy", SplitViewAction::showSM, busy, true},
        {"a page while renaming", SplitViewAction::showWR, renaming, true},
        {"a page while reloading", SplitViewAction::showCR, reloading, true},
        {"new profile, idle", SplitViewAction::newProfile, idle, true},
        {"new profile while busy", SplitViewAction::newProfile, busy, false},
        {"import while renaming", SplitViewAction::importData, renaming, false},
        {"export while reloading", SplitViewAction::exportData, reloading, false},
        {"help while busy", HelpPage::faq, busy, false},
        {"help, idle", HelpPage::version, idle, true},
        {"rename of the default profile", SplitViewAction::renameProfile, defaultSelected, false},
        {"rename of another profile", SplitViewAction::renameProfile, activeSelected, true},
        {"activate of the active profile", SplitViewAction::activateProfile, activeSelected, false},
        {"activate of another profile", SplitViewAction::activateProfile, defaultSelected, true},
        {"activate while busy", SplitViewAction::activateProfile, busy, false},
        {"duplicate of the active default profile",
         SplitViewAction::duplicateProfile,
         {.selectedIsDefault = true, .selectedIsActive = true},
         true},
        {"delete all while reloading", SplitViewAction::deleteAllProfiles, reloading, false},
        {"add examples, idle", SplitViewAction::addExamples, idle, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::validateMenuItem(c.command, c.state), c.enabled) << c.name;
    }
}

// All four combinations of default and active are tried. The sidebar state gets a selected row
// with the same roles, and both validators must give the same answer for rename and activate.
TEST(MenuValidationTest, TheMainMenuAndTheProfileListsMenuAgreeOnTheSelectedProfile)
{
    const struct {
        SplitViewAction action;
        std::string_view sidebarItem;
    } items[] = {
        {SplitViewAction::renameProfile, qm::sidebar_action::kRenameProfile},
        {SplitViewAction::activateProfile, qm::sidebar_action::kActivateProfile},
    };
    for (const bool isDefault : {false, true}) {
        for (const bool isActive : {false, true}) {
            const MenuState menu{.selectedIsDefault = isDefault, .selectedIsActive = isActive};
            qm::SidebarMenuState list;
            list.rowSelected = true;
            list.target = qm::ProfileRoles{.isDefault = isDefault, .isActive = isActive};
            for (const auto& item : items) {
                EXPECT_EQ(qm::validateMenuItem(item.action, menu),
                          qm::validateSidebarItem(item.sidebarItem, list))
                    << item.sidebarItem << " default " << isDefault << " active " << isActive;
            }
        }
    }
}

// Each help page's path is the same prefix followed by the page name and a trailing slash.
TEST(MenuValidationTest, HelpPagesAreOnTheSupportSite)
{
    EXPECT_EQ(qm::helpPagePath(HelpPage::faq), "support/quillmere/mac/faq/");
    EXPECT_EQ(qm::helpPagePath(HelpPage::guide), "support/quillmere/mac/guide/");
    EXPECT_EQ(qm::helpPagePath(HelpPage::version), "support/quillmere/mac/version/");
}

} // namespace
