// The preferences window over a hub of real stores in a temporary home: what
// each control writes, saves and posts, the remembered tab, the sync page
// with a scripted sync service and with the real controller over the
// embedded cloud, the extension lines and the language grid.

#include "WindowTestSupport.h"
#include "app/controls/ApplicationAppearance.h"
#include "app/core/SyncService.h"
#include "app/shell/PaneNotifications.h"
#include "app/state/AppState.h"
#include "app/sync/CloudController.h"
#include "app/sync/CloudState.h"
#include "app/window/PreferenceCustomRuleViewController.h"
#include "app/window/PreferenceExtensionViewController.h"
#include "app/window/PreferenceGeneralViewController.h"
#include "app/window/PreferenceRulesViewController.h"
#include "app/window/PreferenceSyncViewController.h"
#include "app/window/PreferenceTabViewController.h"
#include "app/window/WindowNotifications.h"
#include "compiler/RuleController.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/cloudkit/Account.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/Fault.h"
#include "platform/cloudkit/SqliteBackend.h"
#include "platform/safari/BrowserHostProtocol.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qmtest::NotificationRecorder;
using qmtest::waitUntil;
using namespace std::chrono_literals;

// The notification names are copied into std::string so they can be compared with what a
// NotificationRecorder holds, and so a case table can point at one through a const std::string*.
const std::string kSidebarChange(qm::notifications::kSidebarChange);
const std::string kPreferenceChange(qm::notifications::kPreferenceChange);
const std::string kSyncStart(qm::notifications::kSyncStart);
const std::string kSyncStop(qm::notifications::kSyncStop);
const std::string kSyncStatus(qm::notifications::kSyncStatus);
const std::string kSyncPending(qm::notifications::kSyncPending);

// A preference as the state file holds it now; none when it is missing.
std::optional<std::int64_t> storedPreference(std::string_view key)
{
    // A fresh AppState is opened on the file for each call, so this reads what was last written to
    // disk and not the hub's copy in memory; that difference is what lets saved() tell that a save
    // happened.
    const auto state = qm::AppState::open(qm::AppState::stateFilePath());
    return state->read([key](const qm::AppStateData& data) -> std::optional<std::int64_t> {
        // A key the file lacks gives std::nullopt, so a comparison with a number fails instead of
        // quietly reading zero.
        const auto* value = data.preferences.find(key);
        return value ? value->integerValue() : std::nullopt;
    });
}

// Adds to WindowTest a preferences window that the fixture owns, opened over the window hub, plus
// helpers that write preferences in memory and read them back from the file.
class PreferencesWindowTest : public qmtest::WindowTest {
protected:
    qm::PreferenceTabViewController& openPreferences()
    {
        // The hub is started only when none exists, so a test can start it first, store
        // preferences, and have the window read them when it opens.
        if (!m_hub) {
            startHub();
        }
        // Each call makes a new window, and the assignment destroys the one before it, so a
        // reference returned by an earlier call must not be used after a later call.
        m_preferences = std::make_unique<qm::PreferenceTabViewController>(windowHub());
        m_preferences->showWindow();
        // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(waitUntil([this] { return m_preferences->isVisible(); }));
        return *m_preferences;
    }

    void setPreference(std::string_view key, std::int64_t value)
    {
        // The write goes through the hub's AppState update, so it lands in memory; the file only
        // sees it once something saves.
        hub().appState().update([&](qm::AppStateData& data) { data.preferences.set(key, value); });
    }

    // A change in memory only: found in the file after the next save.
    void markUnsaved() { setPreference("unsavedMark", 7); }
    // True only once the value 7 written by markUnsaved has reached the file, so a step that saves
    // makes this flip from false to true.
    static bool saved() { return storedPreference("unsavedMark") == 7; }

    std::unique_ptr<qm::PreferenceTabViewController> m_preferences;
};

// Each check box must write 1 or 0 to the state file on every click; only the two filter-format
// boxes post a preference change, and none of them posts a sidebar change.
TEST_F(PreferencesWindowTest, EveryCheckBoxWritesSavesAndPostsItsNotification)
{
    auto& window = openPreferences();
    auto* general = window.generalPage();
    auto* customRule = window.customRulePage();
    // outlet is the object name the box must carry; a null notification means the box posts
    // neither recorded notification.
    struct Case {
        QCheckBox* checkBox;
        const char* outlet;
        std::string_view key;
        const std::string* notification;
    };
    const std::vector<Case> cases{
        {general->importNamesButton(), "importNamesButton", "importNames", nullptr},
        {general->helpButton(), "helpButton", "help", nullptr},
        {customRule->filterFormatRegularExpressionButton(), "filterFormatRegularExpressionButton",
         "customRuleURLFilterFormat", &kPreferenceChange},
        {customRule->filterFormatCaseSensitiveButton(), "filterFormatCaseSensitiveButton",
         "customRuleURLFilterCase", &kPreferenceChange},
        {customRule->websiteSubdomainsIncludeButton(), "websiteSubdomainsIncludeButton",
         "customRuleWebsiteSubdomains", nullptr},
    };
    for (const auto& c : cases) {
        // ASSERT ends the test on a missing box, since every check below dereferences it.
        ASSERT_TRUE(c.checkBox) << c.outlet;
        EXPECT_EQ(c.checkBox->objectName(), QString::fromLatin1(c.outlet));
        // A new recorder for each box keeps the counts for one box from mixing with the next.
        NotificationRecorder recorder({kSidebarChange, kPreferenceChange});
        // The list is built before any click, so it holds the flipped state and then the starting
        // one: for a box that starts unchecked it is {true, false}, and the two clicks turn it on
        // and then off again.
        for (const bool expectedOn : {!c.checkBox->isChecked(), c.checkBox->isChecked()}) {
            c.checkBox->click();
            // Since storedPreference reads the file, this also shows that each click saved.
            EXPECT_EQ(storedPreference(c.key), expectedOn ? 1 : 0) << c.outlet;
        }
        // The total number of recorded names must equal the count of the expected notification, so
        // any stray post, such as a sidebar change, fails; two clicks mean exactly two posts.
        const auto posted = c.notification ? recorder.count(*c.notification) : 0;
        EXPECT_EQ(recorder.names().size(), posted) << c.outlet;
        EXPECT_EQ(posted, c.notification ? 2u : 0u) << c.outlet;
        // Set from code (as a flip back is), the box sends nothing.
        c.checkBox->setChecked(!c.checkBox->isChecked());
        EXPECT_EQ(recorder.names().size(), posted) << c.outlet;
    }
}

// Each page of the preferences reaches the hub the window was made with
// through its base.
TEST_F(PreferencesWindowTest, EveryPageReachesTheWindowsHub)
{
    const auto& preferences = openPreferences();
    // The pointer each page's appController() must return: the hub the window was built with.
    qm::PageHub* const windowHub = &this->windowHub();
    const std::vector<qm::MainViewController*> pages = {
        preferences.generalPage(), preferences.customRulePage(), preferences.syncPage(),
        preferences.extensionPage(), preferences.rulesPage()};
    for (const auto* page : pages) {
        ASSERT_NE(page, nullptr);
        // The object name identifies the failing page in the message.
        EXPECT_EQ(page->appController(), windowHub) << page->objectName();
    }
}

// For every tab, each tab stop in the window apart from the tab bar must be reachable by Tab
// starting from the tab bar.
TEST_F(PreferencesWindowTest, TabReachesEveryControlOfEachTab)
{
    auto& window = openPreferences();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* tabs = window.tabView();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SCOPED_TRACE(tab);
        tabs->setCurrentIndex(tab);
        // Focus starts on the tab bar so that the chain is walked from there into the page.
        tabs->tabBar()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([tabs] { return tabs->tabBar()->hasFocus(); }));
        const auto chain = qmtest::focusChain();
        std::vector<QWidget*> missed;
        for (QWidget* stop : qmtest::tabStops(window)) {
            // The tab bar itself is left out of the check, since the chain starts from it.
            if (stop != tabs->tabBar() && std::ranges::find(chain, stop) == chain.end()) {
                missed.push_back(stop);
            }
        }
        // Comparing the names with an empty vector makes gtest print exactly which controls were
        // missed.
        EXPECT_EQ(qmtest::namesOf(missed), std::vector<std::string>{});
        EXPECT_GE(chain.size(), 1u) << "Tab leaves the tab bar for the page";
    }
}

// From every control of every tab, Ctrl+Tab must move one tab forward and Ctrl+Shift+Tab one tab
// back, wrapping at both ends.
TEST_F(PreferencesWindowTest, CtrlTabAndCtrlShiftTabChangeTabsFromEveryControl)
{
    auto& window = openPreferences();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* tabs = window.tabView();
    const int count = tabs->count();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } keys[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, count - 1},
    };
    for (int tab = 0; tab < count; ++tab) {
        tabs->setCurrentIndex(tab);
        // The stops are collected after the tab is made current, so they are the controls that tab
        // shows.
        std::vector<QWidget*> stops = qmtest::tabStops(window);
        for (const auto& key : keys) {
            for (QWidget* stop : stops) {
                // The tab is set again before each press, because the press before it moved the
                // selection.
                tabs->setCurrentIndex(tab);
                stop->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(waitUntil([stop] { return stop->hasFocus(); }));
                QTest::keyClick(stop, key.key, key.modifiers);
                EXPECT_EQ(tabs->currentIndex(), (tab + key.step) % count)
                    << "tab " << tab << " from " << qmtest::namesOf({stop}).front() << " step "
                    << key.step;
            }
        }
    }
}

// A screen reader hears the chosen tab as selected, and only it, whichever
// way the tab was chosen.
TEST_F(PreferencesWindowTest, AScreenReaderHearsTheChosenTabAsSelected)
{
    // Checks the accessibility tree of the tab bar: exactly the current tab reads as selected
    // after Ctrl+Tab, after an arrow key on the bar and after an accessible press.
    auto& window = openPreferences();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTabWidget& tabs = *window.tabView();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs.tabBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->role(), QAccessible::PageTabList);
    // The tabs a reader finds selected, each of them one it can select.
    const auto selectedTabs = [bar] {
        std::vector<std::string> selected;
        for (int index = 0; index < bar->childCount(); ++index) {
            QAccessibleInterface* tab = bar->child(index);
            if (tab && tab->role() == QAccessible::PageTab) {
                // Every page tab must also report itself as selectable, not only the one that is
                // selected.
                EXPECT_TRUE(tab->state().selectable) << index;
                if (tab->state().selected) {
                    selected.push_back(tab->text(QAccessible::Name).toStdString());
                }
            }
        }
        return selected;
    };
    // A one-element vector, so comparing it with selectedTabs() also demands that no other tab
    // reads as selected.
    const auto current = [&tabs] {
        return std::vector{tabs.tabText(tabs.currentIndex()).toStdString()};
    };
    EXPECT_EQ(selectedTabs(), current());
    // count steps make one full cycle: each step must land on step % count, and the last step
    // returns to tab 0.
    for (int step = 1; step <= tabs.count(); ++step) {
        // The keys go to whichever widget holds focus, so the shortcut is tried from inside the
        // page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return tabs.currentIndex() == step % tabs.count(); }));
        EXPECT_EQ(selectedTabs(), current()) << step;
    }
    tabs.tabBar()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return tabs.tabBar()->hasFocus(); }));
    // After the full cycle the current tab is 0, so Right on the focused tab bar must make tab 1
    // current.
    QTest::keyClick(tabs.tabBar(), Qt::Key_Right);
    ASSERT_EQ(tabs.currentIndex(), 1);
    EXPECT_EQ(selectedTabs(), current());
    // The reader's own press selects the tab it pressed.
    QAccessibleInterface* last = bar->child(tabs.count() - 1);
    ASSERT_NE(last->actionInterface(), nullptr);
    last->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs.currentIndex(), tabs.count() - 1);
    EXPECT_EQ(selectedTabs(), current());
}

// A pop-up stores its item index plus one: item 2 is stored as 3 and item 1 as 2. Only the sidebar
// pop-up posts a sidebar change.
TEST_F(PreferencesWindowTest, PopUpsStoreItemPlusOneAndSaveEvenOutsideTheirItems)
{
    auto* general = openPreferences().generalPage();
    NotificationRecorder recorder({kSidebarChange});

    // Emitting activated directly drives the page's handler as a user choice would, without
    // opening the pop-up.
    emit general->stateProfilesButton()->activated(2);
    EXPECT_EQ(storedPreference("stateProfiles"), 3);
    emit general->sidebarAppearanceButton()->activated(1);
    EXPECT_EQ(storedPreference("sidebarAppearance"), 2);
    EXPECT_EQ(recorder.count(kSidebarChange), 1u);

    // With an unsaved mark in memory, calling the action directly with index 3 must still save,
    // while the stored stateProfiles value stays at 3.
    markUnsaved();
    general->stateProfilesAction(3);
    EXPECT_TRUE(saved());
    EXPECT_EQ(storedPreference("stateProfiles"), 3);
    markUnsaved();
    // The mark is moved to 8 in memory; finding 8 in the file after the call with -1 shows that an
    // index outside the items still saves, and the stored sidebarAppearance stays at 2.
    setPreference("unsavedMark", 8);
    general->sidebarAppearanceAction(-1);
    EXPECT_EQ(storedPreference("unsavedMark"), 8);
    EXPECT_EQ(storedPreference("sidebarAppearance"), 2);
    // The out-of-range call still posts a sidebar change, which brings the count to 2.
    EXPECT_EQ(recorder.count(kSidebarChange), 2u);
}

TEST_F(PreferencesWindowTest, OpensOnTheStoredTabAndGeneralForAnythingElse)
{
    struct Case {
        std::optional<std::int64_t> preference;
        int tab;
    };
    // The stored value is the tab index plus one: 1 to 5 open tabs 0 to 4, while a missing value,
    // 0, 6 or -1 fall back to the General tab at index 0.
    for (const auto& [preference, tab] :
         std::vector<Case>{{std::nullopt, 0}, {0, 0}, {1, 0}, {3, 2}, {5, 4}, {6, 0}, {-1, 0}}) {
        EXPECT_EQ(qm::PreferenceTabViewController::tabIndexForPreference(preference), tab);
    }
    // The hub is started first so the preference is in place before the window reads it.
    startHub();
    setPreference("preference", 5);
    EXPECT_EQ(openPreferences().tabView()->currentIndex(), 4);
    setPreference("preference", 6);
    // The second openPreferences replaces the first window, and the new one must read the changed
    // preference.
    EXPECT_EQ(openPreferences().tabView()->currentIndex(), 0);
    EXPECT_EQ(m_preferences->tabView()->count(), 5);
}

// Closing any window, even an unrelated one, must store the current tab plus one: tab 3 is stored
// as 4, and closing the preferences window itself on tab 1 stores 2.
TEST_F(PreferencesWindowTest, ClosingAnyWindowStoresTheSelectedTab)
{
    auto& window = openPreferences();
    window.tabView()->setCurrentIndex(3);
    // A plain QWidget with no tie to the preferences, so only a window-close hook of the
    // preferences can store the tab here.
    QWidget other;
    other.show();
    ASSERT_TRUE(waitUntil([&] { return other.isVisible(); }));
    other.close();
    EXPECT_EQ(storedPreference("preference"), 4);

    window.tabView()->setCurrentIndex(1);
    window.close();
    EXPECT_EQ(storedPreference("preference"), 2);
}

// Under a dark appearance the sidebar pop-up shows item 1, disabled, whatever is stored; when
// light returns it shows the stored choice again.
TEST_F(PreferencesWindowTest, DarkAppearanceShowsTheDarkSidebarDisabledUntilLightAgain)
{
    startHub();
    setPreference("sidebarAppearance", 1);
    {
        // The dark appearance lasts only for this block, so the checks after it run in light.
        qmtest::ScopedAppearance dark(true);
        auto* popUp = openPreferences().generalPage()->sidebarAppearanceButton();
        EXPECT_EQ(popUp->currentIndex(), 1);
        EXPECT_FALSE(popUp->isEnabled());
    }
    auto* general = m_preferences->generalPage();
    // Back in light, the stored 1 shows as item 0, following stored = item + 1, and the pop-up is
    // usable again.
    EXPECT_EQ(general->sidebarAppearanceButton()->currentIndex(), 0);
    EXPECT_TRUE(general->sidebarAppearanceButton()->isEnabled());

    // A focus change reads the stored choice again.
    setPreference("sidebarAppearance", 2);
    // Showing and activating another window moves focus away from the preferences, which the test
    // expects to make the page reread the stored 2 and show item 1.
    QWidget other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return general->sidebarAppearanceButton()->currentIndex() == 1; }));
}

class PreferenceSyncTest : public PreferencesWindowTest {
protected:
    // The scripted sync service gets its status and account status before the hub starts, so the
    // page opens from them.
    qm::PreferenceSyncViewController& syncPage(qm::SyncStatus status, bool connected,
                                               std::int64_t accountStatus)
    {
        m_services.sync().setStatus(status);
        m_services.sync().setAccountStatus(accountStatus);
        startHub();
        hub().setInternetConnection(connected);
        auto& page = *openPreferences().syncPage();
        // Running the main queue lets work queued while the page opened finish before the test
        // checks the page.
        m_main.pump();
        return page;
    }

    std::string lastAlertInformation() const
    {
        // An empty string when no alert has been shown or the last one has no informative text.
        return m_alerts->shown().empty() ? std::string()
                                         : m_alerts->shown().back().informativeText.value_or("");
    }

    platform::MainQueue& m_main = platform::mainQueue();
    // Built with the fixture, before any hub, so every sync start and stop the page posts during a
    // test is counted.
    NotificationRecorder m_recorder{{kSyncStart, kSyncStop}};
};

TEST_F(PreferenceSyncTest, RefusedWithoutNetworkOrAccountWithTheBoxBackAndNothingPosted)
{
    struct Case {
        bool connected;
        std::int64_t accountStatus;
        const char* message;
        const char* information;
    };
    const std::vector<Case> cases{
        {false, 1, "An Internet connection is required.",
         "You are not connected to the Internet. Please check your connection and try again."},
        {true, 0, "iCloud is not available.",
         "An iCloud account is required for using iCloud Sync. If you have an account then "
         "please make sure that you are signed into iCloud."},
    };
    // The page starts with sync off; each case then makes exactly one condition fail, first the
    // network and then the account.
    auto& page = syncPage(qm::SyncStatus::off, false, 0);
    for (const auto& c : cases) {
        hub().setInternetConnection(c.connected);
        m_services.sync().setAccountStatus(c.accountStatus);
        page.syncButton()->click();
        ASSERT_FALSE(m_alerts->shown().empty());
        EXPECT_EQ(m_alerts->shown().back().messageText, c.message);
        EXPECT_EQ(lastAlertInformation(), c.information);
        // A refusal puts the box back unchecked and leaves it enabled, since no request is waiting
        // for an answer.
        EXPECT_FALSE(page.syncButton()->isChecked());
        EXPECT_TRUE(page.syncButton()->isEnabled());
    }
    // Neither refusal may post a sync start or stop.
    EXPECT_TRUE(m_recorder.names().empty());
}

// Turning sync off only stops it: it goes ahead offline and without an
// account; turning it on needs both.
TEST_F(PreferenceSyncTest, OnlyTurningSyncOnNeedsTheNetworkAndTheAccount)
{
    const std::string noInternet = "An Internet connection is required.";
    const std::string noAccount = "iCloud is not available.";
    struct Case {
        bool connected;
        std::int64_t accountStatus;
        bool turnOn;
        // Empty: the request goes out.
        std::string refusal;
    };
    const std::vector<Case> cases{
        {true, 1, true, ""},          {true, 1, false, ""},         {true, 0, true, noAccount},
        {true, 0, false, ""},         {false, 1, true, noInternet}, {false, 1, false, ""},
        {false, 0, true, noInternet}, {false, 0, false, ""},
    };
    auto& page = syncPage(qm::SyncStatus::off, true, 1);
    // Looked up by object name, which also checks that the box carries the name syncButton.
    auto* syncButton = page.findChild<QCheckBox*>(QStringLiteral("syncButton"));
    ASSERT_TRUE(syncButton);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.connected ? "online" : "offline") +
                     (c.accountStatus == 1 ? ", account" : ", no account") +
                     (c.turnOn ? ", on" : ", off"));
        hub().setInternetConnection(c.connected);
        m_services.sync().setAccountStatus(c.accountStatus);
        // setChecked emits no click, so the box is set to the opposite of the target and the click
        // below moves it to turnOn.
        syncButton->setChecked(!c.turnOn);
        const auto alertsBefore = m_alerts->shown().size();
        const auto startsBefore = m_recorder.count(kSyncStart);
        const auto stopsBefore = m_recorder.count(kSyncStop);

        syncButton->click();

        if (!c.refusal.empty()) {
            ASSERT_EQ(m_alerts->shown().size(), alertsBefore + 1);
            EXPECT_EQ(m_alerts->shown().back().messageText, c.refusal);
            EXPECT_EQ(syncButton->isChecked(), !c.turnOn);
            EXPECT_EQ(m_recorder.count(kSyncStart), startsBefore);
            EXPECT_EQ(m_recorder.count(kSyncStop), stopsBefore);
            // A refused click leaves the box enabled, so there is no answer to wait for.
            continue;
        }
        EXPECT_EQ(m_alerts->shown().size(), alertsBefore);
        EXPECT_EQ(syncButton->isChecked(), c.turnOn);
        EXPECT_EQ(m_recorder.count(kSyncStart), startsBefore + (c.turnOn ? 1 : 0));
        EXPECT_EQ(m_recorder.count(kSyncStop), stopsBefore + (c.turnOn ? 0 : 1));
        // An accepted request disables the box until the sync service answers.
        ASSERT_TRUE(waitUntil([&] { return !syncButton->isEnabled(); }));
        // The sync service's answer gives the box back.
        platform::defaultCenter().post(kSyncStatus);
        ASSERT_TRUE(waitUntil([&] { return syncButton->isEnabled(); }));
    }
}

// The space bar on the box leaves the focus with it: held while sync turns on
// or off (the box disabled meanwhile), on the box again after.
TEST_F(PreferenceSyncTest, TheSpaceBarOnTheBoxKeepsTheFocusOnIt)
{
    // Each pass builds its own hub and window from the status it starts with, and tears them down
    // at the end so the next pass starts fresh.
    for (const auto status : {qm::SyncStatus::off, qm::SyncStatus::on}) {
        SCOPED_TRACE(status == qm::SyncStatus::off ? "turning on" : "turning off");
        auto& page = syncPage(status, true, 1);
        QCheckBox* box = page.syncButton();
        // The sync page is made current so that its box can take focus.
        m_preferences->tabView()->setCurrentWidget(&page);
        m_preferences->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_preferences.get()));
        box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return box->hasFocus(); }));

        QTest::keyClick(box, Qt::Key_Space);

        ASSERT_TRUE(waitUntil([&] { return !box->isEnabled(); }));
        // Held for the box meanwhile, not handed on.
        EXPECT_EQ(m_preferences->focusWidget(), nullptr);
        platform::defaultCenter().post(kSyncStatus);
        ASSERT_TRUE(waitUntil([&] { return box->isEnabled(); }));
        // Once the box is enabled again, the application focus must be back on it.
        EXPECT_EQ(QApplication::focusWidget(), box);
        m_preferences.reset();
        stopHub();
    }
}

TEST_F(PreferenceSyncTest, StartThenAnErrorFromTheSyncQueueUndoesTheClick)
{
    auto& page = syncPage(qm::SyncStatus::off, true, 1);
    page.syncButton()->click();
    EXPECT_EQ(m_recorder.names(), std::vector<std::string>{kSyncStart});
    ASSERT_TRUE(waitUntil([&] { return !page.syncButton()->isEnabled(); }));
    EXPECT_TRUE(page.syncActivityIndicator()->isAnimating());

    // The error is posted from another thread and joined, so the page must take a status
    // notification that arrives off the main thread; the waits below let the main side handle it.
    std::thread([] {
        platform::PlistDictionary error;
        error.set("error", true);
        platform::defaultCenter().post(std::string(qm::notifications::kSyncStatus), nullptr, error);
    }).join();
    ASSERT_TRUE(waitUntil([&] { return !m_alerts->shown().empty(); }));
    EXPECT_EQ(m_alerts->shown().back().messageText, "iCloud is not available.");
    EXPECT_EQ(lastAlertInformation(), "iCloud can't be reached at this time. Please check your "
                                      "connection or try again later.");
    // The error undoes the click: the box goes back to unchecked.
    EXPECT_FALSE(page.syncButton()->isChecked());
    ASSERT_TRUE(waitUntil([&] { return page.syncButton()->isEnabled(); }));
    EXPECT_FALSE(page.syncActivityIndicator()->isAnimating());
}

TEST_F(PreferenceSyncTest, StopAsksToKeepTheData)
{
    auto& page = syncPage(qm::SyncStatus::on, true, 1);
    ASSERT_TRUE(page.syncButton()->isChecked());
    page.syncButton()->click();
    // The stop request must come from the page and carry keep set to true.
    const auto stop = m_recorder.last(kSyncStop);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->object, &page);
    const auto* keep = stop->userInfo.find("keep");
    // Checks that the key exists and holds a bool before the value is dereferenced below.
    ASSERT_TRUE(keep && keep->get<bool>());
    EXPECT_TRUE(*keep->get<bool>());
}

TEST_F(PreferenceSyncTest, TurningOnOrOffShowsActivityWithTheBoxDisabled)
{
    // Both in-between states keep the box disabled with activity running; the box shows the
    // direction: checked while turning on, unchecked while turning off.
    for (const auto& [status, checked] : std::vector<std::pair<qm::SyncStatus, bool>>{
             {qm::SyncStatus::turningOn, true}, {qm::SyncStatus::turningOff, false}}) {
        m_services.sync().setStatus(status);
        // The hub is started only once; the second openPreferences replaces the window over the
        // same hub.
        if (!m_hub) {
            startHub();
        }
        auto& page = *openPreferences().syncPage();
        ASSERT_TRUE(waitUntil([&] { return !page.syncButton()->isEnabled(); }));
        EXPECT_EQ(page.syncButton()->isChecked(), checked);
        EXPECT_TRUE(page.syncActivityIndicator()->isAnimating());
    }
}

// The sync page over the real sync controller and the embedded cloud, with
// an account signed in and the network up.
class PreferenceCloudSyncTest : public PreferenceSyncTest {
protected:
    ~PreferenceCloudSyncTest() override
    {
        // The window and then the hub are released before the controller, since both work through
        // it.
        m_preferences.reset();
        stopHub();
        // The fixture drops its own reference, then waits until every other owner has let go, so
        // the controller is gone before the cloud folder and backend members are destroyed.
        const std::weak_ptr<qm::CloudController> controller = m_controller;
        m_controller.reset();
        EXPECT_TRUE(waitUntil([&] { return controller.expired(); }));
    }

    // The page over a controller that starts from the stored status.
    qm::PreferenceSyncViewController& syncPage(qm::SyncStatus stored)
    {
        // Writes a signed-in, available account into the data root, which the controller then
        // reads as account status 1.
        EXPECT_TRUE(platform::ck::writeAccount(platform::dataRoot(),
                                               {platform::ck::AccountStatus::available, "alice"}));
        // The stored status and the sync switch are kept in agreement: the switch is on only when
        // the stored status is on.
        m_services.appState().update([stored](qm::AppStateData& data) {
            qm::cloud_state::setStatus(data, stored);
            qm::cloud_state::setSyncSwitch(data, stored == qm::SyncStatus::on);
        });
        // The controller works on the fixture's stores and on a container over the same SQLite
        // backend that m_server serves, so faults added to the server reach the controller's
        // operations.
        m_controller = qm::CloudController::make({
            m_services.appState(),
            m_services.dataDatabase(),
            m_services.searchDatabase(),
            m_services.cloudDatabase(),
            std::make_unique<platform::ck::Container>(
                std::string(platform::Bundle::kCloudContainerIdentifier), m_backend),
            platform::defaultCenter(),
        });
        // The controller becomes the sync service before the hub starts, so the page talks to it
        // and not to the scripted one.
        m_services.useSyncService(*m_controller);
        startHub();
        hub().setInternetConnection(true);
        // The page is opened only after the controller reports the account, so a click is not
        // refused for want of one.
        EXPECT_TRUE(waitUntil([this] { return m_controller->accountStatus() == 1; }));
        return *openPreferences().syncPage();
    }

    // The names the controller posted, in order.
    std::vector<std::string> controllerPosts() const
    {
        std::vector<std::string> names;
        for (const auto& posted : m_controllerRecorder.posted()) {
            // Only posts whose object is this controller are kept, so notifications from the page
            // or other senders do not count.
            if (posted.object == m_controller.get()) {
                names.push_back(posted.name);
            }
        }
        return names;
    }

    // Members are initialized in declaration order: the folder must exist before the backend that
    // uses its path, and the backend before the server built on it.
    qmtest::TempDir m_cloudFolder;
    std::shared_ptr<platform::ck::SqliteBackend> m_backend =
        std::make_shared<platform::ck::SqliteBackend>(m_cloudFolder.path());
    platform::ck::CloudServer m_server{*m_backend};
    std::shared_ptr<qm::CloudController> m_controller;
    NotificationRecorder m_controllerRecorder{{kSyncStatus, kSyncPending}};
};

// Turning on posts only a pending notification while the first pass is held, keeps the box checked
// and disabled with activity running, and reaches on once the pass is let go.
TEST_F(PreferenceCloudSyncTest, TurningOnReadiesTheCloudAndWaitsForTheFirstPass)
{
    // The first pass (its upload or its fetch) is held, so that turning on lasts.
    for (const auto operation : {platform::ck::OperationKind::modifyRecords,
                                 platform::ck::OperationKind::fetchDatabaseChanges}) {
        platform::ck::Fault hang;
        hang.operation = operation;
        hang.scope = platform::ck::FaultScope::hang;
        ASSERT_TRUE(m_server.addFault(hang));
    }
    auto& page = syncPage(qm::SyncStatus::off);
    ASSERT_FALSE(page.syncButton()->isChecked());

    page.syncButton()->click();
    // The long timeout covers the real controller preparing the cloud before it posts.
    ASSERT_TRUE(waitUntil([&] { return !controllerPosts().empty(); }, 60s));

    // With the pass held, no status has been posted yet; pending is the only post so far.
    EXPECT_EQ(controllerPosts(), std::vector<std::string>{kSyncPending});
    EXPECT_EQ(m_controller->status(), qm::SyncStatus::turningOn);
    EXPECT_TRUE(page.syncButton()->isChecked());
    EXPECT_FALSE(page.syncButton()->isEnabled());
    EXPECT_TRUE(page.syncActivityIndicator()->isAnimating());
    EXPECT_TRUE(m_alerts->shown().empty());
    EXPECT_EQ(m_recorder.names(), std::vector<std::string>{kSyncStart});

    // Let go, the pass ends turning on.
    ASSERT_FALSE(m_server.clearFaults(std::nullopt));
    // Once the faults are cleared, the held pass can finish, and the status reaches on.
    EXPECT_TRUE(waitUntil([&] { return m_controller->status() == qm::SyncStatus::on; }, 60s));
}

TEST_F(PreferenceCloudSyncTest, TurningOffStopsSyncAndGivesTheBoxBack)
{
    auto& page = syncPage(qm::SyncStatus::on);
    ASSERT_TRUE(page.syncButton()->isChecked());

    page.syncButton()->click();
    // Turning off needs no held pass, so one status post marks the end.
    ASSERT_TRUE(waitUntil([&] { return m_controllerRecorder.count(kSyncStatus) > 0; }, 60s));
    ASSERT_TRUE(waitUntil([&] { return page.syncButton()->isEnabled(); }));

    EXPECT_EQ(m_controllerRecorder.count(kSyncStatus), 1U);
    // The status post carries no error key, so the stop went through.
    EXPECT_FALSE(m_controllerRecorder.last(kSyncStatus)->userInfo.contains("error"));
    EXPECT_EQ(m_controller->status(), qm::SyncStatus::off);
    EXPECT_FALSE(page.syncButton()->isChecked());
    EXPECT_FALSE(page.syncActivityIndicator()->isAnimating());
    EXPECT_TRUE(m_alerts->shown().empty());
    EXPECT_EQ(m_recorder.names(), std::vector<std::string>{kSyncStop});
    // The stored cloud status reads as off once sync is stopped.
    EXPECT_FALSE(m_services.appState().checkCloudStatus());
}

TEST_F(PreferenceCloudSyncTest, ACloudFaultGivesTheErrorAlertAndTheBoxBack)
{
    // A permission failure on zone changes makes turning on fail inside the real controller, which
    // the page must show with the same alert a sync-queue error gives.
    platform::ck::Fault fault;
    fault.operation = platform::ck::OperationKind::modifyRecordZones;
    fault.code = platform::ck::ErrorCode::permissionFailure;
    ASSERT_TRUE(m_server.addFault(fault));
    auto& page = syncPage(qm::SyncStatus::off);

    page.syncButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !m_alerts->shown().empty(); }, 60s));
    EXPECT_EQ(m_alerts->shown().back().messageText, "iCloud is not available.");
    EXPECT_EQ(lastAlertInformation(), "iCloud can't be reached at this time. Please check your "
                                      "connection or try again later.");
    EXPECT_FALSE(page.syncButton()->isChecked());
    ASSERT_TRUE(waitUntil([&] { return page.syncButton()->isEnabled(); }));
    // The failure leaves the controller off, matching the unchecked box.
    EXPECT_EQ(m_controller->status(), qm::SyncStatus::off);
}

// Across every tab, each form row with a titled label must start its control at one shared left
// edge, with right-aligned titles that all end at one shared right edge.
TEST_F(PreferencesWindowTest, ThePagesWithTitledRowsStartTheirControlsOnOneLine)
{
    auto& window = openPreferences();
    std::set<int> controlStarts;
    std::set<int> titleEnds;
    for (int tab = 0; tab < window.tabView()->count(); ++tab) {
        // Each tab is made current in turn and its layout activated, so the geometry read below is
        // laid out for that page.
        window.tabView()->setCurrentIndex(tab);
        QWidget* page = window.tabView()->currentWidget();
        page->layout()->activate();
        for (const QFormLayout* form : page->findChildren<QFormLayout*>()) {
            for (int row = 0; row < form->rowCount(); ++row) {
                const QLayoutItem* title = form->itemAt(row, QFormLayout::LabelRole);
                const QLayoutItem* control = form->itemAt(row, QFormLayout::FieldRole);
                // Only rows with a widget title and a control count; rows without a title are
                // skipped.
                if (title && title->widget() && control) {
                    controlStarts.insert(control->geometry().left());
                    // The title's text stands beside its control.
                    const auto* label = qobject_cast<const QLabel*>(title->widget());
                    ASSERT_NE(label, nullptr);
                    EXPECT_TRUE(label->alignment().testFlag(Qt::AlignRight))
                        << label->text().toStdString();
                    titleEnds.insert(title->geometry().right());
                }
            }
        }
    }
    // One value in each set means every page lines up its titles and controls in the same columns.
    EXPECT_EQ(controlStarts.size(), 1u);
    EXPECT_EQ(titleEnds.size(), 1u);
}

TEST_F(PreferencesWindowTest, ExtensionLinesFollowStatusUpdateAndOpenRunsTheBrowser)
{
    // A temporary libexec folder holding a fake browser-host script that appends the arguments of
    // each run to a file, so the test can see what each Open button ran.
    qmtest::TempDir libexec;
    const auto record = libexec.path() / "arguments";
    {
        std::ofstream script(libexec.path() / "quillmere-browser-host");
        // Single quotes around the record path stop the shell from splitting or expanding it; >>
        // appends, so both runs' lines are kept.
        script << "#!/bin/sh\necho \"$@\" >> '" << record.string() << "'\n";
    }
    // owner_all lets the owner run the script.
    std::filesystem::permissions(libexec.path() / "quillmere-browser-host",
                                 std::filesystem::perms::owner_all);
    auto* page = openPreferences().extensionPage();
    EXPECT_EQ(page->blockerExtensionStatusLabel()->text(),
              "Quillmere's blocker extension is enabled");
    EXPECT_EQ(page->blockerExtensionImageView()->property("imageName"), "active");

    // Turning the blocker off and posting the status update must make the page reread it: its
    // status text and image switch to not enabled.
    hub().ruleController().setBlockerEnabled(false);
    platform::defaultCenter().post(std::string(qm::RuleController::kStatusUpdateNotification));
    EXPECT_EQ(page->blockerExtensionStatusLabel()->text(),
              "Quillmere's blocker extension is not enabled");
    EXPECT_EQ(page->blockerExtensionImageView()->property("imageName"), "inactive");
    EXPECT_EQ(page->safariExtensionStatusLabel()->text(),
              "Quillmere's toolbar extension is enabled");
    EXPECT_TRUE(page->blockerOpenButton()->isEnabled());
    EXPECT_TRUE(page->safariOpenButton()->isEnabled());

    // Points the Open buttons at the fake script in the temporary folder.
    qmtest::ScopedEnvironment useLibexec("QUILLMERE_LIBEXEC", libexec.path().string());
    page->blockerOpenButton()->click();
    page->safariOpenButton()->click();
    // Reads the whole record file again on each call, so the waits below see lines appended by
    // runs that are still finishing.
    const auto arguments = [&record] {
        std::ifstream in(record);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Each Open starts its own run; they may end in either order. Each asks
    // for the settings centred on the preferences window.
    const QRect frame = m_preferences->frameGeometry();
    // The frame is in logical pixels and the argument is expected in device pixels: at ratio 2, a
    // frame at x = 100 and 600 wide gives 200 and 1200.
    const double ratio = m_preferences->devicePixelRatioF();
    const auto over = platform::browser_host::rectangleArgument(
        {frame.x() * ratio, frame.y() * ratio, frame.width() * ratio, frame.height() * ratio});
    // One line for each extension identifier must turn up, in either order, each asking for its
    // settings over the preferences window's rectangle.
    for (const auto identifier :
         {platform::Bundle::kContentBlockerIdentifier, platform::Bundle::kToolbarIdentifier}) {
        const auto line = "show-preferences " + std::string(identifier) + " " + over + "\n";
        EXPECT_TRUE(waitUntil([&] { return arguments().find(line) != std::string::npos; }))
            << arguments();
    }
}

} // namespace
