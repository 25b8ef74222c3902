/*
 * Drives the profile sidebar of an opened main window end to end. Profiles and custom rules are
 * stored through the hub and databases before opening; the tests then act through the controller,
 * the list view, keys, menus and notifications. They check what lands in the model, the stores,
 * the files under the profiles folder, the app state and the posted notifications.
 * ProfileSidebarTest puts three services in place before any window opens: a factory making
 * handlers that share one call log, scripted file panels, and a menu runner that hands each menu
 * to m_chooseInMenu instead of showing it. ProfileShareTest adds a PATH holding an optional
 * recording xdg-email script.
 */
#include "WindowTestSupport.h"
#include "app/controls/BusyWhile.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/SystemPalette.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/NotificationRecords.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/state/AppState.h"
#include "app/window/ProfileCell.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileRowView.h"
#include "app/window/ProfileViewController.h"
#include "app/window/WindowNotifications.h"
#include "model/CustomRule.h"
#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSharedDatabase.h"
#include "support/ScopedEnvironment.h"
#include "support/Stored.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

namespace qmtest {
namespace {

using namespace std::chrono_literals;

// The file operations the sidebar asks for, each written down; shares write
// the file as the real handler does, telling the delegate around it.
class RecordingFileDataHandler final : public qm::FileDataHandler {
public:
    // Shared between the fixture and every handler the factory makes, so the log outlives the
    // handler that wrote it and the flag can be set after the window opens.
    struct Calls {
        std::vector<std::string> log;
        // Exports tell the delegate from a thread of their own, as the real
        // handler's background work does.
        bool exportReportsFromThread = false;
    };

    explicit RecordingFileDataHandler(std::shared_ptr<Calls> calls)
        : m_calls(std::move(calls))
    {
    }

    void setDelegate(std::weak_ptr<qm::FileDataHandlerDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    // Records the path and the option as an integer; the import-export test expects 1 here. With
    // the thread flag set, the delegate is told on a separate thread. Because that thread is
    // joined, both calls have run before exportData returns, but off the main thread.
    void exportData(const std::filesystem::path& url, qm::FileOption option, bool) override
    {
        m_calls->log.push_back("export " + url.string() + " " +
                               std::to_string(static_cast<int>(option)));
        if (m_calls->exportReportsFromThread) {
            std::thread([delegate = m_delegate.lock()] {
                delegate->fileOperationStarted();
                delegate->fileOperationEnded(qm::FileOperationEnd::succeeded());
            }).join();
        }
    }
    // Writes the profile's name into the target file between the start and end calls. The share
    // tests can then read that name back from a saved or attached copy. Returning true reports the
    // share as done.
    bool shareData(const qm::BlockerProfilePtr& profile, const std::filesystem::path& url,
                   qm::FileOption, bool) override
    {
        const auto delegate = m_delegate.lock();
        delegate->fileOperationStarted();
        std::ofstream(url) << profile->name().value_or("");
        delegate->fileOperationEnded(qm::FileOperationEnd::succeeded());
        m_calls->log.push_back("share " + profile->blockerProfileID().value_or(""));
        return true;
    }
    // Custom-rule export is not exercised by these tests; it reports failure and records nothing.
    bool exportCustomRulesData(const std::filesystem::path&, const std::vector<qm::CustomRulePtr>&,
                               bool) override
    {
        return false;
    }
    // The remaining operations only log a verb and their argument; importWebsites never calls its
    // completion.
    void importData(const std::filesystem::path& url) override
    {
        m_calls->log.push_back("import " + url.string());
    }
    void addExamplesToProfile(const qm::BlockerProfilePtr& profile) override
    {
        m_calls->log.push_back("examples " + profile->blockerProfileID().value_or(""));
    }
    void importWebsites(const std::filesystem::path& url, WebsitesCompletion) override
    {
        m_calls->log.push_back("websites " + url.string());
    }

private:
    std::shared_ptr<Calls> m_calls;
    // Held weakly, so the handler does not keep its delegate alive; shareData and threaded exports
    // lock it at the moment of use.
    std::weak_ptr<qm::FileDataHandlerDelegate> m_delegate;
};

class ProfileSidebarTest : public WindowTest {
protected:
    // Set in the constructor, so the services are in place for every openWindow call, including
    // reopenings within one test.
    ProfileSidebarTest()
    {
        // Each window gets a fresh handler, but all of them write to the same log through the
        // shared pointer captured by value.
        m_sidebarServices.makeFileDataHandler = [calls = m_fileCalls] {
            return std::make_shared<RecordingFileDataHandler>(calls);
        };
        m_sidebarServices.panels = &m_panels;
        // Stands in place of showing the menu: with no chooser set, the menu is dropped unchosen.
        // A chooser can read or trigger its actions while the menu still exists.
        m_sidebarServices.runListMenu = [this](QMenu& menu, QPoint) {
            if (m_chooseInMenu) {
                m_chooseInMenu(menu);
            }
        };
    }

    qm::ProfileViewController& sidebar() { return *window().sidebar(); }
    qm::ProfileListModel& model() { return *sidebar().model(); }

    // Profiles stored before the window opens; the last one is the newest.
    void storeProfiles(const std::vector<std::string>& ids)
    {
        // The hub starts first, so profiles go through its data wrapper one call each. The list
        // later shows them newest first: storing a, b, c gives c, b, a, then the default.
        startHub();
        for (const auto& id : ids) {
            auto profile = std::make_shared<qm::BlockerProfile>();
            profile->setBlockerProfileID(id);
            profile->setName("Profile " + id);
            EXPECT_STORED(hub().dataWrapper().addBlockerProfilesDetails({profile}));
        }
    }

    void addRules(const std::string& id, int count)
    {
        // Each rule gets a distinct filter exampleN.com. All of them go straight into the data
        // database in one transaction run through the store's queue, not through the hub.
        std::vector<qm::CustomRulePtr> rules;
        rules.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto rule = std::make_shared<qm::CustomRule>(
                qm::CustomRule::createNew(qm::BlockerAction::blockContent, id));
            rule->setFilter("example" + std::to_string(i) + ".com");
            rules.push_back(rule);
        }
        qm::SWDataDatabase store;
        store.queue().sync([&] {
            EXPECT_STORED(store.beginTransaction());
            EXPECT_STORED(store.addCustomRules(rules, true));
            EXPECT_STORED(store.commitTransaction());
        });
    }

    std::vector<std::string> heldIDs() { return model().identifiers(); }
    // Reads the hub's selected profile, which can differ from the row the list shows as current;
    // an unnamed selection reads as empty.
    std::string selectedID() { return hub().selectedProfile()->blockerProfileID().value_or(""); }

    static std::filesystem::path profilesFolder()
    {
        // Profile files live in .Profiles under the app group container. The tests look there for
        // profile_<id>_data and profile_<id>_unarchive.json.
        return *platform::groupContainer(platform::Bundle::kGroupIdentifier) / ".Profiles";
    }

    void select(const std::string& id)
    {
        // Only moves the view's current index to the profile's row; the tests then read the hub's
        // selection, which follows it.
        sidebar().tableView()->setCurrentIndex(model().index(model().rowOf(id)));
    }

    std::shared_ptr<RecordingFileDataHandler::Calls> m_fileCalls =
        std::make_shared<RecordingFileDataHandler::Calls>();
    ScriptedFilePanels m_panels;
    // Empty by default, so every menu the sidebar runs is dismissed without a choice.
    std::function<void(QMenu&)> m_chooseInMenu;
};

TEST_F(ProfileSidebarTest, AtItsNarrowestTheSidebarStillShowsItsWholeHeader)
{
    // Each language gets its own window, once left to right and once right to left, and the window
    // is closed before the next.
    for (const char* language : {"en", "ar"}) {
        const qm::ApplicationLanguage interface(language);
        openWindow();
        auto* title = sidebar().findChild<QLabel*>(QStringLiteral("tableHeaderLabel"));
        ASSERT_NE(title, nullptr);
        // The layout's own minimum holds the whole header, and the sidebar
        // never goes below it.
        EXPECT_GE(sidebar().minimumWidth(), sidebar().minimumSizeHint().width()) << language;
        EXPECT_GE(sidebar().minimumSizeHint().width(), title->sizeHint().width()) << language;
        closeWindow();
    }
}

TEST_F(ProfileSidebarTest, AScreenReaderHearsTheListAndButtonsByLabelAndTheirHelp)
{
    openWindow();
    // The list has a name and description but no tool tip; each button carries all three.
    const struct {
        const char* objectName;
        const char* name;
        const char* description;
        const char* toolTip;
    } cases[] = {
        {"tableView", "Profiles", "Lists all profiles", ""},
        {"addButton", "Add", "Adds a new profile", "Add a new profile"},
        {"shareButton", "Share", "Shares the selected profile", "Share the selected profile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objectName);
        auto* widget = sidebar().findChild<QWidget*>(QString::fromLatin1(c.objectName));
        ASSERT_NE(widget, nullptr);
        // A null interface fails the case before any text is read.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(c.name));
        EXPECT_EQ(accessible->text(QAccessible::Description), QString::fromLatin1(c.description));
        EXPECT_EQ(widget->toolTip(), QString::fromLatin1(c.toolTip));
    }
}

TEST_F(ProfileSidebarTest, ANewProfileGoesToTheTopUnselectedAndIsStored)
{
    storeProfiles({"a", "b"});
    openWindow();
    select("a");
    // Kept to show that creating a profile leaves the selection where it was.
    const auto before = selectedID();

    sidebar().newProfile();

    // Two stored, the default and the new one make four rows, with the new profile at row 0.
    ASSERT_EQ(model().rowCount(), 4);
    const auto created = model().blockerProfileForRow(0);
    EXPECT_EQ(model().data(model().index(0), Qt::DisplayRole).toString(), "New Profile");
    EXPECT_EQ(selectedID(), before);
    EXPECT_NE(storedProfile(created->blockerProfileID().value_or("")), nullptr);
    // The new identifier must also appear in the shared data's profile ID string, found by plain
    // substring search.
    const auto shared = qm::SWSharedDatabase().getSharedData();
    ASSERT_TRUE(shared);
    EXPECT_NE(shared->profileIDs().find(created->blockerProfileID().value_or("")),
              std::string::npos);
}

TEST_F(ProfileSidebarTest, RenameCleansAsTypedAndStoresTheCleanedName)
{
    storeProfiles({"a"});
    openWindow();
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"  a,b  ", "a b"}, {"   ", "a b"}, {"x\u2028y", "x y"}};
    for (const auto& c : cases) {
        select("a");
        sidebar().renameProfile();
        auto* field = sidebar().tableView()->findChild<QLineEdit*>("nameLabel");
        ASSERT_NE(field, nullptr);
        // While the field is open, the interface state says renaming and the add button is
        // disabled.
        EXPECT_TRUE(interfaceState().renameProfile());
        EXPECT_FALSE(sidebar().addButton()->isEnabled());
        field->clear();
        field->insert(QString::fromUtf8(c.typed));
        // Only the U+2028 case checks the field while typing: the separator is already a space,
        // and the cursor sits after the three characters.
        if (QString::fromUtf8(c.typed).contains(QChar(0x2028))) {
            EXPECT_EQ(field->text(), "x y") << "cleansed while typing";
            EXPECT_EQ(field->cursorPosition(), 3);
        }
        QTest::keyClick(field, Qt::Key_Return);
        // Return ends the rename; the wait covers the interface state clearing, after which the
        // add button must be enabled again.
        EXPECT_TRUE(waitUntil([this] { return !interfaceState().renameProfile(); }));
        EXPECT_TRUE(sidebar().addButton()->isEnabled());
        EXPECT_EQ(storedProfile("a")->name(), c.stored) << c.typed;
        EXPECT_EQ(model().data(model().index(model().rowOf("a")), Qt::DisplayRole).toString(),
                  c.stored);
    }
}

TEST_F(ProfileSidebarTest, DuplicateCopiesRulesToTheTopAndTellsBusyOnlyAboveTheThreshold)
{
    storeProfiles({"source"});
    // The website rule added next puts the count one above kLargeProfileRules, which takes the
    // busy path with both progress notices.
    addRules("source", static_cast<int>(qm::ProfileViewController::kLargeProfileRules));
    auto website = std::make_shared<qm::CustomRule>(
        qm::CustomRule::createNew(qm::BlockerAction::blockWebsites, "source"));
    website->setAction(qm::BlockerAction::blockWebsites);
    EXPECT_STORED(
        hub().dataWrapper().addCustomRulesDetails(std::vector<qm::CustomRulePtr>{website}));
    openWindow();

    // 20,001 rules with the website rule: the full busy state.
    NotificationRecorder large({"beginProgress", "endProgress"});
    select("source");
    sidebar().duplicateProfile();
    // The copy of a large profile runs in the background; two minutes leaves room for copying tens
    // of thousands of rules.
    ASSERT_TRUE(waitUntil([&] { return large.count("endProgress") == 1; }, 2min));
    EXPECT_EQ(large.names(), (std::vector<std::string>{"beginProgress", "endProgress"}));
    // The copy goes to row 0 and the source stays selected.
    const auto copy = model().blockerProfileForRow(0);
    const auto copyID = copy->blockerProfileID().value_or("");
    EXPECT_NE(copyID, "source");
    EXPECT_EQ(selectedID(), "source") << "the copy is not selected";
    const auto copies = qm::SWDataDatabase().getCustomRules(copyID).value();
    ASSERT_EQ(copies.size(), 20001u);
    const auto sourceRules = qm::SWDataDatabase().getCustomRules("source").value();
    // Every copied rule must have a new identifier; none may reuse a source rule ID.
    std::set<std::string> sourceIDs;
    for (const auto& rule : sourceRules) {
        sourceIDs.insert(rule->ruleID().value_or(""));
    }
    for (const auto& rule : copies) {
        EXPECT_EQ(sourceIDs.count(rule->ruleID().value_or("")), 0u);
    }
    const auto copiedWebsite =
        qm::SWDataDatabase().getCustomRulesByType(copyID, qm::BlockerAction::blockWebsites).value();
    ASSERT_EQ(copiedWebsite.size(), 1u);
    // The website rule's ID in the copy equals the one createNew derives from the action and the
    // copy's profile ID.
    EXPECT_EQ(copiedWebsite.front()->ruleID(),
              qm::CustomRule::createNew(qm::BlockerAction::blockWebsites, copyID).ruleID());
    // The copy's data file is checked only once the rule jobs have finished.
    EXPECT_TRUE(waitForRuleJobs());
    EXPECT_TRUE(std::filesystem::exists(profilesFolder() / ("profile_" + copyID + "_data")));

    // 20,000 rules: only the flag, yet the end still posts.
    EXPECT_STORED(hub().dataWrapper().removeBlockerProfilesDetails({copyID}));
    EXPECT_STORED(hub().dataWrapper().removeCustomRulesDetails(
        std::vector<std::string>{website->ruleID().value_or("")}));
    NotificationRecorder small({"beginProgress", "endProgress"});
    select("source");
    sidebar().duplicateProfile();
    // Checked without waiting: this duplicate has already posted endProgress, with no
    // beginProgress, and left the sidebar inactive.
    EXPECT_EQ(small.names(), (std::vector<std::string>{"endProgress"}));
    EXPECT_FALSE(sidebar().isActive());
}

TEST_F(ProfileSidebarTest, ALargeProfileIsDeletedFromTheStoresOnAWorkerWhileBusy)
{
    storeProfiles({"large"});
    addRules("large", static_cast<int>(qm::ProfileViewController::kLargeProfileRules) + 1);
    openWindow();
    // The selection is on another profile, so deleting the large one must leave it unchanged.
    select("defaultProfile");
    NotificationRecorder busy({"beginProgress", "endProgress"});

    sidebar().deleteProfile(model().rowOf("large"));

    // Right after the call, the row is already gone while the sidebar stays active. Removal from
    // the stores finishes only when it turns inactive.
    EXPECT_TRUE(sidebar().isActive());
    EXPECT_EQ(model().rowOf("large"), -1) << "the row goes at once";
    ASSERT_TRUE(waitUntil([this] { return !sidebar().isActive(); }, 2min));
    EXPECT_EQ(busy.names(), (std::vector<std::string>{"beginProgress", "endProgress"}));
    EXPECT_EQ(storedProfile("large"), nullptr);
    EXPECT_EQ(qm::SWDataDatabase().getCustomRulesCount("large"), 0);
    // The deleted identifier must also be gone from the shared data's profile ID string.
    EXPECT_EQ(qm::SWSharedDatabase().getSharedData()->profileIDs().find("large"),
              std::string::npos);
    EXPECT_EQ(selectedID(), "defaultProfile");
}

TEST_F(ProfileSidebarTest, DeletingTheSelectedRowSelectsItsSuccessorAndRemovesTheFiles)
{
    storeProfiles({"a", "b", "c"});
    addRules("b", 3);
    openWindow();
    ASSERT_EQ(heldIDs(), (std::vector<std::string>{"c", "b", "a", "defaultProfile"}));
    select("b");
    // Rule jobs are awaited first; then files named after b are written, so their removal by the
    // deletion can be checked.
    EXPECT_TRUE(waitForRuleJobs());
    for (const char* name : {"profile_b_data", "profile_b_unarchive.json"}) {
        std::ofstream(profilesFolder() / name) << "x";
    }
    // Recording starts before the first deletion, so selection changes from this point on are
    // counted.
    NotificationRecorder changed({"profileChanged"});

    sidebar().deleteProfile(model().rowOf("b"));

    EXPECT_EQ(selectedID(), "a") << "the successor at once";
    EXPECT_EQ(storedProfile("b"), nullptr);
    EXPECT_EQ(qm::SWDataDatabase().getCustomRulesCount("b"), 0);
    // Row 1 is a's row once b has gone from c, b, a, default; the view must also show a selection
    // there.
    EXPECT_TRUE(waitUntil([&] {
        return sidebar().tableView()->currentIndex().row() == 1 &&
               sidebar().tableView()->selectionModel()->hasSelection();
    }));
    EXPECT_TRUE(waitForRuleJobs());
    EXPECT_FALSE(std::filesystem::exists(profilesFolder() / "profile_b_data"));
    EXPECT_FALSE(std::filesystem::exists(profilesFolder() / "profile_b_unarchive.json"));
    // b followed by a comma must no longer occur in the shared profile ID string.
    EXPECT_EQ(qm::SWSharedDatabase().getSharedData()->profileIDs().find("b,"), std::string::npos);

    // Three left, then two: the counter and the notice.
    sidebar().deleteProfile(model().rowOf("c"));
    // profilesCounter is read from the app state snapshot right after each deletion, with no wait.
    EXPECT_EQ(qm::AppState::sharedInstance().snapshot().profilesCounter, 3);
    sidebar().deleteProfile(model().rowOf("a"));
    EXPECT_EQ(qm::AppState::sharedInstance().snapshot().profilesCounter, 2);
    // At least two posts: the successor chosen for b is one, and the later deletions may add more.
    EXPECT_GE(changed.count("profileChanged"), 2u);
}

TEST_F(ProfileSidebarTest, TheDefaultAndTheActiveProfileAreNotDeleted)
{
    storeProfiles({"a"});
    // a is made active before the window opens, so the list starts with it marked.
    hub().storeActiveProfileID("a");
    openWindow();
    for (const char* id : {"a", "defaultProfile"}) {
        // Both rows refuse deletion: each profile stays stored and keeps a row.
        sidebar().deleteProfile(model().rowOf(id));
        EXPECT_NE(storedProfile(id), nullptr) << id;
        EXPECT_GE(model().rowOf(id), 0) << id;
    }
    // Nor by the Delete key, which goes on to the list.
    select("a");
    sidebar().tableView()->setFocus();
    // Returns false for the active profile; no alert is shown either.
    EXPECT_FALSE(sidebar().deleteSelectedProfile());
    EXPECT_TRUE(m_alerts->shown().empty());
}

TEST_F(ProfileSidebarTest, AnIdentifierUnfitForAFileLosesItsRowButTouchesNoFile)
{
    storeProfiles({"../x"});
    openWindow();
    const auto outside = profilesFolder().parent_path() / "x_data";
    // Built as profile_ + identifier + _data, the name for ../x is profile_../x_data. A file is
    // put there, and the deletion must leave it in place.
    std::filesystem::create_directories(profilesFolder() / "profile_..");
    std::ofstream(profilesFolder() / "profile_.." / "x_data") << "kept";
    platform::LogCapture log;

    sidebar().deleteProfile(model().rowOf("../x"));

    // The row and the stored profile still go; only the file step is skipped, and a log line says
    // so.
    EXPECT_EQ(model().rowOf("../x"), -1);
    EXPECT_EQ(storedProfile("../x"), nullptr);
    EXPECT_TRUE(waitForRuleJobs());
    EXPECT_TRUE(std::filesystem::exists(profilesFolder() / "profile_.." / "x_data"));
    EXPECT_TRUE(log.contains("A profile identifier unfit for a file name was not used"));
}

TEST_F(ProfileSidebarTest, DeleteAllKeepsTheDefaultAndActiveProfilesAndSelectsAtOnce)
{
    storeProfiles({"a", "b", "c"});
    hub().storeActiveProfileID("b");
    // crCounter entries for a and b, so the test can show that only the deleted profile's entry
    // goes.
    qm::AppState::sharedInstance().update([](qm::AppStateData& data) {
        data.crCounter.set("a", 4);
        data.crCounter.set("b", 2);
    });
    openWindow();
    select("c");

    sidebar().deleteAllProfiles();

    // Deleting several profiles ends when the sidebar leaves its active state.
    ASSERT_TRUE(waitUntil([this] { return !sidebar().isActive(); }));
    // a and c go; b survives as the active profile, and the default survives as well.
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"b", "defaultProfile"}));
    EXPECT_EQ(selectedID(), "b") << "the active profile, since the selected one went";
    EXPECT_TRUE(sidebar().tableView()->selectionModel()->hasSelection());
    const auto state = qm::AppState::sharedInstance().snapshot();
    EXPECT_FALSE(state.crCounter.contains("a"));
    EXPECT_TRUE(state.crCounter.contains("b"));
    EXPECT_EQ(storedProfile("a"), nullptr);
    EXPECT_EQ(storedProfile("c"), nullptr);
}

TEST_F(ProfileSidebarTest, ActivationSwitchesTheBrowsersListAndKeepsTheSelection)
{
    storeProfiles({"a"});
    openWindow();
    select("defaultProfile");
    NotificationRecorder activation({"profileActivation"});
    // Triggers the activateProfile action from the context menu of a's row, while the default
    // profile stays selected.
    m_chooseInMenu = [](QMenu& menu) { menu.findChild<QAction*>("activateProfile")->trigger(); };

    sidebar().tableView()->openContextMenu(model().rowOf("a"), {});

    // Two profileActivation posts are awaited before anything is checked.
    ASSERT_TRUE(waitUntil([&] { return activation.count("profileActivation") == 2; }, 2min));
    EXPECT_EQ(selectedID(), "defaultProfile");
    // The new active identifier must reach the shared data, the app state and the group's user
    // defaults.
    EXPECT_EQ(hub().sharedData().activeProfileID(), "a");
    EXPECT_EQ(qm::AppState::sharedInstance().snapshot().activeProfileID, "a");
    EXPECT_EQ(platform::UserDefaults::suiteNamed(platform::Bundle::kGroupIdentifier)
                  ->stringForKey("activeProfileID"),
              "a");
    // The model marks a as active, and only its row gets the accessible description.
    EXPECT_TRUE(model()
                    .data(model().index(model().rowOf("a")), qm::ProfileListModel::kActiveRole)
                    .toBool());
    // The marker moved, and screen readers tell it on its row only.
    const auto marker = [&](const char* blockerProfileID) {
        return model()
            .data(model().index(model().rowOf(blockerProfileID)), Qt::AccessibleDescriptionRole)
            .toString();
    };
    EXPECT_EQ(marker("a"), "Active");
    EXPECT_EQ(marker("defaultProfile"), "");
    EXPECT_TRUE(m_alerts->shown().empty());
}

TEST_F(ProfileSidebarTest, ANameIsCutOnlyWithoutRoomAndThenShowsWholeInItsToolTip)
{
    storeProfiles({"medium", "long"});
    openWindow();
    QStyleOptionViewItem option;
    option.rect = sidebar().tableView()->visualRect(model().index(model().rowOf("medium")));
    // Names are measured in the medium-weight 13.5 font, the same font used to size medium below.
    const QFontMetrics metrics(qm::CustomFont::fontWithSizeAndWeight(13.5, qm::FontWeight::medium));
    // Wider than the room beside a marker, narrower than a row without one.
    QString medium = QStringLiteral("W");
    // Adds W until the run is more than two pixels wider than the name room in a row with a
    // marker. The next check confirms a row without one still fits it.
    while (metrics.horizontalAdvance(medium) <=
           qm::ProfileCell::nameRect(option, true).width() + 2) {
        medium += QLatin1Char('W');
    }
    EXPECT_LE(metrics.horizontalAdvance(medium), qm::ProfileCell::nameRect(option).width())
        << "a row without the marker has the room";
    // Twice the medium name is taken as too wide for any row, so it must be cut.
    const QString longName = medium + medium;
    // Names are changed with the window closed and then reopened, so the list loads them from the
    // store.
    closeWindow();
    for (const auto& [id, name] : {std::pair{"medium", medium}, std::pair{"long", longName}}) {
        auto profile = storedProfile(id);
        profile->setName(name.toStdString());
        EXPECT_STORED(hub().dataWrapper().updateBlockerProfilesDetails({profile}));
    }
    openWindow();
    auto& table = *sidebar().tableView();
    const struct {
        const char* id;
        QString name;
        bool cut;
    } cases[] = {{"medium", medium, false}, {"long", longName, true}};
    for (const auto& c : cases) {
        const QModelIndex index = model().index(model().rowOf(c.id));
        // Neither row is active, so both draw without the marker and have the full room.
        ASSERT_FALSE(index.data(qm::ProfileListModel::kActiveRole).toBool()) << c.id;
        option.rect = table.visualRect(index);
        EXPECT_EQ(qm::ProfileCell::shownName(option, index) != c.name, c.cut) << c.id;
        // A tool tip event at the row's center. Only the cut name must raise a tool tip, and it
        // must show the whole name.
        QHelpEvent help(QEvent::ToolTip, option.rect.center(),
                        table.viewport()->mapToGlobal(option.rect.center()));
        QApplication::sendEvent(table.viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.cut ? c.name : QString())
            << c.id;
        // Hidden so the next case starts with no tool tip showing.
        QToolTip::hideText();
    }
}

TEST_F(ProfileSidebarTest, ShiftF10OpensTheMenuOfTheCurrentProfile)
{
    storeProfiles({"a"});
    openWindow();
    select("a");
    auto* list = sidebar().tableView();
    // -2 is neither a row nor the -1 used for no row, so any value written by the chooser shows.
    int clickedWhileOpen = -2;
    m_chooseInMenu = [&](QMenu&) { clickedWhileOpen = list->clickedRow(); };
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(clickedWhileOpen, model().rowOf("a"));
}

TEST_F(ProfileSidebarTest, AMenuOpenedByKeyboardStartsAtItsFirstEnabledItem)
{
    storeProfiles({"a"});
    openWindow();
    select("a");
    auto* list = sidebar().tableView();
    QAction* activeWhileOpen = nullptr;
    m_chooseInMenu = [&](QMenu& menu) { activeWhileOpen = menu.activeAction(); };
    const QPoint onRow = list->visualRect(model().index(model().rowOf("a"))).center();
    // Keyboard openings, by Shift+F10 or by an event with the keyboard reason, start at
    // newProfile. Mouse openings start at no item, even right after a keyboard one.
    const struct {
        const char* way;
        QContextMenuEvent::Reason reason;
        bool fromKeys;
        const char* active;
    } cases[] = {
        {"Shift+F10", QContextMenuEvent::Keyboard, true, "newProfile"},
        {"the Menu key", QContextMenuEvent::Keyboard, false, "newProfile"},
        {"the mouse", QContextMenuEvent::Mouse, false, nullptr},
        {"the mouse after the keyboard", QContextMenuEvent::Mouse, false, nullptr},
    };
    list->setFocus();
    for (const auto& c : cases) {
        activeWhileOpen = nullptr;
        if (c.fromKeys) {
            QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            QContextMenuEvent event(c.reason, onRow, list->viewport()->mapToGlobal(onRow));
            QApplication::sendEvent(list->viewport(), &event);
        }
        // A menu with no active action is compared as an empty name.
        EXPECT_EQ(activeWhileOpen ? activeWhileOpen->objectName().toStdString() : "",
                  c.active ? c.active : "")
            << c.way;
    }
}

TEST_F(ProfileSidebarTest, TheActiveDefaultProfilesMenuCannotActivateIt)
{
    storeProfiles({"a"});
    openWindow();
    // The default profile is active from the start; only a, which is not active, may be activated.
    ASSERT_EQ(hub().sharedData().activeProfileID(), "defaultProfile");
    const struct {
        const char* id;
        bool activate;
    } cases[] = {{"defaultProfile", false}, {"a", true}};
    for (const auto& c : cases) {
        select(c.id);
        std::optional<bool> enabled;
        m_chooseInMenu = [&](QMenu& menu) {
            enabled = menu.findChild<QAction*>("activateProfile")->isEnabled();
        };
        sidebar().tableView()->openContextMenu(model().rowOf(c.id), {});
        EXPECT_EQ(enabled, c.activate) << c.id;
    }
}

TEST_F(ProfileSidebarTest, FullScreenWidensTheSidebarAndLeavingItSetsTheWindowedWidth)
{
    openWindow();
    // The widths are awaited because the layout changes only after the window state change is
    // handled.
    window().window()->showFullScreen();
    EXPECT_TRUE(waitUntil([&] { return sidebar().width() == 330; }));
    window().window()->showNormal();
    EXPECT_TRUE(waitUntil([&] { return sidebar().width() == 250; }));
}

TEST_F(ProfileSidebarTest, ActivationWhileTheBlockerIsDisabledOnlyAlerts)
{
    storeProfiles({"a"});
    openWindow();
    hub().ruleController().setBlockerEnabled(false);
    // The alert gets the scripted answer 1001. With it, the active profile stays the default and
    // exactly one alert is shown.
    m_alerts->answer(1001);
    select("a");

    sidebar().activateProfile();

    EXPECT_EQ(hub().sharedData().activeProfileID(), "defaultProfile");
    EXPECT_EQ(m_alerts->shown().size(), 1u);
}

TEST_F(ProfileSidebarTest, HeldRowsBeyondAHundredResolve)
{
    startHub();
    std::vector<qm::BlockerProfilePtr> profiles;
    // 150 profiles plus the default make 151 rows, so rows past the first hundred are reached.
    for (int i = 0; i < 150; ++i) {
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID("p" + std::to_string(i));
        profile->setName("P" + std::to_string(i));
        profiles.push_back(profile);
    }
    EXPECT_STORED(hub().dataWrapper().addBlockerProfilesDetails(profiles));
    openWindow();
    EXPECT_EQ(model().rowCount(), 151);
    for (int row = 100; row < 151; ++row) {
        EXPECT_NE(model().blockerProfileForRow(row), nullptr) << row;
    }
    // One past the last row resolves to null, not to a profile.
    EXPECT_EQ(model().blockerProfileForRow(151), nullptr);
    select("p0");
    EXPECT_EQ(selectedID(), "p0");
}

TEST_F(ProfileSidebarTest, NamesAndSelectionsAreDrawnInTheListsOwnColours)
{
    storeProfiles({"a", "b"});
    openWindow();
    // Focus colours need an active window, so the window is activated and the wait confirms it
    // before drawing.
    window().window()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window().window()->isActiveWindow(); }));
    select("a");
    auto& table = *sidebar().tableView();
    const QColor white = qm::systemColor(qm::SystemColor::white);
    // Fixed fills expected for an unfocused selection, grey in a light list and dark grey
    // otherwise.
    const QColor lightFill(235, 235, 235);
    const QColor darkFill(70, 70, 70);
    struct Case {
        std::int64_t sidebarAppearance;
        bool focused;
        // The selected row's fill and name, and an unselected row's name.
        QColor fill;
        QColor selectedName;
        QColor otherName;
    };
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        const QColor selection = qm::systemColor(qm::SystemColor::selectedContentBackground);
        const QColor listWhite = qm::CustomColor::currentWhiteColor();
        const QColor listBlack = qm::CustomColor::currentBlackColor();
        const QColor unfocusedFill = dark ? darkFill : lightFill;
        // For each window appearance: with sidebarAppearance 1, names follow the window, and an
        // unfocused selection takes the grey fill. With 2, names are white, and an unfocused
        // selection takes the dark fill. A focused selection always shows the system selection
        // colour with white names.
        const Case cases[] = {
            {1, true, selection, white, dark ? listWhite : listBlack},
            {1, false, unfocusedFill, dark ? listWhite : listBlack, dark ? listWhite : listBlack},
            {2, true, selection, white, listWhite},
            // A dark sidebar keeps its white names on a dark fill in a light window.
            {2, false, darkFill, listWhite, listWhite},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + " sidebar " +
                         std::to_string(c.sidebarAppearance) +
                         (c.focused ? " focused" : " unfocused"));
            // The preference is changed, then kSidebarChange is posted so the list takes up the
            // new value before drawing.
            hub().appState().update([&](qm::AppStateData& data) {
                data.preferences.set("sidebarAppearance", c.sidebarAppearance);
            });
            platform::defaultCenter().post(std::string(qm::notifications::kSidebarChange));
            if (c.focused) {
                table.setFocus();
            } else {
                table.clearFocus();
            }
            ASSERT_EQ(table.hasFocus(), c.focused);
            // The grab happens after the focus is set, so it shows that focus state.
            const QImage drawn = table.viewport()->grab().toImage();
            QStyleOptionViewItem selected;
            selected.rect = table.visualRect(model().index(model().rowOf("a")));
            QStyleOptionViewItem other;
            other.rect = table.visualRect(model().index(model().rowOf("b")));
            const QRectF fill = qm::ProfileRowView::selectionRect(selected);
            // Four pixels in from the selection's left edge, at its vertical center, inside the
            // fill.
            const QPoint fillPoint(qRound(fill.left()) + 4, qRound(fill.center().y()));
            // The same x on b's row gives the background behind b's name.
            const QPoint otherPoint(fillPoint.x(), other.rect.center().y());
            // A translucent name shows over its row's background.
            const auto drawnAt = [&drawn](QPoint point) {
                // Points are in logical pixels; multiplying by the device pixel ratio finds the
                // same spot in the grabbed image.
                return drawn.pixelColor(point * drawn.devicePixelRatio());
            };
            // Composites a possibly translucent colour over a background by its alpha; white at
            // alpha 0.5 over black gives (0.5, 0.5, 0.5).
            const auto over = [](const QColor& color, const QColor& background) {
                const float alpha = color.alphaF();
                const auto mix = [alpha](float top, float bottom) {
                    return top * alpha + bottom * (1 - alpha);
                };
                return QColor::fromRgbF(mix(color.redF(), background.redF()),
                                        mix(color.greenF(), background.greenF()),
                                        mix(color.blueF(), background.blueF()));
            };
            // Each channel may differ by up to 2 from the expected fill.
            EXPECT_TRUE(sameColor(drawnAt(fillPoint), c.fill, 2)) << drawnAt(fillPoint).name();
            // Each name must appear somewhere in its rect, in its colour composited over the
            // background drawn there.
            EXPECT_TRUE(areaHasColor(drawn, qm::ProfileCell::nameRect(selected),
                                     over(c.selectedName, drawnAt(fillPoint))));
            EXPECT_TRUE(areaHasColor(drawn, qm::ProfileCell::nameRect(other),
                                     over(c.otherName, drawnAt(otherPoint))));
        }
    }
}

TEST_F(ProfileSidebarTest, NotificationsChangeTheListOnlyForWhatItHolds)
{
    storeProfiles({"a"});
    openWindow();
    auto& center = platform::defaultCenter();
    auto imported = std::make_shared<qm::BlockerProfile>();
    imported->setBlockerProfileID("imported");
    // The same profile is posted twice with two file types; the list gains it once, at the top.
    for (const std::int64_t fileType : {2, 1}) {
        qm::DataImportedInfo info{imported, {}, fileType};
        center.post(std::string(qm::notifications::kDataImported), nullptr, info.userInfo());
    }
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"imported", "a", "defaultProfile"}));

    auto stranger = std::make_shared<qm::BlockerProfile>();
    stranger->setBlockerProfileID("stranger");
    // An update and a sync deletion for a profile the list never held leave the list as it was.
    center.post("profileUpdate", nullptr, {{"blockerProfile", qm::archivedRecord(*stranger)}});
    qm::SWCloudSync sync;
    sync.deletedBlockerProfileIDs = {"stranger"};
    center.post("syncChanges", nullptr, sync.userInfo());
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"imported", "a", "defaultProfile"}));
}

TEST_F(ProfileSidebarTest, ReselectingTheRestoredProfilePostsNothing)
{
    storeProfiles({"a"});
    openWindow();
    select("a");
    NotificationRecorder changed({"profileChanged"});
    // Called twice on the profile already selected; neither call may post profileChanged.
    sidebar().restoreSelection();
    sidebar().restoreSelection();
    EXPECT_EQ(changed.count("profileChanged"), 0u);
    EXPECT_EQ(selectedID(), "a");
}

// The preference is read as the start reads it: a value that names no
// choice, or none, counts as the last selection; a number is its integer.
TEST_F(ProfileSidebarTest, TheRestoredSelectionReadsStateProfilesAsTheStartDoes)
{
    // With b, a, default held: the integer 2 picks b at the top and 3.0 picks the active default.
    // An absent value, 0, 4 and the text "2" all keep a.
    const struct {
        const char* name;
        std::optional<platform::PlistValue> stateProfiles;
        const char* selected;
    } cases[] = {
        {"absent", std::nullopt, "a"},
        {"zero", platform::PlistValue(std::int64_t(0)), "a"},
        {"four", platform::PlistValue(std::int64_t(4)), "a"},
        {"text", platform::PlistValue(std::string("2")), "a"},
        {"active as a real number", platform::PlistValue(3.0), "defaultProfile"},
        {"first", platform::PlistValue(std::int64_t(2)), "b"},
    };
    storeProfiles({"a", "b"});
    openWindow();
    ASSERT_EQ(heldIDs(), (std::vector<std::string>{"b", "a", "defaultProfile"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // a is reselected before each case, so keeping a is a real outcome and not left over from
        // the case before.
        select("a");
        hub().appState().update([&](qm::AppStateData& data) {
            if (c.stateProfiles) {
                data.preferences.set("stateProfiles", *c.stateProfiles);
            } else {
                data.preferences.remove("stateProfiles");
            }
        });
        sidebar().restoreSelection();
        EXPECT_EQ(selectedID(), c.selected);
    }
}

TEST_F(ProfileSidebarTest, ImportAndExportGoThroughThePanelsToTheHandler)
{
    // An empty list only starts the hub, leaving the default profile.
    storeProfiles({});
    openWindow();
    // Two answers queued in order: the import's open panel takes the first and the export's save
    // panel the second.
    m_panels.answer({qm::kModalResponseOK, "/tmp/in.quillmere", false});
    m_panels.answer({qm::kModalResponseOK, "/tmp/out.quillmere", false});
    sidebar().importData();
    // Each operation waits for the log to grow before the next one starts.
    ASSERT_TRUE(waitUntil([this] { return m_fileCalls->log.size() == 1; }));
    sidebar().exportData();
    ASSERT_TRUE(waitUntil([this] { return m_fileCalls->log.size() == 2; }));
    EXPECT_EQ(m_fileCalls->log, (std::vector<std::string>{"import /tmp/in.quillmere",
                                                          "export /tmp/out.quillmere 1"}));
    // The save panel was offered Profile.quillmere as its file name.
    EXPECT_EQ(m_panels.requests().back().saveOptions.nameFieldStringValue, "Profile.quillmere");
}

TEST_F(ProfileSidebarTest, FileOperationsToldFromAnotherThreadEndTheBusyStateOnTheMainThread)
{
    storeProfiles({});
    openWindow();
    // The handler tells the delegate from another thread; the busy state must still end, with the
    // progress notices in order.
    m_fileCalls->exportReportsFromThread = true;
    m_panels.answer({qm::kModalResponseOK, "/tmp/out.quillmere", false});
    NotificationRecorder busy({"beginProgress", "endProgress"});

    sidebar().exportData();

    ASSERT_TRUE(waitUntil([&] { return busy.count("endProgress") == 1; }));
    EXPECT_EQ(busy.names(), (std::vector<std::string>{"beginProgress", "endProgress"}));
    EXPECT_FALSE(sidebar().isActive());
    EXPECT_FALSE(interfaceState().appActive());
}

// A file operation that ends while another command's guard holds the focus
// leaves it held: it never goes to the profile list (where Delete would offer
// to delete the profile), and the guard gives it back where it was.
TEST_F(ProfileSidebarTest, AFileOperationEndingWhileAnotherGuardHoldsTheFocusLeavesItThere)
{
    storeProfiles({"p1"});
    openWindow();
    // A field owned by the window, outside the sidebar, takes the focus first.
    auto* field = new QLineEdit(window().window());
    field->show();
    window().window()->activateWindow();
    field->setFocus();
    ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }));
    // The optional builds the guard now and lets reset end it later, at a point the test chooses.
    std::optional<qm::BusyWhile> otherCommand(std::in_place);
    // The guard disables the field while holding its focus, which focusHeldForWork then confirms.
    otherCommand->disable({field});
    ASSERT_TRUE(qm::focusHeldForWork(window().window()));
    m_fileCalls->exportReportsFromThread = true;
    m_panels.answer({qm::kModalResponseOK, "/tmp/out.quillmere", false});
    NotificationRecorder busy({"endProgress"});

    sidebar().exportData();
    ASSERT_TRUE(waitUntil([&] { return busy.count("endProgress") == 1; }));
    // Extra event processing lets any queued focus change from the operation's end run before the
    // check.
    QApplication::processEvents();

    EXPECT_FALSE(sidebar().tableView()->hasFocus());
    // The field is enabled again before the guard ends, so the focus can return to it.
    field->setEnabled(true);
    otherCommand.reset();
    EXPECT_TRUE(waitUntil([field] { return field->hasFocus(); }));
}

class ProfileShareTest : public ProfileSidebarTest {
protected:
    // A recording xdg-email first on PATH, or none at all.
    void provideEmail(bool present)
    {
        const auto bin = m_bin.path();
        if (present) {
            const auto script = bin / "xdg-email";
            // The script writes its arguments to args and copies its second argument to attached,
            // so the test can see what was mailed.
            std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << (bin / "args").string()
                                  << "'\n/bin/cp \"$2\" '" << (bin / "attached").string() << "'\n";
            // owner_all includes execute, so the script can run from PATH.
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        // PATH holds only this folder; without the script, no xdg-email is found.
        m_path.emplace("PATH", bin.string());
    }

    void share(const char* item)
    {
        // The share file must exist while the picker is open. Hiding the menu with no item
        // triggered is the dismissal case.
        sidebar().shareProfileMenuAction();
        ASSERT_NE(sidebar().sharePicker(), nullptr);
        EXPECT_TRUE(std::filesystem::exists(qm::ProfileViewController::sharedProfilePath()));
        auto* menu = sidebar().sharePicker()->menu();
        if (item) {
            menu->findChild<QAction*>(item)->trigger();
        }
        menu->hide();
    }

    TempDir m_bin;
    std::optional<ScopedEnvironment> m_path;
};

// Opened by the keyboard, the share menu starts at its first item, so a
// screen reader tells it at once, as in a menu of the menu bar; by the
// mouse, at none.
TEST_F(ProfileShareTest, TheShareMenuOpenedByTheKeyboardStartsAtItsFirstItem)
{
    storeProfiles({});
    provideEmail(true);
    openWindow();
    window().window()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window().window()->isActiveWindow(); }));
    QToolButton& button = *sidebar().shareButton();
    // Each case opens the menu, reads its active item, hides it, releases, and waits for the
    // picker to go before the next case starts.
    const struct {
        const char* way;
        std::function<void()> press;
        std::function<void()> release;
        const char* active;
    } cases[] = {
        {"the space bar",
         [&] {
             button.setFocus(Qt::TabFocusReason);
             QTest::keyPress(&button, Qt::Key_Space);
         },
         [&] { QTest::keyRelease(&button, Qt::Key_Space); }, "saveCopy"},
        {"the mouse", [&] { QTest::mousePress(&button, Qt::LeftButton); },
         [&] { QTest::mouseRelease(&button, Qt::LeftButton); }, ""},
    };
    for (const auto& c : cases) {
        c.press();
        ASSERT_TRUE(waitUntil([&] {
            return sidebar().sharePicker() && sidebar().sharePicker()->menu()->isVisible();
        })) << c.way;
        const QAction* active = sidebar().sharePicker()->menu()->activeAction();
        EXPECT_EQ(active ? active->objectName().toStdString() : "", c.active) << c.way;
        sidebar().sharePicker()->menu()->hide();
        c.release();
        ASSERT_TRUE(waitUntil([&] { return !sidebar().sharePicker(); })) << c.way;
    }
}

TEST_F(ProfileShareTest, DismissingSavingAndMailingEachRemoveTheShareFile)
{
    storeProfiles({});
    provideEmail(true);
    openWindow();

    // Dismissing without a choice must remove the share file.
    share(nullptr);
    ASSERT_TRUE(waitUntil(
        [] { return !std::filesystem::exists(qm::ProfileViewController::sharedProfilePath()); }));

    const auto saved = m_bin.path() / "copy.quillmere";
    // The save panel's answer is queued before the menu is opened.
    m_panels.answer({qm::kModalResponseOK, QString::fromStdString(saved.string()), false});
    share("saveCopy");
    ASSERT_TRUE(waitUntil(
        [] { return !std::filesystem::exists(qm::ProfileViewController::sharedProfilePath()); }));
    // The saved copy holds the name shareData wrote into the share file.
    EXPECT_EQ(platform::readFileText(saved, platform::kMaxSmallFileSize), "Default Profile");

    share("email");
    ASSERT_TRUE(waitUntil(
        [] { return !std::filesystem::exists(qm::ProfileViewController::sharedProfilePath()); }));
    EXPECT_EQ(platform::readFileText(m_bin.path() / "attached", platform::kMaxSmallFileSize),
              "Default Profile");
    // The script's arguments include --attach, and its second argument was the share file, copied
    // before removal.
    EXPECT_NE(platform::readFileText(m_bin.path() / "args", platform::kMaxSmallFileSize)
                  .value_or("")
                  .find("--attach "),
              std::string::npos);
    EXPECT_TRUE(m_alerts->shown().empty());
}

TEST_F(ProfileShareTest, WithoutXdgEmailTheMenuOffersNoEmail)
{
    storeProfiles({});
    provideEmail(false);
    openWindow();
    share(nullptr);
    // The picker may already be gone after the hide; either way, no email action may exist.
    EXPECT_EQ(sidebar().sharePicker()
                  ? sidebar().sharePicker()->menu()->findChild<QAction*>("email")
                  : nullptr,
              nullptr);
    // The share file is removed even though email was never offered.
    EXPECT_TRUE(waitUntil(
        [] { return !std::filesystem::exists(qm::ProfileViewController::sharedProfilePath()); }));
}

} // namespace
} // namespace qmtest
