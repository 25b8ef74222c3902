/*
 * Tests the main window: its title, size and placement, how its frame and shown page come back
 * between runs, how its width sets the description wrap widths, that every page reaches the hub it
 * was built with, and how page items and split-view commands switch the detail pane. savedScene
 * reads the state file afresh, so a test sees what was written to disk, not what is held in
 * memory. expectPage checks one page from four sides at once. The restore cases run as a
 * parameterised suite over the stored value and whether the run counts as a first launch.
 */
#include "WindowTestSupport.h"
#include "app/controls/CustomTextField.h"
#include "app/controls/NamedImage.h"
#include "app/state/AppState.h"
#include "app/window/CustomWindow.h"
#include "app/window/DetailViewController.h"
#include "app/window/MainSplitViewController.h"
#include "app/window/OptionPage.h"
#include "app/window/WindowGeometry.h"
#include "platform/Bundle.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::CurrentScene;
using qmtest::NotificationRecorder;
using qmtest::waitUntil;

// Opens the state file anew and reads the restoration entry "currentScene"; a missing entry or a
// non-integer value gives -1, which no scene value used here equals.
std::int64_t savedScene()
{
    const auto saved = qm::AppState::open(qm::AppState::stateFilePath())->snapshot();
    const auto* scene = saved.restoration.find("currentScene");
    return scene ? scene->integerValue().value_or(-1) : -1;
}

class MainWindowTest : public qmtest::WindowTest {
protected:
    // The page the pane shows, by what the pane and its items say.
    void expectPage(CurrentScene scene, const char* title)
    {
        const auto value = static_cast<std::int64_t>(scene);
        EXPECT_EQ(detail().currentScene(), value);
        // Scene values sit one above the container's indices: sm, stored as 2 in the restore
        // cases, is the container's page 1.
        EXPECT_EQ(detail().containerView()->currentIndex(), value - 1);
        EXPECT_EQ(detail().headerLabel()->text(), QString::fromLatin1(title));
        for (const auto item :
             {CurrentScene::at, CurrentScene::sm, CurrentScene::wr, CurrentScene::cr}) {
            // Exactly one of the four buttons is on (state 1), the one for the scene shown; the
            // others are 0.
            EXPECT_EQ(detail().pageButton(item)->state(), item == scene ? 1 : 0);
        }
    }
};

TEST_F(MainWindowTest, TheWindowIsTitledSizedAndPlacedAboveTheMiddleOfTheScreen)
{
    auto& controller = openWindow();
    const auto* window = controller.window();

    EXPECT_EQ(window->windowTitle(), "Quillmere");
    EXPECT_EQ(controller.width(), 930);
    EXPECT_EQ(controller.height(), 695);
    // The expected frame comes from mainWindowFrame over the full primary screen geometry and the
    // 930 by 695 size, so the test follows that function rather than a fixed point.
    EXPECT_EQ(window->geometry(),
              qm::mainWindowFrame(QGuiApplication::primaryScreen()->geometry(), {930, 695}));
    EXPECT_EQ(window->property("restorationIdentifier").toString(),
              "com.kestrelmoor.Quillmere.MainWindow");
    EXPECT_EQ(controller.splitViewController()->detail(), &detail());
    EXPECT_EQ(interfaceState().detailDescriptionWidth(), 610);
    EXPECT_EQ(interfaceState().customRuleDescriptionWidth(), 310);
}

TEST_F(MainWindowTest, TheWindowsFrameComesBackAtTheNextStartOnAScreenThatExists)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(700, 500);
    const QRect moved(screen.topLeft() + QPoint(30, 20), size);
    // waitUntil polls until the frame reads back as set, so the saved state holds the moved frame
    // and not the default one.
    openWindow().window()->setGeometry(moved);
    ASSERT_TRUE(waitUntil([&] { return window().window()->geometry() == moved; }));
    // saveWindowState writes the frame, then stopHub ends this run, so the next openWindow reads
    // it as a fresh start.
    window().saveWindowState();
    stopHub();

    EXPECT_EQ(openWindow().window()->geometry(), moved);

    // Saved on a screen that is gone: it comes back inside this one.
    const QRect away(QPoint(screen.right() + 500, screen.y() + 10), size);
    window().window()->setGeometry(away);
    ASSERT_TRUE(waitUntil([&] { return window().window()->geometry() == away; }));
    window().saveWindowState();
    stopHub();

    const QRect restored = openWindow().window()->geometry();
    EXPECT_EQ(restored.size(), size);
    // Only the size must survive; the position need only fall within the available geometry.
    EXPECT_TRUE(screen.contains(restored)) << restored.x() << "," << restored.y();
}

TEST_F(MainWindowTest, ResizingTheWindowWrapsTheDescriptionsAtItsNewWidth)
{
    openWindow();
    const struct {
        int width;
        double detail;
        double customRule;
    } cases[] = {{1000, 680, 380}, {900, 580, 280}, {640, 320, 20}};
    for (const auto& c : cases) {
        window().window()->resize(c.width, 700);
        ASSERT_TRUE(waitUntil([&] {
            return interfaceState().detailDescriptionWidth() == c.detail;
        })) << c.width;
        EXPECT_EQ(interfaceState().customRuleDescriptionWidth(), c.customRule);
        // The first row of the ads and trackers page stands for the descriptions: its field must
        // wrap at the detail width.
        const qm::CustomTextField* description =
            detail().atViewController()->rows().front().descriptionTextField;
        EXPECT_EQ(description->preferredMaxLayoutWidth(), c.detail);
    }
}

// The sidebar, the detail pane and the option pages reach the hub the
// window was made with through their base.
TEST_F(MainWindowTest, EveryPageReachesTheWindowsHub)
{
    openWindow();
    qm::PageHub* const windowHub = &this->windowHub();
    const std::vector<qm::MainViewController*> pages = {
        window().sidebar(), &detail(), detail().atViewController(), detail().smViewController(),
        detail().wrViewController()};
    for (const auto* page : pages) {
        // A null entry stops the test before it is dereferenced.
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->appController(), windowHub) << page->objectName();
    }
}

TEST_F(MainWindowTest, PageItemsSwitchPagesAndThePageShownIsSavedAtOnce)
{
    openWindow();
    NotificationRecorder scenes({"sceneChanged"});
    const struct {
        CurrentScene scene;
        const char* title;
    } cases[] = {{CurrentScene::sm, "Annoyances"},
                 {CurrentScene::cr, "Custom Rules"},
                 {CurrentScene::wr, "Web Resources"},
                 {CurrentScene::wr, "Web Resources"},
                 {CurrentScene::at, "Ads and Trackers"}};
    std::size_t switches = 0;
    for (const auto& c : cases) {
        QTest::mouseClick(detail().pageButton(c.scene), Qt::LeftButton);
        expectPage(c.scene, c.title);
        // savedScene rereads the file, so this checks that the page was written at the click, not
        // later.
        EXPECT_EQ(savedScene(), static_cast<std::int64_t>(c.scene));
        // Showing the page already shown does it all again.
        EXPECT_EQ(scenes.count("sceneChanged"), ++switches);
        EXPECT_EQ(scenes.last("sceneChanged")->object, &detail());
    }
}

TEST_F(MainWindowTest, TheSplitViewForwardsThePageCommandsToTheDetailPane)
{
    openWindow();
    auto* split = window().splitViewController();
    using Split = qm::MainSplitViewController;
    const struct {
        // Each case calls a member function through a pointer on the split view, so one loop
        // covers all four commands.
        void (Split::*action)();
        CurrentScene scene;
        const char* title;
    } cases[] = {{&Split::showCRAction, CurrentScene::cr, "Custom Rules"},
                 {&Split::showSMAction, CurrentScene::sm, "Annoyances"},
                 {&Split::showWRAction, CurrentScene::wr, "Web Resources"},
                 {&Split::showATAction, CurrentScene::at, "Ads and Trackers"}};
    for (const auto& c : cases) {
        (split->*c.action)();
        expectPage(c.scene, c.title);
    }
    // The profile commands go to the sidebar, which does not change pages.
    split->newProfileAction();
    // The loop ends on the at page, and newProfileAction must leave it there.
    expectPage(CurrentScene::at, "Ads and Trackers");
}

TEST_F(MainWindowTest, RightToLeftTheCustomRulesItemTakesItsArabicImages)
{
    // The direction is right to left only while the window is built: switching back afterwards
    // must not change the item images already chosen.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    openWindow();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    auto* item = detail().pageButton(CurrentScene::cr);
    // Builds the expected image at the item's device pixel ratio and a 22 by 22 size, so the
    // comparison is pixel for pixel.
    const auto image = [item](const char* name) {
        return qm::imageNamed(QString::fromLatin1(name), item->devicePixelRatioF(), {22, 22})
            .toImage();
    };

    EXPECT_EQ(item->offImage().toImage(), image("cr_blocker_ar"));
    EXPECT_EQ(item->onImage().toImage(), image("cr_blocker_on_ar"));
    EXPECT_EQ(item->hoverImage().toImage(), image("cr_blocker_hover_ar"));
    // The at item takes its plain image, not a right-to-left one.
    EXPECT_EQ(detail().pageButton(CurrentScene::at)->onImage().toImage(), image("at_blocker_on"));
}

// The restored page, by the stored value and whether this run installed the
// application.
struct SceneCase {
    const char* name;
    // The currentScene value to store; nullopt clears the whole restoration dictionary instead.
    std::optional<std::int64_t> stored;
    // True stores the value through a hub started in this run, the first launch case; false leaves
    // the state as a run of this same build version would.
    bool installed;
    CurrentScene shown;
};

class SceneRestoreTest : public MainWindowTest, public testing::WithParamInterface<SceneCase> {};

TEST_P(SceneRestoreTest, TheLastPageIsRestoredExceptOnTheFirstLaunch)
{
    const auto& c = GetParam();
    const auto restore = [&c](qm::AppStateData& data) {
        if (c.stored) {
            data.restoration.set("currentScene", *c.stored);
        } else {
            data.restoration = {};
        }
    };
    if (c.installed) {
        startHub();
        hub().appState().update(restore);
    } else {
        // The state is left under the current build version, so the next open is not treated as a
        // first launch.
        leaveStateOfBuild(*platform::Bundle::infoDictionaryValue("CFBundleVersion"), restore);
    }
    openWindow();

    EXPECT_EQ(detail().currentScene(), static_cast<std::int64_t>(c.shown));
    // The shown page is written back, so a fallback also replaces an out of range value in the
    // file.
    EXPECT_EQ(savedScene(), static_cast<std::int64_t>(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneRestoreTest,
    testing::Values(SceneCase{"annoyances", 2, false, CurrentScene::sm},
                    SceneCase{"webResources", 3, false, CurrentScene::wr},
                    SceneCase{"customRules", 4, false, CurrentScene::cr},
                    SceneCase{"zero", 0, false, CurrentScene::at},
                    SceneCase{"five", 5, false, CurrentScene::at},
                    SceneCase{"noRestoration", std::nullopt, false, CurrentScene::at},
                    SceneCase{"firstLaunch", 3, true, CurrentScene::at}),
    [](const testing::TestParamInfo<SceneCase>& paramInfo) { return paramInfo.param.name; });

} // namespace
