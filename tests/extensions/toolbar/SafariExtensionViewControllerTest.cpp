/*
 * Tests the toolbar popover's view controller offscreen against the FakeSafariHost of the
 * ToolbarPopoverTest fixture: which panel an opening or switch shows, the titles, images and
 * enabled state of the rows, the toolbar image commands, the layout under each emulated system,
 * fonts and texts per language, and view work that is refused off the main thread. Each test calls
 * start with a host script (page properties, hello flags, active pages), then open, and reads
 * widgets through outlets(). Shared-store state is written with storeStatus or SWProfileDatabase
 * before the open or panel switch that reads it, and settle lets queued host commands arrive
 * before they are counted.
 */
#include "ToolbarPopoverFixture.h"
#include "app/controls/ActivityIndicator.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/LayerView.h"
#include "app/shell/ApplicationLanguage.h"
#include "extensions/toolbar/ExtensionButton.h"
#include "extensions/toolbar/ExtensionPopover.h"
#include "extensions/toolbar/SafariExtensionHandler.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "storage/SWProfileDatabase.h"
#include "support/Stored.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace PopoverPanel = qm::PopoverPanel;
using qm::SafariExtensionViewController;
using qmtest::FakeSafariHost;
using qmtest::Json;
using qmtest::ToolbarPopoverTest;

constexpr const char* kOffMainFault = "called off the main thread";

FakeSafariHost::Script pageAt(std::optional<std::string> url)
{
    FakeSafariHost::Script script;
    // Properties for page 3 with the given URL, the title "A page" and a true flag; nullopt gives
    // a page without an address.
    script.properties[3] = {std::move(url), "A page", true};
    return script;
}

std::size_t faultsOffMainThread(const platform::LogCapture& log)
{
    std::size_t faults = 0;
    // Counts Fault-level entries whose message contains kOffMainFault; entries at other levels or
    // with other text do not count.
    for (const auto& entry : log.entries()) {
        faults += entry.level == platform::LogLevel::Fault &&
                          entry.message.find(kOffMainFault) != std::string::npos
                      ? 1
                      : 0;
    }
    return faults;
}

using qmtest::storeStatus;

// A compiled website rule of the action that lists the hosts.
void compileWebsiteRule(qm::BlockerAction action, const std::string& hosts)
{
    // One website rule in "defaultProfile" with the filter ".*" and the hosts as a comma-separated
    // list; the tests that add rules remove them all at the end.
    qm::SWProfileRule rule;
    rule.setAction(action);
    rule.setFilter(".*");
    rule.setDomains(hosts);
    EXPECT_STORED(qm::SWProfileDatabase("defaultProfile").addProfileRules({rule}));
}

class SafariExtensionViewControllerTest : public ToolbarPopoverTest {};

TEST_F(SafariExtensionViewControllerTest, OpeningShowsTheMainPanelUnderTheButton)
{
    const platform::LogCapture log;
    storeStatus(1);
    start(pageAt("https://example.com/page"));
    m_controller->extensionState().setBlockingCounter(true);
    open();

    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::main);
    // Panels 2 through 6 stay hidden while main shows.
    for (std::int64_t panel = 2; panel <= 6; ++panel) {
        EXPECT_TRUE(outlets().panel(panel)->isHidden()) << panel;
    }
    EXPECT_EQ(title(outlets().statusButton), "Turn Off Content Blocking");
    EXPECT_EQ(outlets().statusButton->image(), "ext_status_on");
    EXPECT_EQ(outlets().statusButton->imageSelected(), "ext_status_on_selected");
    EXPECT_EQ(outlets().statusImageView, outlets().statusButton->imageView());
    EXPECT_EQ(title(outlets().counterButton), "Turn Off Blocking Badge");
    EXPECT_EQ(title(outlets().profileButton), "Default Profile");
    EXPECT_EQ(title(outlets().blockButton), "Block example.com");
    EXPECT_EQ(title(outlets().secureButton), "Secure example.com");
    EXPECT_EQ(title(outlets().whitelistButton), "Allow example.com");
    EXPECT_EQ(title(outlets().appButton), "Open Quillmere");
    EXPECT_EQ(m_controller->model().website(), "example.com");
    for (auto* row : outlets().rowButtons()) {
        EXPECT_TRUE(row->isEnabled()) << row->objectName().toStdString();
        // Every row accepts a mouse-up: mouseUp returns true for each button in rowButtons.
        EXPECT_TRUE(row->mouseUp()) << row->objectName().toStdString();
    }

    // Under the button's middle (518), below its bottom edge (48).
    const auto& popover = m_controller->popover();
    // arrowX is measured from the popover's left edge, so left plus arrowX gives the button's
    // middle; the popover is the view's size plus 10 in height.
    EXPECT_EQ(popover.geometry().top(), 50);
    ASSERT_TRUE(popover.arrowX());
    EXPECT_EQ(popover.geometry().left() + *popover.arrowX(), 518);
    EXPECT_EQ(popover.size(), m_controller->view()->size() + QSize(0, 10));
    EXPECT_EQ(faultsOffMainThread(log), 0u);
}

TEST_F(SafariExtensionViewControllerTest, StatusRowsFollowTheSharedStatusAndTheBadgeSetting)
{
    const struct {
        std::int64_t status;
        bool badge;
        const char* statusTitle;
        const char* statusImage;
        const char* counterTitle;
        const char* counterImage;
    } cases[] = {
        {1, true, "Turn Off Content Blocking", "ext_status_on", "Turn Off Blocking Badge",
         "ext_status_on"},
        {0, false, "Turn On Content Blocking", "ext_status_off", "Turn On Blocking Badge",
         "ext_status_off"},
        {2, true, "Turn On Content Blocking", "ext_status_off", "Turn Off Blocking Badge",
         "ext_status_on"},
    };
    // start runs once; each case changes the store and the setting and opens again, so each
    // opening rereads both.
    start();
    for (const auto& c : cases) {
        storeStatus(c.status);
        m_controller->extensionState().setBlockingCounter(c.badge);
        open();
        EXPECT_EQ(title(outlets().statusButton), c.statusTitle) << c.status;
        EXPECT_EQ(outlets().statusButton->image(), c.statusImage) << c.status;
        EXPECT_EQ(title(outlets().counterButton), c.counterTitle) << c.badge;
        EXPECT_EQ(outlets().counterButton->image(), c.counterImage) << c.badge;
        EXPECT_EQ(outlets().counterButton->imageSelected(), QString(c.counterImage) + "_selected");
    }
}

TEST_F(SafariExtensionViewControllerTest, ThePanelAnOpeningChooses)
{
    const struct {
        std::int64_t visualStatus;
        bool reloading;
        std::int64_t panel;
    } cases[] = {
        {0, false, PopoverPanel::main},
        {0, true, PopoverPanel::reloading},
        {1, false, PopoverPanel::visual},
        {1, true, PopoverPanel::visual},
    };
    for (const auto& c : cases) {
        start();
        if (c.reloading) {
            // Closed: the reloading state is kept, no panel is shown.
            m_controller->changeToolbarImage(2);
            settle();
            EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::main);
        }
        m_controller->popoverWillShowInWindow(c.visualStatus);
        EXPECT_EQ(m_controller->visiblePanel(), c.panel) << c.visualStatus << " " << c.reloading;
        EXPECT_EQ(outlets().reloadProgressIndicator->isAnimating(),
                  c.panel == PopoverPanel::reloading);
        // Queued commands are drained before the next case calls start again.
        settle();
    }
}

TEST_F(SafariExtensionViewControllerTest, PanelSwitchesOnlyWhileOpenAndOnlyToPanelsThatExist)
{
    start();
    // Panel switches are ignored while the popover is closed.
    m_controller->showExtensionView(PopoverPanel::profile, false);
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::main) << "closed: ignored";

    open();
    for (std::int64_t panel = 1; panel <= 6; ++panel) {
        // Panels 1 to 6 each show alone; even-numbered panels are shown with the flag true, odd
        // ones with it false.
        m_controller->showExtensionView(panel, panel % 2 == 0);
        EXPECT_EQ(m_controller->visiblePanel(), panel);
        for (std::int64_t other = 1; other <= 6; ++other) {
            EXPECT_EQ(outlets().panel(other)->isVisible(), other == panel) << panel << other;
        }
    }
    m_controller->showExtensionView(PopoverPanel::website, false);
    // Numbers outside 1 to 6 leave the website panel in place.
    for (const std::int64_t outside : {0, 7, -1}) {
        m_controller->showExtensionView(outside, false);
        EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::website) << outside;
    }

    m_host->popoverDidClose();
    ASSERT_TRUE(qmtest::waitUntil([&] { return !m_controller->popoverVisible(); }));
    m_controller->showExtensionView(PopoverPanel::error, false);
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::website) << "closed again";
    EXPECT_FALSE(m_controller->popover().isVisible());
}

// A new panel takes the focus (the panel itself when it has no control) and
// gives its message to what has it while it shows; one shown again leaves
// the focus where it is, until the popover opens again.
TEST_F(SafariExtensionViewControllerTest, ANewPanelTakesTheFocusAndIsNamedByItsQuestion)
{
    start();
    open();
    const auto& o = outlets();
    const struct {
        std::int64_t panel;
        QLabel* title;
        QLabel* message;
    } cases[] = {
        {PopoverPanel::website, o.websiteTitleLabel, o.websiteMessageLabel},
        {PopoverPanel::profile, o.profileTitleLabel, o.profileMessageLabel},
        {PopoverPanel::visual, o.visualTitleLabel, o.visualMessageLabel},
        {PopoverPanel::error, o.errorTitleLabel, o.errorMessageLabel},
        {PopoverPanel::reloading, o.reloadTitleLabel, nullptr},
    };
    // Holds the previous panel's focus widget, so the next step can check that its description was
    // cleared when the focus moved on.
    QWidget* before = nullptr;
    for (const auto& [panel, title, message] : cases) {
        title->setText(QStringLiteral("Title %1").arg(panel));
        if (message) {
            message->setText(QStringLiteral("Message %1?").arg(panel));
        }
        m_controller->showExtensionView(panel, true);
        QWidget* shown = outlets().panel(panel);
        // The accessible name is the title and the message joined by a space, e.g. "Title 3
        // Message 3?"; the reloading panel has no message label and is named by its title alone.
        EXPECT_EQ(shown->accessibleName(), message
                                               ? QStringLiteral("Title %1 Message %1?").arg(panel)
                                               : QStringLiteral("Title %1").arg(panel));
        QWidget* focus = shown->window()->focusWidget();
        ASSERT_TRUE(focus && (focus == shown || shown->isAncestorOf(focus)) && focus->isVisible())
            << panel << " " << (focus ? focus->objectName().toStdString() : "none");
        // The focus widget describes itself with the panel's message, or with the title when there
        // is no message.
        EXPECT_EQ(focus->accessibleDescription(), (message ? message : title)->text()) << panel;
        if (before) {
            EXPECT_EQ(before->accessibleDescription(), QString()) << "given back " << panel;
        }
        before = focus;
    }
    m_controller->showExtensionView(PopoverPanel::main, true);
    QWidget* focus = outlets().mainStackView->window()->focusWidget();
    EXPECT_TRUE(focus && outlets().mainStackView->isAncestorOf(focus));
    EXPECT_EQ(before->accessibleDescription(), QString());

    // Shown again, as each toolbar validation does.
    o.appButton->setFocus(Qt::TabFocusReason);
    m_controller->showExtensionView(PopoverPanel::main, true);
    EXPECT_EQ(o.mainStackView->window()->focusWidget(), o.appButton);
    open();
    EXPECT_EQ(o.mainStackView->window()->focusWidget(), o.statusButton) << "opened again";
}

TEST_F(SafariExtensionViewControllerTest, ToolbarImageStates)
{
    const struct {
        std::int64_t state;
        bool takesImage;
        std::optional<const char*> image; // none: no image command
        bool reloading;
        std::int64_t panel;
    } cases[] = {
        {1, true, "ToolbarItemIcon", false, PopoverPanel::main},
        {2, true, nullptr, true, PopoverPanel::reloading},
        {3, true, "ToolbarItemIconOff", false, PopoverPanel::main},
        {9, true, nullptr, false, PopoverPanel::profile},
        {1, false, std::nullopt, false, PopoverPanel::main},
        {2, false, std::nullopt, true, PopoverPanel::main},
        {3, false, std::nullopt, false, PopoverPanel::main},
        {9, false, std::nullopt, false, PopoverPanel::main},
    };
    for (const auto& c : cases) {
        FakeSafariHost::Script script;
        script.hello.toolbarItemTakesImage = c.takesImage;
        start(script);
        open();
        m_controller->showExtensionView(PopoverPanel::profile, false);
        m_controller->changeToolbarImage(c.state);
        EXPECT_EQ(m_controller->model().reloading(), c.reloading) << c.state << " " << c.takesImage;
        settle();
        const auto images = qmtest::commandsOf(*m_host, "setImage");
        if (c.image) {
            ASSERT_EQ(images.size(), 1u) << c.state;
            EXPECT_EQ(images[0]["item"], 4);
            // A nullptr entry expects a JSON null image, which differs from nullopt, where no
            // command is sent at all.
            EXPECT_EQ(images[0]["image"], *c.image ? Json(*c.image) : Json()) << c.state;
        } else {
            EXPECT_TRUE(images.empty()) << c.state;
        }
        EXPECT_EQ(m_controller->visiblePanel(), c.panel) << c.state << " " << c.takesImage;
    }
}

TEST_F(SafariExtensionViewControllerTest, AnUnknownImageStateKeepsAReloadRunning)
{
    start();
    m_controller->changeToolbarImage(2);
    // State 9 leaves a running reload alone; only state 3 ends it here.
    m_controller->changeToolbarImage(9);
    EXPECT_TRUE(m_controller->model().reloading());
    m_controller->changeToolbarImage(3);
    EXPECT_FALSE(m_controller->model().reloading());
    settle();
}

TEST_F(SafariExtensionViewControllerTest, WebsiteRowsFollowThePage)
{
    const struct {
        const char* name;
        std::optional<std::string> url;
        const char* block;
        bool enabled;
    } cases[] = {
        {"http", "http://example.org/x", "Block example.org", true},
        {"https", "https://www.example.com/", "Block www.example.com", true},
        {"file", "file:///tmp/page.html", "Block Website", false},
        {"no address", std::nullopt, "Block Website", false},
    };
    for (const auto& c : cases) {
        start(pageAt(c.url));
        open();
        EXPECT_EQ(title(outlets().blockButton), c.block) << c.name;
        EXPECT_EQ(title(outlets().secureButton).startsWith("Secure "), true) << c.name;
        for (auto* row : {outlets().visualBlockButton, outlets().blockButton,
                          outlets().secureButton, outlets().whitelistButton}) {
            EXPECT_EQ(row->isEnabled(), c.enabled) << c.name << row->objectName().toStdString();
        }
        EXPECT_TRUE(outlets().profileButton->isEnabled()) << c.name;
        EXPECT_TRUE(outlets().statusButton->isEnabled()) << c.name;
    }
}

TEST_F(SafariExtensionViewControllerTest, WithoutAnActivePageTheRowsStayAsTheyWere)
{
    start(pageAt("https://example.com/"));
    open();
    ASSERT_EQ(title(outlets().blockButton), "Block example.com");
    FakeSafariHost::Script noPage;
    // With no active page, updateMenu keeps the previous titles, the enabled state and the model's
    // website.
    noPage.activePages.clear();
    m_host->setScript(noPage);
    m_controller->updateMenu();
    settle();
    EXPECT_EQ(title(outlets().blockButton), "Block example.com");
    EXPECT_TRUE(outlets().blockButton->isEnabled());
    EXPECT_EQ(m_controller->model().website(), "example.com");
}

TEST_F(SafariExtensionViewControllerTest, AHostAlreadyListedDisablesOnlyItsOwnRow)
{
    storeStatus(1);
    // The block rule lists the page's host in ASCII form, so only Block is disabled; the secure
    // rule's Unicode host does not match, so Secure stays enabled. Titles show the Unicode host.
    compileWebsiteRule(qm::BlockerAction::blockWebsites, "xn--bcher-kva.example,other.example");
    // A host written in Unicode in a rule is not the page's ASCII host.
    compileWebsiteRule(qm::BlockerAction::secureWebsites, "bücher.example");
    start(pageAt("https://bücher.example/buch"));
    open();
    EXPECT_EQ(m_controller->model().website(), "bücher.example");
    EXPECT_EQ(title(outlets().blockButton), "Block bücher.example");
    EXPECT_EQ(title(outlets().whitelistButton), "Allow bücher.example");
    EXPECT_FALSE(outlets().blockButton->isEnabled());
    EXPECT_TRUE(outlets().secureButton->isEnabled());
    EXPECT_TRUE(outlets().whitelistButton->isEnabled());
    EXPECT_TRUE(outlets().visualBlockButton->isEnabled());
    // Rules are removed so that the profile is empty for later tests.
    EXPECT_STORED(qm::SWProfileDatabase("defaultProfile").removeAllProfileRules());
}

TEST_F(SafariExtensionViewControllerTest, TheProfileRowNamesTheActiveProfile)
{
    // Each case follows a row that showed "Work".
    const struct {
        const char* name;
        const char* names;
        const char* identifiers;
        const char* active;
        const char* shown;
    } cases[] = {
        {"stored name", "Default Profile,Kids", "defaultProfile,k2", "k2", "Kids"},
        {"default in any case", "DEFAULT profile,Work", "defaultProfile,w1", "defaultProfile",
         "Default Profile"},
        {"new in any case", "Default Profile,new PROFILE", "defaultProfile,n2", "n2",
         "New Profile"},
        {"more identifiers than names", "Default Profile,Kids", "defaultProfile,k2,n3", "n3",
         "Work"},
        {"more names than identifiers", "Default Profile,Kids,New", "defaultProfile,k2", "k2",
         "Kids"},
        {"an active profile not listed", "Default Profile", "defaultProfile", "gone", "Work"},
    };
    start();
    open();
    for (const auto& c : cases) {
        // Every case first brings the row back to "Work", so a case that changes nothing is seen
        // to keep it.
        storeStatus(1, "Default Profile,Work", "defaultProfile,w1", "w1");
        m_controller->showExtensionView(PopoverPanel::main, false);
        ASSERT_EQ(title(outlets().profileButton), "Work");
        storeStatus(1, c.names, c.identifiers, c.active);
        m_controller->showExtensionView(PopoverPanel::main, false);
        EXPECT_EQ(title(outlets().profileButton), c.shown) << c.name;
        EXPECT_EQ(m_controller->model().activeProfileName(), c.shown) << c.name;
        EXPECT_EQ(m_controller->model().activeProfileID(), c.active) << c.name;
    }
}

TEST_F(SafariExtensionViewControllerTest, TheViewFollowsTheEmulatedSystem)
{
    const struct {
        platform::OperatingSystemVersion version;
        int width;
        int rowMargin;
        int lineInset;
    } cases[] = {
        {{10, 15, 7}, 300, 0, 0},
        {{11, 0, 0}, 290, 5, 15},
        {{14, 0, 0}, 290, 5, 15},
    };
    for (const auto& c : cases) {
        platform::SystemFacts facts;
        facts.operatingSystemVersion = c.version;
        const platform::ScopedSystemOverride system(facts);
        start();
        open();
        EXPECT_EQ(m_controller->view()->size(), QSize(c.width, 396)) << c.version.majorVersion;
        const auto margins = outlets().mainStackView->layout()->contentsMargins();
        EXPECT_EQ(margins.left(), c.rowMargin);
        EXPECT_EQ(margins.right(), c.rowMargin);
        EXPECT_EQ(outlets().statusButton->x(), c.rowMargin);
        // The row spans the width less both margins: 290 - 2×5 = 280 from version 11, 300 on
        // 10.15.
        EXPECT_EQ(outlets().statusButton->width(), c.width - 2 * c.rowMargin);
        for (auto* line : {outlets().statusLineView, outlets().visualLineView,
                           outlets().customRulesLineView, outlets().profileLineView}) {
            const QPoint start = line->mapTo(outlets().mainStackView, QPoint(0, 0));
            EXPECT_EQ(start.x(), c.lineInset) << line->objectName().toStdString();
            // Lines span the width less both insets, e.g. 290 - 2×15 = 260.
            EXPECT_EQ(line->width(), c.width - 2 * c.lineInset);
            EXPECT_EQ(line->layer().backgroundColor, qm::CustomColor::extensionSeperatorLine());
        }
    }
}

TEST_F(SafariExtensionViewControllerTest, FontsAndTextsOfEachLanguage)
{
    const struct {
        const char* language;
        double header;
        double row;
        double title;
        double message;
        const char* statusHeader;
        const char* reloading;
        Qt::LayoutDirection direction;
    } cases[] = {
        {"en", 13, 13, 15, 13, "Status", "Reloading ...", Qt::LeftToRight},
        {"ar", 12, 13.5, 14, 13.5, "الحالة", "جارٍ إعادة التحميل…", Qt::RightToLeft},
    };
    for (const auto& c : cases) {
        platform::SystemFacts facts;
        facts.firstPreferredLanguage = c.language;
        const platform::ScopedSystemOverride system(facts);
        const qm::ApplicationLanguage language(c.language);
        start(pageAt("https://example.com/"));
        open();
        const auto& o = outlets();
        // The table lists sizes that are multiplied by 0.75 before comparing them with pointSizeF,
        // e.g. 13 × 0.75 = 9.75 for the English header.
        EXPECT_DOUBLE_EQ(o.statusHeaderLabel->font().pointSizeF(), c.header * 0.75) << c.language;
        EXPECT_EQ(o.statusHeaderLabel->font().weight(), QFont::DemiBold) << c.language;
        EXPECT_DOUBLE_EQ(o.blockButton->nameTextField()->font().pointSizeF(), c.row * 0.75);
        EXPECT_DOUBLE_EQ(o.reloadTitleLabel->font().pointSizeF(), c.title * 0.75);
        EXPECT_DOUBLE_EQ(o.visualMessageLabel->font().pointSizeF(), c.message * 0.75);
        EXPECT_EQ(o.statusHeaderLabel->text().toStdString(), c.statusHeader);
        EXPECT_EQ(o.reloadTitleLabel->text().toStdString(), c.reloading);
        EXPECT_EQ(o.statusHeaderLabel->palette().color(QPalette::WindowText),
                  qm::CustomColor::extensionHeaderColor());
        EXPECT_EQ(o.reloadTitleLabel->palette().color(QPalette::WindowText),
                  qm::CustomColor::extensionTitleColor());
        EXPECT_EQ(o.visualMessageLabel->palette().color(QPalette::WindowText),
                  qm::CustomColor::extensionTextColor());
        EXPECT_EQ(o.statusButton->layoutDirection(), c.direction);
        // The icon leads the title: on the right, right to left.
        const bool iconOnTheLeft =
            o.statusButton->imageView()->x() < o.statusButton->nameTextField()->x();
        EXPECT_EQ(iconOnTheLeft, c.direction == Qt::LeftToRight) << c.language;
        if (std::string(c.language) == "ar") {
            EXPECT_EQ(title(o.blockButton).toStdString(), "حظر example.com");
            EXPECT_EQ(title(o.statusButton).toStdString(), "إيقاف حظر المحتوى");
            EXPECT_EQ(title(o.profileButton).toStdString(), "الملف الافتراضي");
        }
        // The host, popover and controller are torn down and events processed inside the loop,
        // while the language and system overrides are still in scope, so the next case's start
        // builds everything afresh under its own language.
        m_host.reset();
        m_controller->popover().dismiss();
        m_controller.reset();
        QApplication::processEvents();
    }
}

TEST_F(SafariExtensionViewControllerTest, ViewsAreTouchedOnTheMainThreadOnly)
{
    start(pageAt("https://example.com/"));
    open();
    const platform::LogCapture log;
    std::thread([&] {
        // Three calls from another thread each log one fault and change nothing: the panel stays
        // main, no reload is marked and the block title keeps the old host.
        m_controller->showExtensionView(PopoverPanel::error, false);
        m_controller->changeToolbarImage(2);
        m_controller->updateWebsiteRows(std::string("https://elsewhere.example/"));
    }).join();
    EXPECT_EQ(faultsOffMainThread(log), 3u);
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::main);
    EXPECT_FALSE(m_controller->model().reloading());
    EXPECT_EQ(title(outlets().blockButton), "Block example.com");

    // Every way in from the browser: the work reaches the views on the main thread.
    m_host->popoverDidClose();
    open();
    m_controller->changeToolbarImage(1);
    m_controller->updateMenu();
    settle();
    // Closing, opening, image changes and menu updates made on the main thread add no faults: the
    // count stays at 3.
    EXPECT_EQ(faultsOffMainThread(log), 3u);
}

} // namespace
