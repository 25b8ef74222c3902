/*
 * Exercises the application delegate end to end against a real hub and window. Each test builds
 * the delegate through AppDelegateTest, whose factories start the fixture's hub and hand back
 * either a scripted or a Qt reachability monitor, then runs launch() in the program's start-up
 * order. Tests drive the delegate through the fake sync service, the workspace, menu actions and
 * keystrokes. They observe posted notifications, the saved state file, the database, and the
 * recording URL opener and alerts. MenuDuringReloadTest repeats each menu command while a held
 * reloader keeps a reload waiting, and QuitTest detaches the main queue from the event loop so the
 * quit must pump the jobs itself.
 */
#include "app/delegate/AppDelegate.h"

#include "CompilerTestSupport.h"
#include "RecordingReloader.h"
#include "WindowTestSupport.h"
#include "app/delegate/MainMenu.h"
#include "app/delegate/QuitDrain.h"
#include "app/import-export/HubFileDataHandler.h"
#include "app/shell/MainQueueExecutor.h"
#include "app/state/AppState.h"
#include "app/window/CustomWindow.h"
#include "app/window/DetailViewController.h"
#include "model/ExportFile.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "storage/SWDataDatabase.h"
#include "support/ExportFileSamples.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <ostream>

#include <gtest/gtest.h>

namespace {

using qm::AppDelegate;
using qm::HelpPage;
using qm::NetworkReachability;
using qm::SplitViewAction;
using qmtest::NotificationRecorder;
using qmtest::waitUntil;
using Kind = platform::SingleInstanceMessage::Kind;

// A quit here waits for the jobs' state as long as ctest lets a test run, not
// the program's few seconds, which a loaded machine can outrun.
constexpr double kQuitWaitsForTheJobs = 300;

// A monitor whose status the test sets.
class ScriptedReachability final : public NetworkReachability {
public:
    // Returns whatever the last change() stored, so the delegate sees exactly the status a case
    // scripts.
    std::int64_t currentReachabilityStatus() const override { return m_status; }
    void change(std::int64_t status)
    {
        m_status = status;
        // Emitted after the store, so a listener that reads currentReachabilityStatus() in
        // response sees the new value.
        emit reachabilityChanged();
    }

private:
    // Starts reachable, which is why a freshly launched hub reports a connection before any
    // change.
    std::int64_t m_status = kReachable;
};

// Owns the delegate and the inputs it is built from; the base WindowTest supplies the hub,
// services, window, alerts and URL opener the tests inspect.
class AppDelegateTest : public qmtest::WindowTest {
protected:
    // The parts hold lambdas rather than objects, so the hub starts and the monitor is made only
    // when the delegate calls them; a test relies on this when it sets m_withoutBackend in its
    // body before launch().
    AppDelegateTest()
        : m_delegate(AppDelegate::Parts{
              [this] {
                  startHub();
                  return m_hub;
              },
              [this]() -> std::unique_ptr<NetworkReachability> {
                  // The Qt monitor leaves m_reachability null, so only the scripted path lets a
                  // test change the status.
                  if (m_withoutBackend) {
                      return std::make_unique<qm::QtNetworkReachability>(nullptr);
                  }
                  auto reachability = std::make_unique<ScriptedReachability>();
                  // Kept as a raw pointer for scripting; ownership moves to the delegate through
                  // the returned unique_ptr.
                  m_reachability = reachability.get();
                  return reachability;
              },
              &m_workspace, kQuitWaitsForTheJobs, m_interfaceState})
    {
    }

    // The program's start: the hub, the window, then launching finished.
    void launch()
    {
        // The hub exists before the window opens, and the delegate gets its window controller
        // before it is told launching finished.
        m_delegate.applicationWillFinishLaunching();
        openWindow();
        m_delegate.setWindowController(&window());
        m_delegate.applicationDidFinishLaunching();
    }

    // Reads the state file from disk afresh rather than the hub's in-memory state, so a test sees
    // only what was written.
    static qm::AppStateData savedState()
    {
        return qm::AppState::open(qm::AppState::stateFilePath())->snapshot();
    }

    // deliverURL on this workspace is how a test hands the delegate a URL as if the system had
    // opened it.
    platform::Workspace m_workspace{"/nonexistent/opener", "/nonexistent/application"};
    bool m_withoutBackend = false;
    ScriptedReachability* m_reachability = nullptr;
    // Declared last because its constructor takes &m_workspace and its lambdas read
    // m_withoutBackend and write m_reachability; members are constructed in declaration order.
    AppDelegate m_delegate;
};

TEST_F(AppDelegateTest, BeforeLaunchingFinishesTheHubIsMadePushesAskedForAndURLsTaken)
{
    // Set up before the delegate starts, so the activation posted for the delivered URL cannot be
    // missed.
    NotificationRecorder activations({"profileActivation"});
    m_delegate.applicationWillFinishLaunching();

    EXPECT_EQ(&m_delegate.appController(), m_hub.get());
    // The will-finish step alone is expected to register for pushes once, with true.
    EXPECT_EQ(m_services.sync().registrations(), std::vector<bool>{true});
    m_workspace.deliverURL("quillmere://status");
    // URL handling is asynchronous, hence the wait; the link must post exactly one
    // profileActivation, sent by the delegate.
    ASSERT_TRUE(waitUntil([&activations] { return activations.count("profileActivation") == 1; }));
    EXPECT_EQ(activations.last("profileActivation")->object, &m_delegate);
    // Lets the rule jobs queued by the hub's start finish before the fixture is torn down.
    waitForRuleJobs();
}

TEST_F(AppDelegateTest, NetworkChangesReachTheHubAndSyncUnknownLeavesTheConnection)
{
    NotificationRecorder changes({"networkChanged"});
    launch();
    ASSERT_NE(m_reachability, nullptr);
    // The cases run in order and depend on each other: unknown keeps the last known connection, so
    // it reads false after not-reachable and true after reachable.
    const struct {
        std::int64_t status;
        bool connection;
    } cases[] = {{NetworkReachability::kNotReachable, false},
                 {NetworkReachability::kUnknown, false},
                 {NetworkReachability::kReachable, true},
                 {NetworkReachability::kUnknown, true},
                 {NetworkReachability::kNotReachable, false}};
    // Before any scripted change, the initial reachable status already counts as a connection.
    EXPECT_TRUE(hub().internetConnection());
    for (const auto& c : cases) {
        m_reachability->change(c.status);
        EXPECT_EQ(hub().internetConnection(), c.connection) << c.status;
        const auto posted = changes.last("networkChanged");
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->object, &m_delegate);
        // The flag travels in userInfo under connection and must agree with the hub's.
        const bool* connection = posted->userInfo.find("connection")->get<bool>();
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(*connection, c.connection);
    }
    // One post per case plus one from launch, so five cases give six.
    EXPECT_EQ(changes.count("networkChanged"), std::size(cases) + 1);
}

TEST_F(AppDelegateTest, WithoutANetworkBackendTheConnectionCountsAsThere)
{
    // Set before launch() so the reachability factory, called during start-up, picks the Qt
    // monitor.
    m_withoutBackend = true;
    NotificationRecorder changes({"networkChanged"});

    launch();

    EXPECT_TRUE(hub().internetConnection());
    // Launch still posts its single networkChanged even with no monitor to script.
    EXPECT_EQ(changes.count("networkChanged"), 1u);
}

TEST_F(AppDelegateTest, ADeviceTokenIsStoredAsHexAndSavedOnlyWhenItChanged)
{
    launch();
    // 32 bytes counting up from 0xe0 to 0xff, 0xe0 plus 31.
    std::vector<std::uint8_t> token(32);
    std::iota(token.begin(), token.end(), std::uint8_t{0xe0});
    // Their lowercase hex, two digits per byte in byte order, 64 characters.
    const std::string text = "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

    m_services.sync().reportDeviceToken(token);
    // Saving happens later on the main queue, so the test polls the state file until the hex
    // string appears.
    ASSERT_TRUE(waitUntil([&text] { return savedState().deviceToken == text; }));

    // The same token again saves nothing.
    std::filesystem::remove(qm::AppState::stateFilePath());
    // With the file removed, any save would recreate it, so its absence once the main queue drains
    // shows the unchanged token was not written.
    m_services.sync().reportDeviceToken(token);
    ASSERT_TRUE(waitForMainQueue()) << "the token handled";
    EXPECT_FALSE(std::filesystem::exists(qm::AppState::stateFilePath()));

    // A short token is written whole.
    m_services.sync().reportDeviceToken({0x01, 0x02});
    // Two bytes give 0102: each byte keeps its leading zero, and a token shorter than 32 bytes is
    // still accepted.
    ASSERT_TRUE(waitUntil([] {
        return std::filesystem::exists(qm::AppState::stateFilePath()) &&
               savedState().deviceToken == "0102";
    }));
}

TEST_F(AppDelegateTest, PushesStartASyncPassOnlyWhileSyncIsOn)
{
    launch();
    // Started after launch so only notifications caused by the pushes are counted.
    NotificationRecorder posted({"syncActivity", "syncPending"});

    // With syncStatus unset the push is handled, but nothing is posted and no sync notification
    // reaches the service.
    m_services.sync().reportPush({{"ck", platform::PlistDictionary{}}});
    ASSERT_TRUE(waitForMainQueue()) << "the push handled";
    EXPECT_TRUE(posted.names().empty());
    EXPECT_TRUE(m_services.sync().syncNotifications().empty());

    // Setting syncStatus to 1 in the app state is what lets the next push start a pass.
    hub().appState().update([](qm::AppStateData& data) { data.preferences.set("syncStatus", 1); });
    m_services.sync().reportPush({{"ck", platform::PlistDictionary{}}});
    ASSERT_TRUE(waitUntil([&posted] { return posted.names().size() == 2; }));
    // syncActivity must come before syncPending.
    EXPECT_EQ(posted.names(), (std::vector<std::string>{"syncActivity", "syncPending"}));
    EXPECT_EQ(m_services.sync().syncNotifications(), std::vector<bool>{true});
    const auto activity = posted.last("syncActivity");
    // syncActivity is sent by the hub, not the delegate, with status true; syncPending asks for a
    // fetch and marks activity.
    EXPECT_EQ(activity->object, m_hub.get());
    EXPECT_TRUE(*activity->userInfo.find("status")->get<bool>());
    const auto pending = posted.last("syncPending");
    EXPECT_TRUE(*pending->userInfo.find("fetch")->get<bool>());
    EXPECT_TRUE(*pending->userInfo.find("activity")->get<bool>());
}

TEST_F(AppDelegateTest, OfSeveralFilesOnlyTheFirstIsAnnounced)
{
    launch();
    NotificationRecorder files({"openFile"});

    // Accepted with true, yet the count below shows it posts no openFile; an empty list posts
    // nothing either.
    EXPECT_TRUE(m_delegate.applicationOpenFile(QStringLiteral("/tmp/ignored.quillmere")));
    m_delegate.applicationOpenFiles({});
    // Of these two only the first is announced, as a file URL with its space left as it is.
    m_delegate.applicationOpenFiles(
        {QStringLiteral("/tmp/My Rules.quillmere"), QStringLiteral("/tmp/b.quillmere")});
    // A file named by another instance's message is announced like one the system opened.
    m_delegate.receiveInstanceMessage({Kind::file, "/tmp/c.quillmere"});

    // Two posts in all: the first of the list and the message's file.
    ASSERT_EQ(files.count("openFile"), 2u);
    EXPECT_EQ(files.posted()[0].object, &m_delegate);
    EXPECT_EQ(*files.posted()[0].userInfo.find("url")->get<std::string>(),
              "file:///tmp/My Rules.quillmere");
    EXPECT_EQ(*files.posted()[1].userInfo.find("url")->get<std::string>(),
              "file:///tmp/c.quillmere");
}

TEST_F(AppDelegateTest, AReopenBringsBackAHiddenWindow)
{
    launch();
    // Capture starts before the reopen so the line it logs can be checked.
    platform::LogCapture log;
    window().window()->hide();

    // A reopen message carries no payload and must show the hidden window again.
    m_delegate.receiveInstanceMessage({Kind::reopen, {}});

    EXPECT_TRUE(window().window()->isVisible());
    // A reopen while windows are visible is still reported as handled.
    EXPECT_TRUE(m_delegate.applicationShouldHandleReopen(true));
    EXPECT_TRUE(log.contains("The main window was brought forward"));
}

TEST_F(AppDelegateTest, TheMenuOffersPagesAndHelpAndValidatesAgainWhenChosen)
{
    launch();
    auto& menu = *m_delegate.mainMenu();
    for (const auto action : {SplitViewAction::newProfile, SplitViewAction::renameProfile,
                              SplitViewAction::deleteAllProfiles, SplitViewAction::exportData,
                              SplitViewAction::importData, SplitViewAction::addExamples}) {
        EXPECT_NE(menu.action(action), nullptr) << "the sidebar carries the profile commands";
    }
    ASSERT_NE(menu.action(SplitViewAction::showCR), nullptr);
    ASSERT_NE(menu.action(HelpPage::faq), nullptr);
    // Ctrl+4 belongs to the page whose scene is 4.
    EXPECT_EQ(menu.action(SplitViewAction::showCR)->shortcut(), QKeySequence("Ctrl+4"));

    menu.action(SplitViewAction::showCR)->trigger();
    EXPECT_EQ(detail().currentScene(), 4);
    menu.action(HelpPage::faq)->trigger();
    // Help leaves the app: the page goes to the URL opener, not into the window.
    EXPECT_EQ(m_urlOpener->urls(),
              std::vector<std::string>{"https://www.kestrelmoor.com/support/quillmere/mac/faq/"});

    // Busy: the menu disables help when it opens; a shortcut chosen on what the
    // menu showed before does nothing.
    interfaceState().setAppActive(true);
    // Triggered before validateItems() refreshes the enabled state, so the action itself must
    // refuse while the app is busy.
    menu.action(HelpPage::guide)->trigger();
    menu.validateItems();
    EXPECT_FALSE(menu.action(HelpPage::guide)->isEnabled());
    // Busy blocks help only; page switching stays enabled.
    EXPECT_TRUE(menu.action(SplitViewAction::showAT)->isEnabled());
    EXPECT_EQ(m_urlOpener->urls().size(), 1u);
    menu.action(SplitViewAction::showAT)->trigger();
    // showAT is scene 1, so the switch is visible against scene 4 before it.
    EXPECT_EQ(detail().currentScene(), 1);
}

TEST_F(AppDelegateTest, EachPageAndHelpItemReachesItsOwnPage)
{
    launch();
    auto& menu = *m_delegate.mainMenu();
    const struct {
        SplitViewAction action;
        std::int64_t scene;
    } pages[] = {{SplitViewAction::showSM, 2},
                 {SplitViewAction::showWR, 3},
                 {SplitViewAction::showCR, 4},
                 {SplitViewAction::showAT, 1}};
    // Each trigger is checked at once against its own scene, 1 to 4 across the four pages.
    for (const auto& page : pages) {
        menu.action(page.action)->trigger();
        EXPECT_EQ(detail().currentScene(), page.scene);
    }
    const struct {
        HelpPage page;
        const char* path;
    } help[] = {{HelpPage::faq, "support/quillmere/mac/faq/"},
                {HelpPage::guide, "support/quillmere/mac/guide/"},
                {HelpPage::version, "support/quillmere/mac/version/"}};
    for (const auto& item : help) {
        menu.action(item.page)->trigger();
        ASSERT_FALSE(m_urlOpener->urls().empty());
        // Prefix and path are joined with nothing between them, so the separating slash must come
        // from kSupportSite.
        EXPECT_EQ(m_urlOpener->urls().back(),
                  std::string(qm::kSupportSite) + std::string(item.path));
    }
    // Three items, three URLs: no item opened twice or opened another's page.
    EXPECT_EQ(m_urlOpener->urls().size(), 3u);
}

TEST_F(AppDelegateTest, F2RenamesTheSelectedProfileWhereTheMenuMay)
{
    launch();
    auto& menu = *m_delegate.mainMenu();
    EXPECT_EQ(menu.action(SplitViewAction::renameProfile)->shortcut(), QKeySequence(Qt::Key_F2));
    auto* main = window().window();
    // The list's F2 shortcut fires only once the window is really active.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    auto* list = window().sidebar()->tableView();
    list->setFocus();

    QTest::keyClick(list, Qt::Key_F2);
    // After launch the default profile is selected and cannot be renamed, so F2 leaves rename mode
    // off.
    EXPECT_FALSE(interfaceState().renameProfile()) << "the default profile keeps its name";

    window().sidebar()->newProfile();
    // Row 0 holds the new profile here, which the assertion below confirms by its ID.
    list->setCurrentIndex(list->model()->index(0, 0));
    ASSERT_NE(hub().selectedProfile()->blockerProfileID(),
              std::optional<std::string>("defaultProfile"));
    QTest::keyClick(list, Qt::Key_F2);
    EXPECT_TRUE(interfaceState().renameProfile());
    // Rename mode moves focus into a line edit for the new name.
    EXPECT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
}

TEST_F(AppDelegateTest, EachMenuOpensByItsKeyAndF10OpensTheFirst)
{
    launch();
    auto* main = window().window();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    const struct {
        QKeyCombination key;
        const char* menu;
    } cases[] = {
        {Qt::ALT | Qt::Key_F, "fileMenu"},
        {Qt::ALT | Qt::Key_E, "editMenu"},
        {Qt::ALT | Qt::Key_V, "viewMenu"},
        {Qt::ALT | Qt::Key_H, "helpMenu"},
        {QKeyCombination(Qt::Key_F10), "applicationMenu"},
    };
    for (const auto& c : cases) {
        // Menus are found by object name under the main window; a renamed menu fails this
        // assertion.
        auto* menu = main->findChild<QMenu*>(QLatin1StringView(c.menu));
        ASSERT_NE(menu, nullptr) << c.menu;
        // The key goes to the focused widget where there is one, as a real keystroke would.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : main,
                        c.key.key(), c.key.keyboardModifiers());
        EXPECT_TRUE(waitUntil([menu] { return menu->isVisible(); })) << c.menu;
        // Each menu is closed and its hiding awaited before the next key, since an open popup
        // would take the next keystroke.
        menu->close();
        EXPECT_TRUE(waitUntil([menu] { return !menu->isVisible(); })) << c.menu;
    }
}

TEST_F(AppDelegateTest, AHelpPageThatFailsToOpenIsToldInAnAlert)
{
    launch();
    // The opener reports failure; the delegate must turn that into exactly one alert.
    m_urlOpener->setOpeningFails(true);
    m_delegate.mainMenu()->action(HelpPage::faq)->trigger();
    // The alert may come after the trigger returns, hence the wait.
    EXPECT_TRUE(waitUntil([this] { return !m_alerts->shown().empty(); }));
    ASSERT_EQ(m_alerts->shown().size(), 1u);
    EXPECT_EQ(m_alerts->shown()[0].messageText, "The link could not be opened.");
}

TEST_F(AppDelegateTest, TheEditMenuStandsBetweenFileAndViewWithCopyPasteAndDelete)
{
    launch();
    auto* edit = m_delegate.mainMenu()->editMenu();
    ASSERT_NE(edit, nullptr);
    QStringList titles;
    // Exactly three items in this order; a separator would add an entry with empty text and fail
    // the comparison.
    for (const QAction* action : edit->menu()->actions()) {
        titles.append(action->text());
    }
    EXPECT_EQ(titles, (QStringList{"Copy", "Paste", "Delete"}));
    EXPECT_EQ(edit->action(qm::EditCommand::copy)->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(edit->action(qm::EditCommand::paste)->shortcut(), QKeySequence(QKeySequence::Paste));
    // Delete has no shortcut of its own.
    EXPECT_TRUE(edit->action(qm::EditCommand::remove)->shortcut().isEmpty());
    QStringList menus;
    // The edit menu's parent widget is the menu bar, whose actions are the top-level menus by
    // title.
    for (const QAction* menu : edit->menu()->parentWidget()->actions()) {
        menus.append(menu->text());
    }
    const auto at = menus.indexOf("Edit");
    // Greater than zero so at - 1 is a valid index; value() returns an empty string if Edit were
    // last, failing the check without reading past the end.
    ASSERT_GT(at, 0);
    EXPECT_EQ(menus[at - 1], "File");
    EXPECT_EQ(menus.value(at + 1), "View");
}

// The menu's import and examples run the real import: through the open
// panel, the confirmation and the import service into the selected profile.
TEST_F(AppDelegateTest, TheMenusImportAndExamplesAddRulesToTheSelectedProfile)
{
    // Scripted panels let the test answer the import's open panel.
    qmtest::ScriptedFilePanels panels;
    m_sidebarServices.panels = &panels;
    launch();
    auto& menu = *m_delegate.mainMenu();
    const auto selected = hub().selectedProfile()->blockerProfileID().value_or("");
    // Counts the selected profile's custom rules in the database, a missing list counting as zero.
    const auto ruleCount = [&] {
        return hub()
            .database()
            .getCustomRules(selected)
            .value_or(std::vector<qm::CustomRulePtr>{})
            .size();
    };
    ASSERT_EQ(ruleCount(), 0u);

    // The examples add six rules and raise no alert.
    menu.action(SplitViewAction::addExamples)->trigger();
    ASSERT_TRUE(waitUntil([&] { return ruleCount() == 6; }));
    EXPECT_TRUE(m_alerts->shown().empty()) << "the examples ask nothing";

    // A rule with a distinctive filter, so its arrival can be told apart from the examples.
    auto rule = std::make_shared<qm::CustomRule>(
        qm::CustomRule::createNew(qm::BlockerAction::blockContent, selected));
    rule->setAction(qm::BlockerAction::blockContent);
    rule->setFilter("menu-import-probe");
    // Written beside the state file, inside the test's own directory.
    const auto file =
        std::filesystem::path(qm::AppState::stateFilePath()).parent_path() / "Menu.quillmere";
    qmtest::writeFile(file, qm::ExportFile::customRulesFile({rule}));
    // The panel will answer OK with the file's path.
    panels.answer({qm::kModalResponseOK, QString::fromStdString(file.string()), false});
    // The examples' recompilation may still run: Import is taken all the same.
    menu.action(SplitViewAction::importData)->trigger();

    // Six examples plus the one imported rule.
    ASSERT_TRUE(waitUntil([&] { return ruleCount() == 7; }));
    ASSERT_EQ(panels.requests().size(), 1u);
    // The open panel offers only .quillmere files.
    EXPECT_EQ(panels.requests().front().open.allowedFileTypes,
              QStringList{QStringLiteral("quillmere")});
    // The only alert of the test is the import's confirmation.
    ASSERT_EQ(m_alerts->shown().size(), 1u);
    EXPECT_EQ(m_alerts->shown().front().messageText, qm::HubFileDataHandler::kImportRulesTitle);
    const auto rules = hub().database().getCustomRules(selected);
    ASSERT_TRUE(rules);
    EXPECT_TRUE(std::any_of(rules->begin(), rules->end(), [](const auto& stored) {
        return stored->filter() == "menu-import-probe";
    }));
    waitForRuleJobs();
}

TEST_F(AppDelegateTest, TheHubsStateDecidesTheProfileCommands)
{
    launch();
    // The default profile is selected and active.
    EXPECT_FALSE(m_delegate.validateMenuItem(SplitViewAction::renameProfile));
    EXPECT_FALSE(m_delegate.validateMenuItem(SplitViewAction::activateProfile));
    EXPECT_TRUE(m_delegate.validateMenuItem(SplitViewAction::duplicateProfile));

    // Selecting another, inactive profile enables renaming and activating.
    selectOtherProfile();
    EXPECT_TRUE(m_delegate.validateMenuItem(SplitViewAction::renameProfile));
    EXPECT_TRUE(m_delegate.validateMenuItem(SplitViewAction::activateProfile));

    // While a rename is in progress activation is refused, but page switching still works.
    interfaceState().setRenameProfile(true);
    EXPECT_FALSE(m_delegate.validateMenuItem(SplitViewAction::activateProfile));
    EXPECT_TRUE(m_delegate.validateMenuItem(SplitViewAction::showWR));
}

class MenuDuringReloadTest;

struct MenuDuringReloadCase {
    const char* name;
    qm::MainMenuCommand command;
    // A new profile is made and selected first.
    bool selectsNewProfile;
    // Whether the command has been carried out, given the new profile's ID.
    std::function<bool(MenuDuringReloadTest&, const std::string&)> done;

    // Lets gtest print a case by its name in failure messages instead of its raw bytes.
    friend void PrintTo(const MenuDuringReloadCase& menuCase, std::ostream* out)
    {
        *out << menuCase.name;
    }
};

// A main-menu command chosen, by its shortcut where it has one, while a
// reload of the active profile waits for the browser.
class MenuDuringReloadTest : public AppDelegateTest,
                             public testing::WithParamInterface<MenuDuringReloadCase> {
public:
    // Each command the waiting reload must not block, with a probe that sees its effect.
    static std::vector<MenuDuringReloadCase> cases()
    {
        using A = SplitViewAction;
        return {
            {"new profile", A::newProfile, false,
             [](MenuDuringReloadTest& t, const std::string&) { return t.profileCount() == 2; }},
            {"duplicate profile", A::duplicateProfile, false,
             [](MenuDuringReloadTest& t, const std::string&) { return t.profileCount() == 2; }},
            {"rename profile", A::renameProfile, true,
             [](MenuDuringReloadTest& t, const std::string&) {
                 // Renaming needs the non-default profile selected first, which selectsNewProfile
                 // arranges.
                 return t.interfaceState().renameProfile();
             }},
            {"activate profile", A::activateProfile, true,
             [](MenuDuringReloadTest& t, const std::string& newID) {
                 // Activation is seen when the shared data's active ID becomes the new profile's.
                 return t.hub().sharedData().activeProfileID() == newID;
             }},
            {"import", A::importData, false,
             [](MenuDuringReloadTest& t, const std::string&) {
                 // Import asks for exactly one open panel, export below for exactly one save
                 // panel.
                 return t.m_panels.requests().size() == 1 && !t.m_panels.requests()[0].save;
             }},
            {"export", A::exportData, false,
             [](MenuDuringReloadTest& t, const std::string&) {
                 return t.m_panels.requests().size() == 1 && t.m_panels.requests()[0].save;
             }},
            {"delete all profiles", A::deleteAllProfiles, true,
             [](MenuDuringReloadTest& t, const std::string&) { return t.profileCount() == 1; }},
            {"add examples", A::addExamples, false,
             [](MenuDuringReloadTest& t, const std::string&) {
                 // Examples are counted in defaultProfile, which is selected in this case.
                 return t.hub().database().getCustomRulesCount("defaultProfile") == 6;
             }},
            {"help page", HelpPage::faq, false,
             [](MenuDuringReloadTest& t, const std::string&) {
                 // The help page counts as done once the opener received one URL.
                 return t.m_urlOpener->urls().size() == 1;
             }},
        };
    }

protected:
    MenuDuringReloadTest()
    {
        m_sidebarServices.panels = &m_panels;
        // The services use the recording reloader, so a reload can be held until the test releases
        // it.
        m_services.useReloader(m_reloader.reloader(), qm::RuleController::kReloadWaitSeconds);
    }
    // Releasing here means a case that failed early still lets its held reload finish before
    // teardown.
    ~MenuDuringReloadTest() override
    {
        // A failed case leaves its reload waiting.
        m_reloader.release();
    }

    std::int64_t profileCount() { return hub().database().getBlockerProfilesCount(); }

    qmtest::ScriptedFilePanels m_panels;
    qmtest::RecordingReloader m_reloader;
};

TEST_P(MenuDuringReloadTest, IsCarriedOutWhileTheReloadWaits)
{
    const auto& c = GetParam();
    launch();
    // Start-up jobs finish first, so the only held reload is the one this test starts.
    ASSERT_TRUE(waitForRuleJobs());
    auto* main = window().window();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    auto* list = window().sidebar()->tableView();
    list->setFocus();

    // A switch of the active profile, selected in the sidebar, reloads.
    m_reloader.hold();
    // held() reaching 1 shows the active profile's reload is waiting in the held step.
    hub().reloadProfileRules(hub().activeProfile(), qm::ReloadType::wrSVGs,
                             qm::ReloadOperation::add, false, {});
    ASSERT_TRUE(waitUntil([this] { return m_reloader.held() == 1; }));
    std::string newID;
    // For commands that need a non-default selection, a new profile is made and selected at row 0;
    // it is not active, so activating it switches the active profile.
    if (c.selectsNewProfile) {
        window().sidebar()->newProfile();
        list->setCurrentIndex(list->model()->index(0, 0));
        newID = hub().selectedProfile()->blockerProfileID().value_or("");
        ASSERT_NE(newID, "defaultProfile");
    }

    auto* action = m_delegate.mainMenu()->action(c.command);
    ASSERT_NE(action, nullptr);
    // Commands with a shortcut are sent as keystrokes to the focused list, exercising the shortcut
    // path; the rest are triggered directly.
    if (action->shortcut().isEmpty()) {
        action->trigger();
    } else {
        QTest::keySequence(list, action->shortcut());
    }
    EXPECT_TRUE(waitUntil([&] { return c.done(*this, newID); }));
    // Still exactly one held reload: the command did not wait for it to finish.
    EXPECT_EQ(m_reloader.held(), 1u) << "carried out while the reload waited";

    // The command's own rule jobs may be queued still: the last reload, once
    // none is left, is the active profile's.
    m_reloader.release();
    EXPECT_TRUE(waitUntil([this] {
        // Done only when the queue is empty and the last recorded reload names the active profile.
        return hub().ruleController().queueSize() == 0 &&
               m_reloader.reloads().back() == hub().sharedData().activeProfileID();
    }));
}

// Case names become test names with spaces turned to underscores, since gtest names may not
// contain spaces; delete all profiles becomes delete_all_profiles.
INSTANTIATE_TEST_SUITE_P(Commands, MenuDuringReloadTest,
                         testing::ValuesIn(MenuDuringReloadTest::cases()),
                         [](const testing::TestParamInfo<MenuDuringReloadCase>& paramInfo) {
                             std::string name = paramInfo.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// After the event loop, the main queue is the pumpable one: the quit runs it
// so that the jobs' reload answers arrive.
class QuitTest : public AppDelegateTest {
protected:
    // An empty executor detaches the main queue from the event loop, as after the program leaves
    // it.
    void leaveTheEventLoop() { platform::mainQueue().setExecutor({}); }
    ~QuitTest() override
    {
        // The harness's executor again.
        const qm::MainQueueExecutor again;
    }
};

TEST_F(QuitTest, TheQuitLetsAWaitingReloadFinishThenSavesTheState)
{
    launch();
    const auto active = hub().activeProfile();
    // A reload is queued and the state changed, both still pending when the quit starts.
    hub().reloadProfileRules(active, qm::ReloadType::wrSVGs, qm::ReloadOperation::add, false, {});
    hub().appState().update([](qm::AppStateData& data) { data.exportOption = 7; });
    // Detached, so only the quit's own pumping of the main queue can finish them.
    leaveTheEventLoop();

    // Expected to report that the jobs finished within kQuitWaitsForTheJobs.
    EXPECT_TRUE(m_delegate.applicationWillTerminate());

    // The exit stops sync passes, empties the rule queue, applies the list and writes the
    // exportOption of 7 to disk.
    EXPECT_TRUE(m_services.sync().passesStopped()) << "no pass works on during the exit";
    EXPECT_EQ(hub().ruleController().queueSize(), 0);
    EXPECT_TRUE(qmtest::appliedList());
    EXPECT_EQ(savedState().exportOption, 7);
}

TEST_F(QuitTest, JobsStillRunningWhenTheTimeIsUpAreLeft)
{
    launch();
    hub().reloadProfileRules(hub().activeProfile(), qm::ReloadType::wrSVGs,
                             qm::ReloadOperation::add, false, {});
    leaveTheEventLoop();

    // With 0.01 seconds the queued reload cannot finish, so finishRuleJobs returns false and
    // leaves the job queued.
    EXPECT_FALSE(qm::finishRuleJobs(hub().ruleController(), 0.01));

    // The same queue still finishes given time, showing the first call left it intact.
    EXPECT_TRUE(qm::finishRuleJobs(hub().ruleController(), 120));
}

} // namespace
