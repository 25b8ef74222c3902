/*
 * Checks the pure helpers behind the toolbar popover against tables of inputs and expected
 * results: the opening panel, toolbar icon changes, website rows, popover placement, shown profile
 * names, and the pairing of shared profile names with identifiers. No widget or event loop is
 * involved; only the pairing test captures the log.
 */
#include "extensions/toolbar/PopoverStates.h"

#include "extensions/toolbar/PopoverPlacement.h"
#include "extensions/toolbar/ProfileNames.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;

// Visual status 1 opens the visual panel even while reloading; otherwise reloading wins, and
// status 0 without it opens main. Valid panels run from 1 to 6.
TEST(PopoverStatesTest, TheOpeningPanel)
{
    const struct {
        std::int64_t visualStatus;
        bool reloading;
        std::int64_t panel;
    } cases[] = {
        {0, false, PopoverPanel::main},     {0, true, PopoverPanel::reloading},
        {1, false, PopoverPanel::visual},   {1, true, PopoverPanel::visual},
        {2, true, PopoverPanel::reloading},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panelForOpening(c.visualStatus, c.reloading), c.panel)
            << c.visualStatus << " " << c.reloading;
    }
    for (const std::int64_t panel : {-1, 0, 7}) {
        EXPECT_FALSE(isPopoverPanel(panel)) << panel;
    }
    for (std::int64_t panel = 1; panel <= 6; ++panel) {
        EXPECT_TRUE(isPopoverPanel(panel)) << panel;
    }
}

// States 1 and 3 set the on and off icons with the main panel; state 2 sets no image but turns the
// flag on, with the reloading panel; unknown states give an empty change.
TEST(PopoverStatesTest, ToolbarImageStates)
{
    const struct {
        std::int64_t state;
        ToolbarImageChange change;
    } cases[] = {
        {1, {"ToolbarItemIcon", false, PopoverPanel::main}},
        {2, {std::nullopt, true, PopoverPanel::reloading}},
        {3, {"ToolbarItemIconOff", false, PopoverPanel::main}},
        {0, {}},
        {9, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toolbarImageChange(c.state), c.change) << c.state;
    }
}

// Each result holds the host for display, its xn-- ASCII form and a flag that is true only for
// lower-case http or https with a host. An upper-case scheme or ftp still yields the host; file,
// about and an empty host yield nothing.
TEST(PopoverStatesTest, WebsiteRowsNameOnlyTheHostsOfWebPages)
{
    const struct {
        std::optional<std::string> url;
        WebsiteRows rows;
    } cases[] = {
        {"https://example.com/a?b", {"example.com", "example.com", true}},
        {"http://sub.example.com:8080/", {"sub.example.com", "sub.example.com", true}},
        {"https://bücher.example/", {"bücher.example", "xn--bcher-kva.example", true}},
        {"https://xn--bcher-kva.example/", {"bücher.example", "xn--bcher-kva.example", true}},
        {"HTTPS://example.com/", {"example.com", "example.com", false}},
        {"file:///home/user/page.html", {"", "", false}},
        {"ftp://files.example/", {"files.example", "files.example", false}},
        {"about:blank", {"", "", false}},
        {"http:///no-host", {"", "", false}},
        {std::nullopt, {"", "", false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(websiteRowsForURL(c.url), c.rows) << c.url.value_or("(none)");
    }
}

// Worked case: the button's centre is 420 and the popover 290 wide, so x = 420 − 145 = 275 with
// the arrow 145 in, and y 42 lies just under the button's bottom at 40. At the right edge x clamps
// to 1000 − 290 = 710, arrow 970 − 710 = 260; at the left it clamps to 0 and the arrow stops at
// the margin 21. Low down, y rises to 700 − 406 = 294; without a button it is centred at (355,
// 147) with no arrow.
TEST(PopoverStatesTest, PopoverSitsUnderTheButtonInsideTheWindowAndOnTheScreen)
{
    const QRect screen(0, 0, 1000, 700);
    const QSize size(290, 406);
    constexpr int margin = 21;
    const QRectF wideWindow(100, 0, 700, 600);
    const struct {
        const char* name;
        std::optional<QRectF> button;
        std::optional<QRectF> window;
        PopoverPlacement placement;
    } cases[] = {
        {"centred under the button",
         QRectF(400, 10, 40, 30),
         std::nullopt,
         {QRect(QPoint(275, 42), size), 145}},
        {"at the screen's right edge",
         QRectF(950, 10, 40, 30),
         std::nullopt,
         {QRect(QPoint(710, 42), size), 260}},
        {"at the screen's left edge",
         QRectF(0, 10, 20, 30),
         std::nullopt,
         {QRect(QPoint(0, 42), size), 21}},
        {"low on the screen",
         QRectF(400, 600, 40, 30),
         std::nullopt,
         {QRect(QPoint(275, 294), size), 145}},
        {"no button", std::nullopt, std::nullopt, {QRect(QPoint(355, 147), size), std::nullopt}},
        {"at the window's right edge",
         QRectF(750, 10, 40, 30),
         wideWindow,
         {QRect(QPoint(510, 42), size), 260}},
        {"at the window's left edge",
         QRectF(110, 10, 40, 30),
         wideWindow,
         {QRect(QPoint(100, 42), size), 30}},
        {"in the window's middle",
         QRectF(400, 10, 40, 30),
         wideWindow,
         {QRect(QPoint(275, 42), size), 145}},
        {"window narrower than the popover",
         QRectF(400, 10, 40, 30),
         QRectF(300, 0, 200, 600),
         {QRect(QPoint(275, 42), size), 145}},
        {"window partly off the screen",
         QRectF(950, 10, 40, 30),
         QRectF(600, 0, 700, 600),
         {QRect(QPoint(710, 42), size), 260}},
        {"no button in a window",
         std::nullopt,
         wideWindow,
         {QRect(QPoint(355, 147), size), std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placePopover(c.button, c.window, size, screen, margin), c.placement) << c.name;
    }
    // A second screen to the right.
    EXPECT_EQ(placePopover(QRectF(1100, 10, 40, 30), std::nullopt, size, QRect(1000, 0, 800, 600),
                           margin),
              (PopoverPlacement{QRect(QPoint(1000, 42), size), 120}));
}

// Names matching a known phrase in any case are shown in title case; a near miss like Default
// Profiles, other names and the empty string pass through unchanged.
TEST(PopoverStatesTest, ProfileNamesShownInTheInterfacesWords)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Default Profile", "Default Profile"},
        {"default profile", "Default Profile"},
        {"DEFAULT PROFILE", "Default Profile"},
        {"new PROFILE", "New Profile"},
        {"Default Profiles", "Default Profiles"},
        {"Work", "Work"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayProfileName(c.stored), c.shown) << c.stored;
    }
}

// Comma-separated names and identifiers pair by index up to the shorter list; unequal lengths log
// one entry. An identifier past the names, or not listed at all, has no name.
TEST(PopoverStatesTest, SharedProfilesPairOnlyTheIndexesBothListsHave)
{
    const struct {
        const char* names;
        const char* identifiers;
        std::size_t paired;
        bool logged;
    } cases[] = {
        {"Default Profile,Work", "defaultProfile,w1", 2, false},
        {"Default Profile,Work,Kids", "defaultProfile,w1", 2, true},
        {"Default Profile", "defaultProfile,w1,k2", 1, true},
        {"", "", 0, false},
    };
    for (const auto& c : cases) {
        SWSharedData sharedData;
        sharedData.setProfiles(c.names);
        sharedData.setProfileIDs(c.identifiers);
        const platform::LogCapture log;
        const auto profiles = sharedProfiles(sharedData);
        EXPECT_EQ(profiles.pairedCount(), c.paired) << c.names;
        EXPECT_EQ(log.entries().size(), c.logged ? 1u : 0u) << c.names;
    }
    SWSharedData uneven;
    uneven.setProfiles("Default Profile,Work");
    uneven.setProfileIDs("defaultProfile,w1,k2");
    const auto profiles = sharedProfiles(uneven);
    EXPECT_EQ(profiles.nameOf("w1"), "Work");
    EXPECT_EQ(profiles.nameOf("k2"), std::nullopt);
    EXPECT_EQ(profiles.nameOf("nobody"), std::nullopt);
}

} // namespace
