/*
 * Tests the custom-rules list's commands: delete, enable and disable, copy and paste, duplicate,
 * export, share and edit, and how they behave when the store fails. The fixture plugs in a file
 * handler that records exports, save panels that answer OK at once, and a manual clock for delayed
 * work. Each command is then checked against the rows shown, the rules in the store, and the
 * recompilations and alerts recorded by the hub. The helpers that act on the list settle
 * afterwards, so every check sees finished work. The clipboard is shared by all tests and is
 * cleared in the constructor.
 */
#include "EditorTestSupport.h"
#include "app/core/FileDataHandler.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/RulesClipboard.h"
#include "app/shell/PaneNotifications.h"
#include "app/shell/SharingServicePicker.h"
#include "model/Generator.h"
#include "platform/DelayedDispatch.h"
#include "storage/SWDataDatabase.h"
#include "support/NotificationRecorder.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::ListCommand;
using qm::ReloadOperation;
using qm::ReloadType;
using Reload = qmtest::RecordingEditorHub::Reload;
using Strings = std::vector<std::string>;

// Exports rules by recording them, and writes the shared file for real.
class FakeFileDataHandler final : public qm::FileDataHandler {
public:
    // One export call: the destination path and the identifiers of the rules passed, in the order
    // they were passed. A rule without an identifier is recorded as an empty string.
    struct Export {
        std::filesystem::path url;
        Strings ruleIDs;
    };

    std::vector<Export> exports;
    // When set, exports are still recorded, but they return false and write no file.
    bool fails = false;

    void setDelegate(std::weak_ptr<qm::FileDataHandlerDelegate>) override {}
    void exportData(const std::filesystem::path&, qm::FileOption, bool) override {}
    bool shareData(const qm::BlockerProfilePtr&, const std::filesystem::path&, qm::FileOption,
                   bool) override
    {
        return false;
    }
    bool exportCustomRulesData(const std::filesystem::path& url,
                               const std::vector<qm::CustomRulePtr>& customRules, bool) override
    {
        Export made{url, {}};
        for (const auto& rule : customRules) {
            made.ruleIDs.push_back(rule->ruleID().value_or(""));
        }
        exports.push_back(std::move(made));
        if (fails) {
            return false;
        }
        // Writes a small real file so that tests can check it exists and, later, that it was
        // removed.
        std::ofstream(url) << "rules";
        return true;
    }
    void importData(const std::filesystem::path&) override {}
    void addExamplesToProfile(const qm::BlockerProfilePtr&) override {}
    void importWebsites(const std::filesystem::path&, WebsitesCompletion) override {}
};

// Save panels that answer OK with a path.
class ChoosingPanels final : public qm::FilePanels {
public:
    // The path that every save panel answers with. A test can point it into a temporary directory.
    QString chosen = QStringLiteral("/tmp/chosen.quillmere");
    std::vector<qm::SavePanelOptions> shown;

    void beginOpenPanel(QWidget*, const qm::OpenPanelOptions&, qm::PanelCompletion done) override
    {
        // Open panels complete at once with a default result.
        done({});
    }
    void beginSavePanel(QWidget*, const qm::SavePanelOptions& options,
                        qm::PanelCompletion done) override
    {
        shown.push_back(options);
        // Completes synchronously with OK and the chosen path, after recording the options the
        // panel was shown with.
        done({qm::kModalResponseOK, chosen, false});
    }
};

class ListCommandsTest : public qmtest::EditorTest {
protected:
    ListCommandsTest()
    {
        // Every file handler the hub asks for is the same m_files, so exports from any command are
        // recorded in one place.
        m_hub->setFileDataHandlerFactory([this] { return m_files; });
        m_hub->setFilePanels(&m_panels);
        // Rules copied by an earlier test would otherwise stay on the clipboard and enable paste
        // here.
        qm::clearClipboard();
    }

    void selectRows(const QList<int>& rows)
    {
        auto* table = list().tableView();
        QItemSelection selection;
        for (const int row : rows) {
            const QModelIndex index = table->model()->index(row, 0);
            selection.select(index, index);
        }
        // The last row in the list becomes the current row without changing the selection. For
        // example, selectRows({2, 0}) selects rows 0 and 2 and makes row 0 current.
        table->selectionModel()->setCurrentIndex(table->model()->index(rows.last(), 0),
                                                 QItemSelectionModel::NoUpdate);
        table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        settle();
    }
    // Runs the work as a click on the row would.
    void clicked(int row, const std::function<void()>& work)
    {
        // Runs the work as if the given row had been clicked. The tests pass -1 for a click below
        // the rows.
        list().tableView()->withClickedRow(row, work);
        settle();
    }
    void run(ListCommand command)
    {
        list().performCommand(command);
        settle();
    }
    // Lets the delays run that are due `seconds` from now.
    void wait(double seconds)
    {
        // Delayed work runs only when m_delays is advanced here. In the deletion test, the
        // successor is still unselected after wait(0.44) and selected after a further wait(0.01),
        // so that delay falls between 0.44 and 0.45 seconds.
        m_delays.advance(seconds);
        settle();
    }
    Strings stored(const std::string& profileID = kProfileID)
    {
        Strings ids;
        // Reads the data store directly rather than through the hub's commands, so it sees what is
        // really stored.
        const auto rules = m_stores.data().getCustomRules(profileID).value();
        for (const auto& rule : rules) {
            ids.push_back(rule->ruleID().value_or(""));
        }
        return ids;
    }
    qm::CustomRulePtr storedRule(const std::string& ruleID)
    {
        return m_stores.data().getCustomRule(ruleID).value();
    }
    std::string shownDetail()
    {
        const auto& rule = m_page->splitViewController()
                               ->containerViewController()
                               ->crDetailViewController()
                               ->customRule();
        // An empty string when the detail pane shows no rule.
        return rule ? rule->ruleID().value_or("") : "";
    }

    platform::ManualDispatchClock m_delays;
    std::shared_ptr<FakeFileDataHandler> m_files = std::make_shared<FakeFileDataHandler>();
    ChoosingPanels m_panels;
};

TEST_F(ListCommandsTest, OneSelectedRuleIsDeletedByEitherKeyAndItsSuccessorSelectedLater)
{
    const struct {
        Qt::Key key;
        int row;
        Strings left;
        std::string selectedAfter;
    } cases[] = {
        {Qt::Key_Backspace, 1, {"r0", "r2"}, "r2"},
        {Qt::Key_Delete, 2, {"r0", "r1"}, "r1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Each case starts from three new rules, r0 to r2, on a fresh page.
        addNumberedRules(kProfileID, 3);
        showPage();
        selectRows({c.row});
        // The selected profile is not active by default in the hub, so deleting a rule here is
        // expected to post no blocker alert.
        qmtest::NotificationRecorder posted({std::string(qm::notifications::kBlockerAlert)});

        QTest::keyClick(list().tableView(), c.key);
        settle();

        EXPECT_EQ(shownRuleIDs(), c.left);
        EXPECT_EQ(stored(), c.left);
        EXPECT_TRUE(m_hub->alerts().empty());
        // Deleting row n removes rule rn from both the list and the store. It asks for one removal
        // recompilation and shows no confirmation.
        EXPECT_EQ(m_hub->reloads(), (std::vector<Reload>{{ReloadType::customRules,
                                                          ReloadOperation::remove,
                                                          {"r" + std::to_string(c.row)}}}));
        // The successor is selected only after a delay. For row 1 it is r2. Row 2 is the last row,
        // so its successor is r1.
        wait(0.44);
        EXPECT_EQ(selectedRow(), -1);
        wait(0.01);
        ASSERT_NE(selectedRow(), -1);
        EXPECT_EQ(list().model()->rule(selectedRow())->ruleID(), c.selectedAfter);
        EXPECT_EQ(shownDetail(), c.selectedAfter);
        EXPECT_TRUE(posted.names().empty());

        // Drops the page, removes the rules that are left and replaces the hub. The next case then
        // reuses the identifiers r0 to r2 and starts with no recorded reloads or alerts. The new
        // hub is given the selected profile again.
        m_page.reset();
        EXPECT_STORED(m_stores.wrapper().removeCustomRulesDetails(stored()));
        m_hub = std::make_shared<qmtest::RecordingEditorHub>(m_stores);
        m_hub->setSelectedProfile(m_profile);
    }
}

TEST_F(ListCommandsTest, DeletingTheLastRuleShowsTheEmptyStateOrSearchesAgain)
{
    const struct {
        QString searchText;
        QString message;
    } cases[] = {{"", "No Custom Rules"}, {"Rule", "No Results"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        addNumberedRules(kProfileID, 1);
        showPage();
        list().searchField()->setText(c.searchText);
        // Deletes the only rule. After the 0.45 second delay, the message depends on the search
        // text: with no text it reads "No Custom Rules", and with "Rule" it reads "No Results".
        list().deleteSelectedRule();
        wait(0.45);
        EXPECT_TRUE(shownRuleIDs().empty());
        EXPECT_TRUE(list().messageLabel()->isVisibleTo(&list()));
        EXPECT_EQ(list().messageLabel()->text(), c.message);
        EXPECT_EQ(shownDetail(), "");
        m_page.reset();
    }
}

TEST_F(ListCommandsTest, SeveralRulesAreDeletedOnlyAfterConfirmation)
{
    addNumberedRules(kProfileID, 5);
    showPage();
    selectRows({1, 2});

    // The second button cancels. The result is one confirmation alert, nothing removed and no
    // recompilation.
    m_hub->setDeleteResponse(qm::kAlertSecondButtonReturn);
    list().performEditCommand(qm::EditCommand::remove);
    settle();
    ASSERT_EQ(m_hub->alerts().size(), 1u);
    EXPECT_EQ(m_hub->alerts()[0].messageText,
              "Are you sure you want to delete the selected custom rules?");
    EXPECT_EQ(shownRuleIDs(), (Strings{"r0", "r1", "r2", "r3", "r4"}));
    EXPECT_TRUE(m_hub->reloads().empty());

    // Confirming removes r1 and r2 in one recompilation. r3, which followed them and now sits at
    // row 1, becomes both the selection and the detail.
    m_hub->setDeleteResponse(qm::kAlertFirstButtonReturn);
    list().performEditCommand(qm::EditCommand::remove);
    settle();
    EXPECT_EQ(shownRuleIDs(), (Strings{"r0", "r3", "r4"}));
    EXPECT_EQ(stored(), (Strings{"r0", "r3", "r4"}));
    EXPECT_EQ(list().tableView()->selectedRows(), QList<int>{1});
    EXPECT_EQ(shownDetail(), "r3");
    EXPECT_EQ(
        m_hub->reloads(),
        (std::vector<Reload>{{ReloadType::customRules, ReloadOperation::remove, {"r1", "r2"}}}));
    EXPECT_FALSE(list().isActive());
}

TEST_F(ListCommandsTest, EnableAndDisableChangeOnlyRulesWhoseStateChanges)
{
    addRules(kProfileID, {{"on", "On", BlockerAction::blockContent, "ads", true},
                          {"off1", "Off 1", BlockerAction::hideContent, "ads", false},
                          {"off2", "Off 2", BlockerAction::blockContent, "ads", false}});
    showPage();

    // One selected row: the clicked rule, and only from a click.
    selectRows({0});
    // Run without a click, disable leaves "on" enabled.
    run(ListCommand::disable);
    EXPECT_EQ(storedRule("on")->active(), 1);
    clicked(0, [&] { list().performCommand(ListCommand::disable); });
    EXPECT_EQ(storedRule("on")->active(), 0);
    clicked(1, [&] { list().performCommand(ListCommand::enable); });
    EXPECT_EQ(storedRule("off1")->active(), 1);

    // Several: "on" and "off1" are off and on now; "off2" stays off.
    selectRows({0, 1, 2});
    run(ListCommand::enable);
    selectRows({0, 1, 2});
    run(ListCommand::disable);
    for (const char* id : {"on", "off1", "off2"}) {
        EXPECT_EQ(storedRule(id)->active(), 0) << id;
    }
    // Four recompilations in order: removing "on", adding "off1", then enabling all three adds
    // only "on" and "off2" because "off1" is already on, and disabling all three removes all
    // three. Rules already in the requested state are left out of a recompilation.
    EXPECT_EQ(m_hub->reloads(),
              (std::vector<Reload>{
                  {ReloadType::customRules, ReloadOperation::remove, {"on"}},
                  {ReloadType::customRules, ReloadOperation::add, {"off1"}},
                  {ReloadType::customRules, ReloadOperation::add, {"on", "off2"}},
                  {ReloadType::customRules, ReloadOperation::remove, {"on", "off1", "off2"}},
              }));
    EXPECT_EQ(list().tableView()->selectedRows(), QList<int>{0});
}

TEST_F(ListCommandsTest, ACopyCarriesAtMost999Rules)
{
    addNumberedRules(kProfileID, 1'000);
    showPage();
    QList<int> rows;
    // 999 rows is the largest copy accepted. Copying 1,000 rows clears the clipboard and shows
    // "Too many custom rules." instead.
    for (int row = 0; row < 999; ++row) {
        rows.append(row);
    }
    selectRows(rows);
    run(ListCommand::copy);
    EXPECT_TRUE(qm::clipboardHasCustomRules());
    EXPECT_TRUE(m_hub->alerts().empty());

    rows.append(999);
    selectRows(rows);
    run(ListCommand::copy);
    EXPECT_FALSE(qm::clipboardHasCustomRules());
    ASSERT_EQ(m_hub->alerts().size(), 1u);
    EXPECT_EQ(m_hub->alerts()[0].messageText, "Too many custom rules.");
}

TEST_F(ListCommandsTest, RulesPastedIntoAnotherProfileGetItsIdentifiersAndWebsiteRule)
{
    // Each profile has one website-blocking rule, with the identifier that Generator::customRuleID
    // gives for that action and profile.
    const auto websitesID = qm::Generator::customRuleID(BlockerAction::blockWebsites, kProfileID);
    const auto otherWebsitesID =
        qm::Generator::customRuleID(BlockerAction::blockWebsites, kOtherProfileID);
    addRules(kProfileID, {{"plain", "Plain"}, {websitesID, "Sites", BlockerAction::blockWebsites}});
    // The domains are set after the rule is added, so the website rule carries "a.example" when it
    // is copied.
    EXPECT_STORED(m_stores.wrapper().updateCustomRulesDetails({[&] {
        auto rule = storedRule(websitesID);
        rule->setDomains("a.example");
        return rule;
    }()}));
    addRules(kOtherProfileID, {{otherWebsitesID, "Their sites", BlockerAction::blockWebsites},
                               {"theirs", "Theirs"}});
    EXPECT_STORED(m_stores.wrapper().updateCustomRulesDetails({[&] {
        auto rule = storedRule(otherWebsitesID);
        rule->setDomains("b.example");
        return rule;
    }()}));
    showPage();
    selectRows({0, 1});
    run(ListCommand::copy);

    m_hub->setSelectedProfile(m_otherProfile);
    list().profileChanged();
    settle();
    // Pastes the copied pair into the other profile. The plain rule is stored under a new
    // identifier in that profile. The website rule is not added as a new rule; instead, its
    // domains are merged into the profile's own website rule.
    run(ListCommand::paste);

    const Strings shown = shownRuleIDs();
    ASSERT_EQ(shown.size(), 3u);
    const std::string pastedID = shown[0];
    EXPECT_NE(pastedID, "plain");
    EXPECT_EQ(storedRule(pastedID)->blockerProfileID(), kOtherProfileID);
    EXPECT_EQ(storedRule(pastedID)->ruleName(), "Plain");
    EXPECT_EQ(storedRule(otherWebsitesID)->domains(), "a.example,b.example");
    // The source profile keeps its two rules, so the paste moved nothing out of it.
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(selectedRow(), 0);
    // One add for the new rule, then one update for the website rule that received the merged
    // domains.
    EXPECT_EQ(m_hub->reloads(),
              (std::vector<Reload>{
                  {ReloadType::customRules, ReloadOperation::add, {pastedID}},
                  {ReloadType::customRules, ReloadOperation::update, {otherWebsitesID}}}));
    // The paste empties the clipboard, so the Paste item is disabled when the menu is next
    // validated.
    EXPECT_FALSE(qm::clipboardHasCustomRules());
    list().validateListMenu();
    EXPECT_FALSE(list().listAction(ListCommand::paste)->isEnabled());
    EXPECT_FALSE(list().isActive());
}

// Pasted rules the browser cannot use are stored turned off and named, all
// judged in one run of the browser stand-in.
TEST_F(ListCommandsTest, PastedRulesTheBrowserCannotUseAreAddedTurnedOffAndNamed)
{
    addRules(kProfileID, {{"good", "Good"},
                          {"refused", "Refused", BlockerAction::blockContent, "ads{2}"},
                          {"typed", "Typed"},
                          {"off", "Off", BlockerAction::blockContent, "ads{3}", false}});
    EXPECT_STORED(m_stores.wrapper().updateCustomRulesDetails({[&] {
        auto rule = storedRule("typed");
        rule->setResources("popup,bogus");
        return rule;
    }()}));
    showPage();
    selectRows({0, 1, 2, 3});
    run(ListCommand::copy);
    m_hub->setSelectedProfile(m_otherProfile);
    list().profileChanged();
    settle();

    // Of the four pasted rules, Refused and Typed are stored turned off, Off stays off as it was
    // copied, and Good stays on. The alert names only the two that were turned off.
    run(ListCommand::paste);

    const auto pasted = m_stores.data().getCustomRules(kOtherProfileID);
    ASSERT_TRUE(pasted);
    std::map<std::string, std::int64_t> active;
    for (const auto& rule : *pasted) {
        active[rule->ruleName().value_or("")] = rule->active();
    }
    EXPECT_EQ(active, (std::map<std::string, std::int64_t>{
                          {"Good", 1}, {"Off", 0}, {"Refused", 0}, {"Typed", 0}}));
    ASSERT_EQ(m_hub->alerts().size(), 1u);
    EXPECT_EQ(m_hub->alerts()[0].messageText,
              "2 rules the browser can't use were added turned off: Refused, Typed");
    // Two recompilations, the first carrying all four pasted rules.
    ASSERT_EQ(m_hub->reloads().size(), 2u);
    EXPECT_EQ(m_hub->reloads()[0].ruleIDs.size(), 4u);
    EXPECT_FALSE(list().isActive());
}

TEST_F(ListCommandsTest, OnTheActiveProfileWithTheBlockerOffChangesOnlyPostTheAlert)
{
    addNumberedRules(kProfileID, 3);
    showPage();
    selectRows({0});
    run(ListCommand::copy);
    m_hub->setSelectedProfileActive(true);
    m_hub->setBlockerEnabled(false);
    qmtest::NotificationRecorder posted({std::string(qm::notifications::kBlockerAlert),
                                         std::string(qm::notifications::kCrBeginProgress),
                                         std::string(qm::notifications::kCrEndProgress)});

    // With the selected profile active and the blocker off, delete, disable and paste each post
    // one blocker alert. The store, the state of r0, the recompilations and the clipboard stay as
    // they were. wait(1) first lets any delayed work run.
    list().deleteSelectedRule();
    clicked(0, [&] { list().performCommand(ListCommand::disable); });
    run(ListCommand::paste);
    wait(1);

    EXPECT_EQ(posted.names(), (Strings{"blockerAlert", "blockerAlert", "blockerAlert"}));
    EXPECT_EQ(stored(), (Strings{"r0", "r1", "r2"}));
    EXPECT_EQ(storedRule("r0")->active(), 1);
    EXPECT_TRUE(m_hub->reloads().empty());
    EXPECT_TRUE(qm::clipboardHasCustomRules());
}

// An enabled copy is compiled as a new rule, so that a later edit of it
// has a compiled rule to update; a disabled copy is compiled by its enabling.
TEST_F(ListCommandsTest, ADuplicateGoesOnTopAndIsCompiledWhenEnabled)
{
    addRules(kProfileID, {{"on", "On", BlockerAction::blockContent, "ads", true},
                          {"off", "Off", BlockerAction::hideContent, "ads", false}});
    showPage();
    selectRows({1});
    // Duplicating "on" puts its copy at row 0, which pushes "off" to row 2. Duplicating "off" then
    // puts its copy on top, so the list reads: off copy, on copy, on, off.
    clicked(0, [&] { list().performCommand(ListCommand::duplicate); });
    clicked(2, [&] { list().performCommand(ListCommand::duplicate); });

    const Strings shown = shownRuleIDs();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ((Strings{shown.begin() + 2, shown.end()}), (Strings{"on", "off"}));
    const auto offCopy = storedRule(shown[0]);
    const auto onCopy = storedRule(shown[1]);
    ASSERT_TRUE(onCopy && offCopy);
    EXPECT_EQ(onCopy->ruleName(), "On Duplicate");
    EXPECT_EQ(onCopy->active(), 1);
    EXPECT_EQ(offCopy->ruleName(), "Off Duplicate");
    EXPECT_EQ(offCopy->active(), 0);
    // The selection made before the clicks follows "off" as rows are inserted above it.
    EXPECT_EQ(list().model()->rule(selectedRow())->ruleID(), "off");
    EXPECT_EQ(m_hub->reloads(),
              (std::vector<Reload>{{ReloadType::customRules, ReloadOperation::add, {shown[1]}}}));

    // On the active profile with the blocker off, an enabled copy waits.
    m_hub->setSelectedProfileActive(true);
    m_hub->setBlockerEnabled(false);
    qmtest::NotificationRecorder posted({std::string(qm::notifications::kBlockerAlert)});
    // Row 2 is now "on". Duplicating it is refused with one blocker alert, no new row and no new
    // recompilation.
    clicked(2, [&] { list().performCommand(ListCommand::duplicate); });
    EXPECT_EQ(posted.names(), (Strings{"blockerAlert"}));
    EXPECT_EQ(shownRuleIDs(), shown);
    EXPECT_EQ(m_hub->reloads().size(), 1u);
}

TEST_F(ListCommandsTest, ExportWritesTheSelectedRulesInRowOrder)
{
    addNumberedRules(kProfileID, 3);
    showPage();
    // Selected as rows 2 and 0, the rules are exported as r0 then r2, in row order.
    selectRows({2, 0});
    run(ListCommand::exportRules);
    ASSERT_EQ(m_panels.shown.size(), 1u);
    // The save panel is offered a default file name, and the export goes to the path the panel
    // returned.
    EXPECT_EQ(m_panels.shown[0].nameFieldStringValue, "Custom Rules.quillmere");
    ASSERT_EQ(m_files->exports.size(), 1u);
    EXPECT_EQ(m_files->exports[0].url, "/tmp/chosen.quillmere");
    EXPECT_EQ(m_files->exports[0].ruleIDs, (Strings{"r0", "r2"}));
    // The fake wrote a real file at the chosen path, so the test removes it.
    std::filesystem::remove("/tmp/chosen.quillmere");
}

TEST_F(ListCommandsTest, SharingLeavesNoFileBehind)
{
    addNumberedRules(kProfileID, 2);
    showPage();
    const auto path = qm::CRListViewController::sharedCustomRulesPath();
    // A non-empty path makes the later exists checks meaningful.
    ASSERT_FALSE(path.empty());

    // Sharing from the table exports only r0, writes the shared file and creates a picker. Hiding
    // the picker's menu removes both the file and the picker.
    list().shareCustomRuleDetailAction(list().tableView());
    ASSERT_NE(list().sharePicker(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(m_files->exports.back().ruleIDs, (Strings{"r0"}));
    list().sharePicker()->menu()->hide();
    settle();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(list().sharePicker(), nullptr);

    // A failed export creates no picker and leaves no file.
    m_files->fails = true;
    list().shareCustomRuleDetailAction(list().tableView());
    EXPECT_EQ(list().sharePicker(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ListCommandsTest, ThePanesShareButtonSharesTheShownRuleFromAMenuUnderIt)
{
    addNumberedRules(kProfileID, 3);
    showPage();
    selectRows({1});
    ASSERT_EQ(shownDetail(), "r1");
    QToolButton* share = m_page->splitViewController()
                             ->containerViewController()
                             ->crDetailViewController()
                             ->shareButton();
    ASSERT_TRUE(share->isVisible() && share->isEnabled());
    const qmtest::TempDir saved;
    m_panels.chosen = QString::fromStdString((saved.path() / "copy.quillmere").string());

    // Pressing the share button exports the rule shown in the pane, r1, writes the shared file and
    // opens the picker's menu under the button.
    QTest::mousePress(share, Qt::LeftButton);
    settle();
    ASSERT_NE(list().sharePicker(), nullptr);
    QMenu* menu = list().sharePicker()->menu();
    EXPECT_EQ(menu->parentWidget(), share);
    EXPECT_TRUE(menu->isVisible());
    ASSERT_EQ(m_files->exports.size(), 1u);
    EXPECT_EQ(m_files->exports[0].ruleIDs, (Strings{"r1"}));
    EXPECT_TRUE(std::filesystem::exists(qm::CRListViewController::sharedCustomRulesPath()));

    // Chosen from the event loop, as a click on the item would.
    QAction* saveCopy = menu->findChild<QAction*>(QStringLiteral("saveCopy"));
    ASSERT_NE(saveCopy, nullptr);
    // Queued, the trigger runs only during settle(), after the menu has been hidden. It saves the
    // copy to the chosen path, and the shared file and the picker are then gone.
    QMetaObject::invokeMethod(saveCopy, &QAction::trigger, Qt::QueuedConnection);
    menu->hide();
    settle();
    EXPECT_TRUE(std::filesystem::exists(saved.path() / "copy.quillmere"));
    EXPECT_FALSE(std::filesystem::exists(qm::CRListViewController::sharedCustomRulesPath()));
    EXPECT_EQ(list().sharePicker(), nullptr);

    // The page closed while the menu shows: the menu went with its button.
    list().shareCustomRuleDetailAction(share);
    ASSERT_NE(list().sharePicker(), nullptr);
    // Destroying the page while its menu is open still removes the shared file.
    m_page.reset();
    settle();
    EXPECT_FALSE(std::filesystem::exists(qm::CRListViewController::sharedCustomRulesPath()));
}

TEST_F(ListCommandsTest, APasteFinishingAfterAProfileChangeLeavesTheNewListAlone)
{
    addNumberedRules(kProfileID, 2);
    addNumberedRules(kOtherProfileID, 1, "theirs");
    showPage();
    selectRows({0});
    run(ListCommand::copy);

    // The paste's work waits on the work queue while the user picks the
    // other profile; its rows arrive on the main thread after that.
    list().performCommand(ListCommand::paste);
    m_hub->setSelectedProfile(m_otherProfile);
    list().profileChanged();
    settle();

    // The list shows only the other profile's rule, while the paste still stored its copy in the
    // first profile, which now holds three rules.
    EXPECT_EQ(shownRuleIDs(), (Strings{"theirs0"}));
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(stored(kOtherProfileID), (Strings{"theirs0"}));
    EXPECT_FALSE(list().isActive());
    EXPECT_FALSE(qm::clipboardHasCustomRules());
}

TEST_F(ListCommandsTest, AnEmptyListTakesAPasteOnlyWhileTheFormIsClosed)
{
    addNumberedRules(kOtherProfileID, 1, "theirs");
    m_hub->setSelectedProfile(m_otherProfile);
    showPage();
    // Copies the other profile's only rule without selecting a row, then switches to the empty
    // profile.
    run(ListCommand::copy);
    m_hub->setSelectedProfile(m_profile);
    list().profileChanged();
    settle();
    ASSERT_TRUE(shownRuleIDs().empty());

    // While the add form is open, paste is refused. Cancelling the form allows it again.
    list().addCustomRuleDetailAction(BlockerAction::blockContent);
    settle();
    EXPECT_FALSE(list().validateEditCommand(qm::EditCommand::paste));
    form().cancel();
    settle();
    ASSERT_TRUE(list().validateEditCommand(qm::EditCommand::paste));
    list().performEditCommand(qm::EditCommand::paste);
    settle();

    // The pasted rule is shown and selected, and the empty-state message is hidden.
    ASSERT_EQ(shownRuleIDs().size(), 1u);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_FALSE(list().messageLabel()->isVisibleTo(&list()));
    EXPECT_TRUE(list().tableView()->isEnabled());
}

TEST_F(ListCommandsTest, TheListsEditOpensTheFormOnACopyThePanesOnTheRowsOwnRule)
{
    addNumberedRules(kProfileID, 3);
    showPage();
    auto& form = *m_page->splitViewController()->containerViewController()->crAddViewController();
    const struct {
        const char* what;
        std::function<void()> open;
        int row;
        bool ownRule;
    } cases[] = {
        {"double click", [&] { clicked(2, [&] { emit list().tableView()->doubleTapped(); }); }, 2,
         false},
        {"menu item", [&] { clicked(1, [&] { list().performCommand(ListCommand::edit); }); }, 1,
         false},
        {"the pane's Edit", [&] { list().editCustomRuleDetailAction(); }, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        selectRows({0});
        c.open();
        // Each case starts with row 0 selected. Opening from a click moves the selection to the
        // clicked row first.
        settle();
        ASSERT_TRUE(list().detailHidden());
        EXPECT_EQ(selectedRow(), c.row);
        ASSERT_TRUE(form.customRule());
        EXPECT_EQ(form.customRule()->ruleID(), list().model()->rule(c.row)->ruleID());
        // The double click and the menu item open the form on a copy of the row's rule: the same
        // identifier but a different pointer. The pane's Edit opens it on the row's own rule,
        // which is row 0, the selected row.
        EXPECT_EQ(form.customRule() == list().model()->rule(c.row), c.ownRule);
        EXPECT_EQ(form.mode(), qm::RuleFormMode::editRule);
        form.cancel();
        settle();
    }
}

TEST_F(ListCommandsTest, LongListsPutTheSidebarIntoItsProgressState)
{
    addNumberedRules(kProfileID, 4);
    qm::ListOptions options;
    // Enable and disable depend on how many rows are selected: two post nothing and three post
    // once, against statusProgress 2. Both removes select two rows, yet only the first, on a
    // four-row list, posts; the second, on the two rows left, posts nothing, against
    // deleteProgress 3.
    options.deleteProgress = 3;
    options.statusProgress = 2;
    showPage(options);
    const std::string begin(qm::notifications::kCrBeginProgress);
    qmtest::NotificationRecorder posted({begin});

    selectRows({0, 1});
    run(ListCommand::disable);
    EXPECT_EQ(posted.count(begin), 0u);
    selectRows({0, 1, 2});
    run(ListCommand::enable);
    EXPECT_EQ(posted.count(begin), 1u);
    selectRows({0, 1});
    run(ListCommand::remove);
    EXPECT_EQ(posted.count(begin), 2u);
    selectRows({0, 1});
    run(ListCommand::remove);
    EXPECT_EQ(posted.count(begin), 2u);
    EXPECT_FALSE(list().isActive());
}

TEST_F(ListCommandsTest, DeleteFromAClickBelowTheRowsDeletesTheSelectedRow)
{
    addNumberedRules(kProfileID, 3);
    showPage();
    selectRows({1});
    // The remove then acts on the selected rule, r1.
    clicked(-1, [&] { list().performCommand(ListCommand::remove); });
    EXPECT_EQ(shownRuleIDs(), (Strings{"r0", "r2"}));
    EXPECT_EQ(stored(), (Strings{"r0", "r2"}));
}

// The list's commands on a profile store that fails: whatever the fault, the
// rows show what the store holds and the person is told.
class ListCommandsStoreFaultTest : public ListCommandsTest {
protected:
    // Before the stores open, so that their writes pass through the seam.
    static void SetUpTestSuite() { qmtest::installStoreFaultSeam(); }

    // Each row's rule and state, and the store's.
    std::vector<std::pair<std::string, std::int64_t>> shownStates()
    {
        std::vector<std::pair<std::string, std::int64_t>> states;
        for (const auto& rule : list().model()->rules()) {
            states.emplace_back(rule->ruleID().value_or(""), rule->active());
        }
        // Sorted so that the shown and stored pairs compare equal whatever the row order.
        std::sort(states.begin(), states.end());
        return states;
    }
    std::vector<std::pair<std::string, std::int64_t>> storedStates()
    {
        std::vector<std::pair<std::string, std::int64_t>> states;
        const auto rules = m_stores.data().getCustomRules(kProfileID);
        for (const auto& rule : rules.value()) {
            states.emplace_back(rule->ruleID().value_or(""), rule->active());
        }
        std::sort(states.begin(), states.end());
        return states;
    }
    // The recompilations asked for that carry rules.
    std::size_t compilations()
    {
        const auto reloads = m_hub->reloads();
        return static_cast<std::size_t>(
            std::count_if(reloads.begin(), reloads.end(),
                          [](const auto& reload) { return !reload.ruleIDs.empty(); }));
    }
    std::size_t failureAlerts()
    {
        // Counts only "Reloading Failed." alerts, so the delete confirmation, answered Delete, is
        // not counted.
        return static_cast<std::size_t>(std::count_if(
            m_hub->alerts().begin(), m_hub->alerts().end(),
            [](const qm::Alert& alert) { return alert.messageText == "Reloading Failed."; }));
    }
};

TEST_F(ListCommandsStoreFaultTest, AFailedCommandShowsWhatTheStoreHoldsAndTellsThePerson)
{
    addNumberedRules(kProfileID, 4);
    showPage();
    const struct {
        const char* name;
        std::function<void()> command;
    } commands[] = {
        {"duplicate", [&] { clicked(0, [&] { list().performCommand(ListCommand::duplicate); }); }},
        {"delete one",
         [&] {
             selectRows({1});
             list().performEditCommand(qm::EditCommand::remove);
             settle();
         }},
        {"delete several",
         [&] {
             selectRows({1, 2});
             list().performEditCommand(qm::EditCommand::remove);
             settle();
         }},
        {"disable one",
         [&] {
             selectRows({0});
             clicked(0, [&] { list().performCommand(ListCommand::disable); });
         }},
        {"disable several",
         [&] {
             selectRows({0, 1});
             run(ListCommand::disable);
         }},
        {"paste",
         [&] {
             selectRows({0, 1});
             run(ListCommand::copy);
             run(ListCommand::paste);
         }},
    };
    const struct {
        const char* name;
        int sqliteCode;
    } faults[] = {
        {"full", SQLITE_FULL},
        {"I/O", SQLITE_IOERR_WRITE},
        {"read-only", SQLITE_READONLY},
        {"busy", SQLITE_OK},
    };
    // Every command meets every fault, which makes 24 runs on one page. Rules carry over from one
    // run to the next, so the counts are compared with those taken just before each run.
    for (const auto& command : commands) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(std::string(command.name) + ", store " + fault.name);
            const auto alertsBefore = failureAlerts();
            const auto compilationsBefore = compilations();
            {
                std::optional<qmtest::ScopedStoreFault> failing;
                std::optional<qmtest::ScopedStoreLock> lock;
                // SQLITE_OK marks the busy case. Instead of an injected error, a lock is held on
                // the data store's file while the command runs.
                if (fault.sqliteCode == SQLITE_OK) {
                    lock.emplace(m_stores.data().path());
                    ASSERT_TRUE(lock->held());
                } else {
                    // Otherwise, writes to the data store's journal file fail with the given
                    // SQLite code.
                    failing.emplace("data-journal", qmtest::FileOperation::write, 1,
                                    fault.sqliteCode);
                }
                command.command();
                settle();
            }
            // Whatever the fault, the rows match the store, exactly one failure alert is shown,
            // and no recompilation is asked for.
            EXPECT_EQ(shownStates(), storedStates());
            EXPECT_EQ(failureAlerts(), alertsBefore + 1) << "the person is told";
            EXPECT_EQ(compilations(), compilationsBefore) << "nothing compiled";
        }
    }
}

} // namespace
