/*
 * Tests the toolbar popover's model with no UI. It checks which panel an opening shows given
 * earlier toolbar images and the visual status, and that panels switch only while open. It covers
 * the ask, confirm and cancel cycle of website rules and which host a confirmation targets. It
 * also checks how the profile button and popup follow shared status, plus the on/off rows, layout
 * and visual-selection state. Each test builds a PopoverModel and drives it through its public
 * calls in the order a popover would.
 */
#include "extensions/toolbar/PopoverModel.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;

// A shared status with the profiles (names and identifiers as lists split on
// ",") and the active one.
std::optional<SWSharedData> sharedStatus(const std::string& names, const std::string& ids,
                                         const std::string& active)
{
    // The IDs list may be shorter than the names, as in "A,B,C" with "a,b" below.
    SWSharedData data;
    data.setProfiles(names);
    data.setProfileIDs(ids);
    data.setActiveProfileID(active);
    return data;
}

TEST(PopoverModelTest, AnOpeningShowsThePanelOfThePageAndOfTheReload)
{
    const struct {
        std::vector<std::int64_t> imagesBefore;
        std::int64_t visualStatus;
        // The last image counts. After reloading, a visual status of 0 shows the reloading panel,
        // and blockingOff clears that. The unknown image 9 leaves reloading in force, and a visual
        // status of 1 always gives the visual panel.
        std::int64_t panel;
    } cases[] = {
        {{}, 0, PopoverPanel::main},
        {{ToolbarImageState::reloading}, 0, PopoverPanel::reloading},
        {{ToolbarImageState::reloading}, 1, PopoverPanel::visual},
        {{ToolbarImageState::reloading, ToolbarImageState::blockingOff}, 0, PopoverPanel::main},
        {{ToolbarImageState::reloading, 9}, 0, PopoverPanel::reloading},
        {{}, 1, PopoverPanel::visual},
    };
    for (const auto& c : cases) {
        PopoverModel model;
        for (const auto state : c.imagesBefore) {
            model.changeToolbarImage(state);
        }
        // No panel can be shown before open().
        EXPECT_FALSE(model.showsPanel(PopoverPanel::main)) << "closed";
        EXPECT_EQ(model.open(c.visualStatus), c.panel) << c.visualStatus;
        EXPECT_TRUE(model.popoverVisible());
    }
}

TEST(PopoverModelTest, PanelsSwitchOnlyWhileOpenAndOnlyToThePanelsThereAre)
{
    PopoverModel model;
    model.open(0);
    // 0, 7 and -1 lie outside the panel numbers; the loop below shows they run from 1 to
    // PopoverPanel::count inclusive.
    for (const std::int64_t panel : {0, 7, -1}) {
        EXPECT_FALSE(model.showsPanel(panel)) << panel;
    }
    for (std::int64_t panel = 1; panel <= PopoverPanel::count; ++panel) {
        EXPECT_TRUE(model.showsPanel(panel)) << panel;
    }
    model.close();
    EXPECT_FALSE(model.popoverVisible());
    // After close() even the main panel is refused.
    EXPECT_FALSE(model.showsPanel(PopoverPanel::main));
}

TEST(PopoverModelTest, AWebsiteQuestionConfirmsTheHostThePageShowedWhenAsked)
{
    const struct {
        std::int64_t action;
        const char* title;
        BlockerAction rule;
        ReloadedAction reloaded;
    } cases[] = {
        {WebsiteAction::block, "Block Website", BlockerAction::blockWebsites,
         ReloadedAction::blockWebsite},
        {WebsiteAction::secure, "Secure Website", BlockerAction::secureWebsites,
         ReloadedAction::secureWebsite},
        {WebsiteAction::allow, "Allow Website", BlockerAction::allowWebsites,
         ReloadedAction::allowWebsite},
    };
    for (const auto& c : cases) {
        PopoverModel model;
        model.takePage("https://xn--bcher-kva.example/a");
        // The page host comes in ASCII-compatible form, and website() shows the readable form.
        EXPECT_EQ(model.website(), "bücher.example");
        const WebsiteQuestion* question = model.askWebsite(c.action);
        ASSERT_NE(question, nullptr) << c.action;
        EXPECT_STREQ(question->title, c.title);
        EXPECT_EQ(model.websiteAction(), c.action);
        // The rows follow the tab; the question stays with the host it named.
        model.takePage("https://elsewhere.example/");
        // The page has moved to another host, but the confirmation carries the host from when the
        // question was asked, still in ASCII form.
        const auto confirmed = model.confirmWebsite();
        ASSERT_TRUE(confirmed) << c.action;
        EXPECT_EQ(confirmed->host, "xn--bcher-kva.example");
        EXPECT_EQ(confirmed->question->ruleAction, c.rule);
        EXPECT_EQ(confirmed->question->reloaded, c.reloaded);
        EXPECT_EQ(model.websiteAction(), WebsiteAction::none);
        // Confirming clears the pending action, so a second confirm yields nothing.
        EXPECT_FALSE(model.confirmWebsite()) << "a confirmation makes one rule";
    }
}

TEST(PopoverModelTest, NoRuleWaitsAfterACancelOrAnUnknownAction)
{
    PopoverModel model;
    model.takePage("https://example.com/");
    EXPECT_FALSE(model.confirmWebsite()) << "nothing asked";
    for (const std::int64_t unknown : {WebsiteAction::none, std::int64_t{5}}) {
        // none and the unknown 5 both return nullptr and leave nothing pending.
        EXPECT_EQ(model.askWebsite(unknown), nullptr) << unknown;
        EXPECT_EQ(model.websiteAction(), WebsiteAction::none);
    }
    ASSERT_NE(model.askWebsite(WebsiteAction::allow), nullptr);
    // An unknown ask after a valid one returns nullptr but keeps the earlier action pending; only
    // cancelWebsite() clears it.
    EXPECT_EQ(model.askWebsite(0), nullptr);
    EXPECT_EQ(model.websiteAction(), WebsiteAction::allow) << "the asked action stays";
    model.cancelWebsite();
    EXPECT_EQ(model.websiteAction(), WebsiteAction::none);
    EXPECT_FALSE(model.confirmWebsite());
}

TEST(ConfirmedWebsiteTest, ARuleIsMadeOnlyWhileThePageIsOnTheConfirmedHost)
{
    const struct {
        const char* confirmedHost;
        std::optional<std::string> url;
        bool covered;
    } cases[] = {
        {"example.com", "https://example.com/other", true},
        {"xn--bcher-kva.example", "http://bücher.example/", true},
        {"example.com", "https://www.example.com/", false},
        {"example.com", "https://example.org/", false},
        {"example.com", std::nullopt, false},
        {"", "about:blank", false},
    };
    for (const auto& c : cases) {
        const ConfirmedWebsite confirmed{websiteQuestion(WebsiteAction::block), c.confirmedHost};
        EXPECT_EQ(confirmed.covers(c.url), c.covered)
            << c.confirmedHost << " " << c.url.value_or("(none)");
    }
}

TEST(PopoverModelTest, TheProfileRowAndPopupFollowTheSharedStatus)
{
    const std::string longName(41, 'p');
    PopoverModel model;
    // The 41-character name later shows as 40 characters plus "...", and "default PROFILE" shows
    // as "Default Profile".
    model.readProfiles(sharedStatus("Work,default PROFILE," + longName, "w,d,l", "d"));
    EXPECT_EQ(model.setupProfileButton(sharedStatus("", "", "d")), "Default Profile");
    EXPECT_EQ(model.activeProfileID(), "d");
    // selected is the active ID's index, 1 for "d".
    EXPECT_EQ(model.profileMenu(),
              (ProfileMenu{{"Work", "Default Profile", std::string(40, 'p') + "..."}, 1}));

    // An identifier without a profile keeps the name shown before.
    EXPECT_EQ(model.setupProfileButton(sharedStatus("", "", "gone")), "Default Profile");
    // 0 because "gone" names no profile.
    EXPECT_EQ(model.profileMenu().selected, 0) << "the first item without the active one";
    // A missing status keeps both the button text and the ID "gone" from the call before.
    EXPECT_EQ(model.setupProfileButton(std::nullopt), "Default Profile");
    EXPECT_EQ(model.activeProfileID(), "gone");

    model.readProfiles(std::nullopt);
    // A missing status empties the menu.
    EXPECT_EQ(model.profileMenu(), ProfileMenu{});
}

TEST(PopoverModelTest, OnlyAnotherProfileOfThePopupIsActivated)
{
    PopoverModel model;
    model.readProfiles(sharedStatus("A,B,C", "a,b", "b"));
    model.setupProfileButton(sharedStatus("", "", "b"));
    const struct {
        std::optional<std::int64_t> tag;
        std::optional<std::string> activated;
    } cases[] = {
        {0, "a"}, {1, std::nullopt}, {2, std::nullopt}, {-1, std::nullopt}, {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model.profileToActivate(c.tag), c.activated) << c.tag.value_or(-99);
    }
}

TEST(PopoverModelTest, TheOnOffRowsNameWhatTheyDoNext)
{
    // Each row names the action it would take, so "on" reads "Turn Off", while its images follow
    // the current state.
    EXPECT_EQ(statusRow(true),
              (OnOffRow{"Turn Off Content Blocking", "ext_status_on", "ext_status_on_selected"}));
    EXPECT_EQ(statusRow(false),
              (OnOffRow{"Turn On Content Blocking", "ext_status_off", "ext_status_off_selected"}));
    EXPECT_EQ(counterRow(true),
              (OnOffRow{"Turn Off Blocking Badge", "ext_status_on", "ext_status_on_selected"}));
    EXPECT_EQ(counterRow(false),
              (OnOffRow{"Turn On Blocking Badge", "ext_status_off", "ext_status_off_selected"}));
    EXPECT_EQ(blockingImageState(true), ToolbarImageState::blockingOn);
    EXPECT_EQ(blockingImageState(false), ToolbarImageState::blockingOff);
    // With true the insets are 5, 5, 15 and 15; with false they take the default value.
    EXPECT_EQ(popoverLayout(true), (PopoverLayout{5.0, 5.0, 15.0, 15.0}));
    EXPECT_EQ(popoverLayout(false), PopoverLayout{});
}

TEST(PopoverModelTest, AVisualSelectionIsRecordedUntilItEnds)
{
    PopoverModel model;
    EXPECT_EQ(model.visualAction(), VisualAction::none);
    model.startVisualSelection(VisualAction::hide);
    EXPECT_EQ(model.visualAction(), VisualAction::hide);
    // The action is recorded at once, but the status changes only when visualSelectionStarted() is
    // called.
    EXPECT_EQ(model.extensionStatus(), ExtensionStatus::initial) << "until the page took it";
    model.visualSelectionStarted();
    EXPECT_EQ(model.extensionStatus(), ExtensionStatus::visualSelectionStarted);
    model.endVisualSelection();
    EXPECT_EQ(model.visualAction(), VisualAction::none);
    // Ending clears the action but leaves the status at visualSelectionStarted.
    EXPECT_EQ(model.extensionStatus(), ExtensionStatus::visualSelectionStarted);
}

} // namespace
