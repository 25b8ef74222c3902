/*
 * Drives the custom-rule form end to end through a page built by the EditorTest base. Tests open
 * the form from the detail pane, fill it by simulated typing or by calling its website handlers
 * directly, press the create button and wait for saving to end. They then check the list model,
 * the data and search stores, and the reloads the hub recorded. Most tests follow the order
 * showPage, openAdd, typing, save. Others cover the website and filter-format popovers,
 * edit-command routing, and the browser host's compile check run as a subprocess.
 */
#include "EditorTestSupport.h"
#include "app/controls/Popover.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/CRDomainAddViewController.h"
#include "app/rules-editor/CRFilterDetailViewController.h"
#include "app/rules-editor/DomainCell.h"
#include "app/rules-editor/RuleCompileCheck.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/shell/EditTarget.h"
#include "app/shell/PaneNotifications.h"
#include "app/state/AppState.h"
#include "model/Generator.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Subprocess.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "support/ScopedEnvironment.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::BlockerDomainType;
using Reload = qmtest::RecordingEditorHub::Reload;

// Helpers reach the form through the page's split view container; m_page, m_hub, m_stores, settle,
// form, formChild and list come from the EditorTest base.
class RuleFormTest : public qmtest::EditorTest {
protected:
    // Each call goes through container() again instead of keeping a pointer, so it always reaches
    // the controller the container holds at that moment.
    qm::CRDetailViewController& pane() { return *container().crDetailViewController(); }
    qm::CRContainerViewController& container()
    {
        return *m_page->splitViewController()->containerViewController();
    }

    void openAdd(BlockerAction action)
    {
        // The pane opens the form for the given action; settle lets queued events run so the hub
        // reports the open form before the check.
        pane().addCustomRule(action);
        settle();
        // ASSERT_TRUE in a void helper only leaves the helper, so the calling test keeps running
        // after this fails.
        ASSERT_TRUE(m_hub->crAdd());
    }
    // Typing as a user does; text the key simulation cannot type is put in
    // and announced as an edit.
    void type(QLineEdit* field, const QString& text)
    {
        // Any code unit at or above 0x80 sends the whole text down the direct route; for example
        // "dïv" has 'ï' and is set rather than typed.
        bool ascii = true;
        for (const QChar c : text) {
            ascii = ascii && c.unicode() < 0x80;
        }
        if (ascii) {
            // Selecting first makes the keys replace the old text, so typing "Renamed" over "One"
            // leaves just "Renamed".
            field->selectAll();
            QTest::keyClicks(field, text);
            return;
        }
        // setText alone does not emit textEdited in Qt, so the signal is sent by hand for the
        // form's listeners to react as they would to typing.
        field->setText(text);
        emit field->textEdited(text);
    }
    // Presses the button and waits until the browser answered and the list
    // heard of it.
    void save()
    {
        // A disabled button fails here at once instead of leaving the wait below to time out.
        ASSERT_TRUE(formChild<QPushButton>("createButton")->isEnabled());
        formChild<QPushButton>("createButton")->click();
        // The form's saving flag is polled for up to 20 seconds, the longest wait in these tests.
        ASSERT_TRUE(qmtest::waitUntil([&] { return !form().saving(); }, std::chrono::seconds(20)));
        settle();
    }
    qm::CustomRulePtr stored(const std::string& ruleID)
    {
        // Reads the rule back from the data store so tests can compare what was written with what
        // the list model shows.
        return m_stores.data().getCustomRule(ruleID).value();
    }
    std::vector<std::string> reloadOperations()
    {
        // Formats each recorded reload as its raw operation number, a colon and its first rule ID,
        // or nothing after the colon if it has none; an operation with raw value 2 for rule r1
        // becomes "2:r1".
        std::vector<std::string> made;
        for (const auto& reload : m_hub->reloads()) {
            made.push_back(std::to_string(qm::rawValue(reload.operation)) + ":" +
                           (reload.ruleIDs.empty() ? "" : reload.ruleIDs.front()));
        }
        return made;
    }
    void setPreference(const std::string& key, std::int64_t value)
    {
        // Writes through the app state's update callback, so the form sees the value the next time
        // it opens.
        m_stores.appState().update(
            [&](qm::AppStateData& data) { data.preferences.set(key, value); });
    }
};

TEST_F(RuleFormTest, EachActionIsAddedEndToEnd)
{
    // One rule exists before the loop, so eight adds leave nine rows in the check after the loop.
    addRules(kProfileID, {{"old", "Old"}});
    showPage();
    std::vector<qm::CustomRulePtr> saved;
    // Raw values 1 to 8 are cast straight to actions; saved is filled in loop order, so saved[4]
    // holds raw 5, saved[1] raw 2 and saved[0] raw 1.
    for (int raw = 1; raw <= 8; ++raw) {
        const auto action = static_cast<BlockerAction>(raw);
        SCOPED_TRACE(raw);
        openAdd(action);
        type(formChild<QLineEdit>("ruleNameTextField"), QStringLiteral("Rule %1").arg(raw));
        if (action == BlockerAction::hideContent) {
            // Only the hide-content action also needs a selector.
            type(formChild<QLineEdit>("selectorTextField"), QStringLiteral("div.ad-banner"));
        }
        if (qm::isWebsiteListAction(action)) {
            // Website-list actions keep create disabled until at least one website is listed,
            // which domainAdded supplies without the popover.
            EXPECT_FALSE(formChild<QPushButton>("createButton")->isEnabled());
            form().domainAdded("*example.com");
        } else {
            // The dot typed here is stored escaped, as the later check for "ads1\\.js" shows.
            type(formChild<QLineEdit>("urlFilterTextField"), QStringLiteral("ads%1.js").arg(raw));
        }
        save();

        ASSERT_FALSE(m_hub->crAdd());
        // The new rule is expected at row 0, selected and shown in the detail pane.
        const auto rule = list().model()->rule(0);
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->ruleName(), "Rule " + std::to_string(raw));
        EXPECT_EQ(rule->action(), action);
        EXPECT_EQ(list().tableView()->selectedRow(), 0);
        EXPECT_EQ(pane().customRule(), rule);
        const auto ruleID = rule->ruleID().value_or("");
        ASSERT_TRUE(stored(ruleID));
        EXPECT_TRUE(stored(ruleID)->isEqual(*rule));
        // The name is quoted as a phrase so only the rule just saved matches, giving exactly one
        // hit.
        EXPECT_EQ(m_stores.search()
                      .searchCustomRulesSearch("\"Rule " + std::to_string(raw) + "\"")
                      .size(),
                  1u);
        ASSERT_FALSE(m_hub->reloads().empty());
        // Every add ends with an add reload of custom rules carrying just the new rule's ID.
        EXPECT_EQ(m_hub->reloads().back(),
                  (Reload{qm::ReloadType::customRules, qm::ReloadOperation::add, {ruleID}}));
        saved.push_back(rule);
    }
    EXPECT_EQ(saved.size(), 8u);
    EXPECT_EQ(list().model()->rules().size(), 9u);
    // The website-blocking rule's ID must equal the one Generator derives from the action and the
    // profile.
    EXPECT_EQ(saved[4]->ruleID(),
              qm::Generator::customRuleID(BlockerAction::blockWebsites, kProfileID));
    EXPECT_EQ(saved[4]->domains(), "*example.com");
    EXPECT_EQ(saved[1]->selector(), "div.ad-banner");
    EXPECT_EQ(saved[0]->filter(), "ads1\\.js");

    // Together they make one list the browser compiles.
    nlohmann::json all = nlohmann::json::array();
    for (const auto& rule : saved) {
        // singleRuleList yields a JSON array per rule; element 0 of each is joined into one array.
        all.push_back(nlohmann::json::parse(qm::singleRuleList(*rule)).at(0));
    }
    // The list file goes in the directory named by QUILLMERE_HOME.
    const auto listFile = std::filesystem::path(std::getenv("QUILLMERE_HOME")) / "all.json";
    {
        std::ofstream out(listFile);
        out << all.dump();
    }
    const auto run = platform::runSubprocess(
        {platform::Bundle::helperExecutable("quillmere-browser-host").string(), "compile",
         listFile.string()});
    // The host's compile command must answer with output starting "OK"; on failure its whole
    // output is printed.
    EXPECT_TRUE(run.output.starts_with("OK")) << run.output;
}

TEST_F(RuleFormTest, ACancelledFormLeavesTheListAsItWas)
{
    addRules(kProfileID, {{"r1", "One"}, {"r2", "Two"}});
    showPage();
    openAdd(BlockerAction::blockContent);
    formChild<QPushButton>("cancelButton")->click();
    settle();
    EXPECT_FALSE(m_hub->crAdd());
    // Cancelling keeps the order, the first-row selection and the rule shown in the pane, and the
    // hub counts no data wrapper use.
    EXPECT_EQ(shownRuleIDs(), (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(pane().customRule()->ruleID(), "r1");
    EXPECT_EQ(m_hub->dataWrapperUses(), 0);
}

TEST_F(RuleFormTest, EditsStoreOnlyChangesAndRecompileOnlyCompiledFields)
{
    const auto rules =
        addRules(kProfileID, {{"r1", "One", BlockerAction::blockContent, "ads\\.js"}});
    // The scope is stored before the page is shown so the edit form opens from the saved state.
    rules.front()->setDomainType(BlockerDomainType::allWebsites);
    EXPECT_STORED(m_stores.wrapper().updateCustomRulesDetails(rules));
    showPage();

    // Unchanged: nothing written, yet the list hears of it.
    pane().editCustomRule();
    settle();
    // An edit form for an unchanged rule starts with create disabled.
    EXPECT_FALSE(formChild<QPushButton>("createButton")->isEnabled());
    // The stored filter "ads\\.js" is shown to the user unescaped.
    EXPECT_EQ(formChild<QLineEdit>("urlFilterTextField")->text(), "ads.js");
    // Retyping the same name is enough to enable create, which save asserts, yet the values stay
    // equal.
    type(formChild<QLineEdit>("ruleNameTextField"), "One");
    save();
    EXPECT_FALSE(m_hub->crAdd());
    // No data wrapper use and no reload prove nothing was written or recompiled.
    EXPECT_EQ(m_hub->dataWrapperUses(), 0);
    EXPECT_TRUE(m_hub->reloads().empty());

    // A rename is stored, not recompiled.
    pane().editCustomRule();
    settle();
    type(formChild<QLineEdit>("ruleNameTextField"), "Renamed");
    save();
    // The store write may land after save returns, so the test polls for it.
    ASSERT_TRUE(qmtest::waitUntil([&] { return stored("r1")->ruleName() == "Renamed"; }));
    EXPECT_TRUE(m_hub->reloads().empty());
    EXPECT_EQ(list().model()->rule(0)->ruleName(), "Renamed");
    EXPECT_EQ(pane().nameTextField()->text(), "Renamed");

    // A new filter is recompiled as an update.
    pane().editCustomRule();
    settle();
    type(formChild<QLineEdit>("urlFilterTextField"), "tracker.js");
    save();
    // "tracker.js" is stored escaped; since earlier steps recorded no reload, the list holds
    // exactly one update for r1.
    ASSERT_TRUE(qmtest::waitUntil([&] { return stored("r1")->filter() == "tracker\\.js"; }));
    EXPECT_EQ(
        m_hub->reloads(),
        (std::vector<Reload>{{qm::ReloadType::customRules, qm::ReloadOperation::update, {"r1"}}}));
}

TEST_F(RuleFormTest, AUrlRuleReopensAsTypedAndSurvivesARenameWithTheRegexPreference)
{
    showPage();
    openAdd(BlockerAction::blockContent);
    type(formChild<QLineEdit>("urlFilterTextField"), "https://Example.com/ads?x=1");
    save();
    const auto rule = list().model()->rule(0);
    ASSERT_TRUE(rule);
    // The typed URL is stored as a regex anchored on the scheme, with optional subdomains, the
    // host lower-cased, the path kept and the query dropped.
    EXPECT_EQ(rule->filter(), "^[^:]+://+([^:/]+\\.)?example\\.com/ads");
    // filterDomain keeps the text exactly as typed, which is what the form shows when reopened.
    EXPECT_EQ(rule->filterDomain(), "https://Example.com/ads?x=1");

    // The preference is changed before reopening; the form must still show the typed URL with
    // regex off.
    setPreference("customRuleURLFilterFormat", 1);
    pane().editCustomRule();
    settle();
    EXPECT_EQ(formChild<QLineEdit>("urlFilterTextField")->text(), "https://Example.com/ads?x=1");
    EXPECT_FALSE(form().filterRegularExpression());
    type(formChild<QLineEdit>("ruleNameTextField"), "Renamed");
    save();
    const auto ruleID = rule->ruleID().value_or("");
    ASSERT_TRUE(qmtest::waitUntil([&] { return stored(ruleID)->ruleName() == "Renamed"; }));
    // After a rename the stored filter, regularExpression and filterDomain stay as first saved.
    EXPECT_EQ(stored(ruleID)->filter(), rule->filter());
    EXPECT_EQ(stored(ruleID)->regularExpression(), 0);
    EXPECT_EQ(stored(ruleID)->filterDomain(), "https://Example.com/ads?x=1");
}

TEST_F(RuleFormTest, WebsitesAreAddedEditedDeletedAndImported)
{
    // The factory hands out the same shared fake each time, so both imports read these three
    // lines.
    const auto files = std::make_shared<qmtest::FakeFileDataHandler>();
    files->lines = {"word", "https://www.Two.com/x", "ONE.com"};
    m_hub->setFileDataHandlerFactory([files] { return files; });
    // Scripted panels answer file dialogs in order; two OK answers are queued below, one for each
    // import.
    qmtest::ScriptedFilePanels panels;
    showPage();
    form().setFilePanels(&panels);
    openAdd(BlockerAction::blockContent);
    auto* popup = formChild<QComboBox>("domainFilterPopupButton");
    // Item 2 of the scope pop-up is the all-websites entry, as its return after the last removal
    // shows.
    const auto allWebsitesEnabled = [&] {
        return qobject_cast<QStandardItemModel*>(popup->model())->item(2)->isEnabled();
    };
    EXPECT_EQ(popup->currentIndex(), 2);

    // Adding the first website switches the scope to specified websites, item 0, and disables item
    // 2.
    form().domainAdded("a.com");
    EXPECT_EQ(form().domains(), (std::vector<std::string>{"a.com"}));
    EXPECT_EQ(form().domainType(), BlockerDomainType::specifiedWebsites);
    EXPECT_EQ(popup->currentIndex(), 0);
    EXPECT_FALSE(allWebsitesEnabled());

    // Arguments are the new text, the row and the old text.
    form().domainEdited("*a.com", 0, "a.com");
    EXPECT_EQ(form().domains(), (std::vector<std::string>{"*a.com"}));

    panels.answer({qm::kModalResponseOK, QStringLiteral("/tmp/sites.txt"), false});
    panels.answer({qm::kModalResponseOK, QStringLiteral("/tmp/sites.txt"), false});
    ASSERT_TRUE(formChild<QToolButton>("importWebsitesButton")->isEnabled());
    form().importWebsitesAction();
    settle();
    // Three file lines yield two entries: "word" is not added, the URL keeps only its lower-cased
    // host, and both get a leading asterisk ahead of the existing "*a.com".
    EXPECT_EQ(form().domains(), (std::vector<std::string>{"*one.com", "*www.two.com", "*a.com"}));
    // Importing the same file again adds no duplicates, so the count stays at 3.
    form().importWebsitesAction();
    settle();
    EXPECT_EQ(form().domains().size(), 3u);

    formChild<QListView>("domainTableView")->selectAll();
    // Removing every website returns the scope to all websites, re-enables item 2 and disables the
    // remove button.
    form().removeDomainAction();
    EXPECT_TRUE(form().domains().empty());
    EXPECT_EQ(form().domainType(), BlockerDomainType::allWebsites);
    EXPECT_EQ(popup->currentIndex(), 2);
    EXPECT_TRUE(allWebsitesEnabled());
    EXPECT_FALSE(formChild<QToolButton>("removeDomainButton")->isEnabled());
}

TEST_F(RuleFormTest, EditDeleteRemovesTheSelectedWebsitesWhileTheirTableHasTheFocus)
{
    showPage();
    openAdd(BlockerAction::blockContent);
    form().domainAdded("a.com");
    form().domainAdded("*b.com");
    auto* table = formChild<QListView>("domainTableView");
    // The window must be active before the table can take focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(table->window()));
    table->setFocus();
    ASSERT_TRUE(qmtest::waitUntil([&] { return table->hasFocus(); }));

    // The route is resolved from the focused table and must target the form.
    const auto route = qm::editRoute(table);
    EXPECT_EQ(route.target, static_cast<qm::EditTarget*>(&form()));
    // Remove needs a current row; copy and paste are never offered for the website table.
    EXPECT_FALSE(qm::validateEditRoute(route, qm::EditCommand::remove)) << "nothing selected";
    table->setCurrentIndex(table->model()->index(0, 0));
    EXPECT_TRUE(qm::validateEditRoute(route, qm::EditCommand::remove));
    EXPECT_FALSE(qm::validateEditRoute(route, qm::EditCommand::copy));
    EXPECT_FALSE(qm::validateEditRoute(route, qm::EditCommand::paste));
    qm::performEditRoute(route, qm::EditCommand::remove);
    // Removing the current row leaves only "a.com".
    EXPECT_EQ(form().domains(), std::vector<std::string>{"a.com"});

    // With the focus elsewhere the selected website stays.
    table->selectAll();
    formChild<QLineEdit>("ruleNameTextField")->setFocus();
    ASSERT_TRUE(
        qmtest::waitUntil([&] { return formChild<QLineEdit>("ruleNameTextField")->hasFocus(); }));
    // With focus on the name field the form refuses remove, and performing it anyway removes
    // nothing.
    EXPECT_FALSE(form().validateEditCommand(qm::EditCommand::remove));
    form().performEditCommand(qm::EditCommand::remove);
    EXPECT_EQ(form().domains(), std::vector<std::string>{"a.com"});
}

TEST_F(RuleFormTest, OnlyANewWebsiteIsCheckedAgainstTheListed)
{
    showPage();
    openAdd(BlockerAction::blockContent);
    form().domainAdded("b.com");
    form().domainAdded("a.com");
    // Finds the open popover's entry controller, types the host, presses add and returns the error
    // label's text; with no popover it records a failure and returns an empty string.
    const auto enter = [&](const char* host) {
        auto* popover = form().findChild<qm::Popover*>();
        auto* entry = popover ? popover->findChild<qm::CRDomainAddViewController*>() : nullptr;
        if (!entry) {
            ADD_FAILURE() << "no website popover";
            return QString();
        }
        type(entry->domainTextField(), QString::fromLatin1(host));
        entry->add();
        settle();
        return entry->domainErrorTextField()->text();
    };

    form().addDomainAction();
    // A new entry equal to a listed one is refused with this message.
    EXPECT_EQ(enter("b.com"), "The domain name exists.");
    form().findChild<qm::Popover*>()->close();
    // Closing may delete the popover later, so the test waits until it is gone.
    ASSERT_TRUE(qmtest::waitUntil([&] { return !form().findChild<qm::Popover*>(); }));

    form().editDomainAction(0);
    ASSERT_NE(form().findChild<qm::Popover*>(), nullptr);
    auto* edited = form().findChild<qm::Popover*>();
    // QPointer turns null when the popover is destroyed, which is how the accepted edit is
    // detected.
    const QPointer<qm::Popover> watched(edited);
    type(edited->findChild<qm::CRDomainAddViewController*>()->domainTextField(),
         QStringLiteral("b.com"));
    edited->findChild<qm::CRDomainAddViewController*>()->add();
    ASSERT_TRUE(qmtest::waitUntil([&] { return watched.isNull(); })) << "the edit was taken";
    // Editing row 0 to a value already listed is accepted, so "b.com" appears twice.
    EXPECT_EQ(form().domains(), (std::vector<std::string>{"b.com", "b.com"}));
}

// A URL typed key by key into the website popover leaves its lower-cased
// host in the field, and that host is the entry added.
TEST_F(RuleFormTest, AURLTypedKeyByKeyLeavesItsHostAndAddsIt)
{
    showPage();
    openAdd(BlockerAction::blockContent);
    form().addDomainAction();
    auto* popover = form().findChild<qm::Popover*>();
    ASSERT_NE(popover, nullptr);
    auto* entry = popover->findChild<qm::CRDomainAddViewController*>();
    // Keys are sent one at a time so the field's own handling rewrites the text while it is typed.
    QTest::keyClicks(entry->domainTextField(), QStringLiteral("https://Shop.Example.COM/cart"));
    EXPECT_EQ(entry->domainTextField()->text(), "shop.example.com");
    entry->add();
    EXPECT_EQ(form().domains(), std::vector<std::string>{"shop.example.com"});
}

// A rule imported with website patterns keeps its scope through website
// steps and a save; only another scope picked in the pop-up replaces it.
TEST_F(RuleFormTest, APatternScopeIsShownAndKeptUntilAnotherIsPicked)
{
    // Each case pairs a stored pattern scope with the pop-up item and the pane text expected for
    // it.
    const struct {
        BlockerDomainType stored;
        int shownItem;
        const char* shownScope;
    } cases[] = {
        {BlockerDomainType::specifiedPatterns, 0, "The specified websites"},
        {BlockerDomainType::exceptPatterns, 1, "All websites except the specified websites"},
    };
    const auto rules =
        addRules(kProfileID, {{"r1", "One", BlockerAction::blockContent, "ads\\.js"}});
    // The rule starts with "a.com" and the all-websites scope stored.
    rules.front()->setDomains("a.com");
    rules.front()->setDomainType(BlockerDomainType::allWebsites);
    EXPECT_STORED(m_stores.wrapper().updateCustomRulesDetails(rules));
    showPage();
    auto* popup = formChild<QComboBox>("domainFilterPopupButton");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownScope);
        rules.front()->setDomainType(c.stored);
        EXPECT_STORED(m_stores.wrapper().updateCustomRulesDetails(rules));
        // The profileChanged notification makes the page reload; the wait ends once row 0 carries
        // the new scope.
        platform::defaultCenter().post("profileChanged");
        ASSERT_TRUE(qmtest::waitUntil([&] {
            const auto shown = list().model()->rowCount() > 0 ? list().model()->rule(0) : nullptr;
            return shown && shown->domainType() == c.stored;
        }));
        settle();
        EXPECT_EQ(pane().domainFilterTextField()->text(), c.shownScope);

        pane().editCustomRule();
        settle();
        EXPECT_EQ(popup->currentIndex(), c.shownItem);
        // A website add, an edit to "c.com" and a cancelled website step must all leave the
        // pattern scope as stored.
        form().domainAdded("b.com");
        form().domainEdited("c.com", 0, "b.com");
        form().domainCancelled();
        EXPECT_EQ(form().domainType(), c.stored);
        save();
        // Domains are saved comma-joined, with the new entry before "a.com".
        ASSERT_TRUE(qmtest::waitUntil([&] { return stored("r1")->domains() == "c.com,a.com"; }))
            << stored("r1")->domains().value_or("(none)");
        EXPECT_EQ(stored("r1")->domainType(), c.stored);
        // Resets the in-memory rule so the next case's store update starts again from "a.com".
        rules.front()->setDomains("a.com");
    }

    pane().editCustomRule();
    settle();
    popup->setCurrentIndex(0);
    // setCurrentIndex does not emit activated in Qt, so the signal is sent by hand as a user pick
    // would.
    emit popup->activated(0);
    EXPECT_EQ(form().domainType(), BlockerDomainType::specifiedWebsites);
}

TEST_F(RuleFormTest, WebsiteRowsTellWhetherTheirSubdomainsAreIncluded)
{
    showPage();
    openAdd(BlockerAction::blockContent);
    form().domainAdded("a.com");
    form().domainAdded("*b.com");
    const auto* model = formChild<QListView>("domainTableView")->model();
    // Rows report through the accessible description role; with one entry of each kind, row 0
    // reads included and row 1 excluded.
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
              "Subdomains included");
    EXPECT_EQ(model->index(1, 0).data(Qt::AccessibleDescriptionRole).toString(),
              "Subdomains excluded");
}

TEST_F(RuleFormTest, OnlyTheDetailPanesWebsitesOpenOnAClick)
{
    // The scoped access records the URLs the app asks to open, cleared before each case.
    qmtest::ScopedHubAccess access;
    const auto rules = addRules(kProfileID, {{"r1", "Sites"}});
    rules.front()->setDomains("*example.com");
    EXPECT_STORED(m_stores.wrapper().updateCustomRulesDetails(rules));
    showPage();
    const auto hostOfFirstRow = [](QListView* table) {
        const QRect row = table->visualRect(table->model()->index(0, 0));
        // Aims just inside the host text of row 0, 4 pixels past the cell's name offset, at the
        // row's vertical center.
        return QPoint(row.left() + qm::DomainCell::kNameLeading + 4, row.center().y());
    };
    const auto popoverShown = [&] {
        const auto* popover = form().findChild<qm::Popover*>();
        return popover && popover->isVisible();
    };

    const struct {
        bool inForm;
        bool doubleClick;
        std::vector<std::string> opened;
        bool editing;
    } cases[] = {
        {false, false, {"http://example.com"}, false},
        {true, false, {}, false},
        {true, true, {}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.inForm ? "form" : "pane") +
                     (test.doubleClick ? ", double click" : ", click"));
        access.access().openedURLs.clear();
        QListView* table = nullptr;
        if (test.inForm) {
            pane().editCustomRule();
            settle();
            ASSERT_TRUE(m_hub->crAdd());
            table = formChild<QListView>("domainTableView");
        } else {
            table = pane().findChild<QListView*>(QStringLiteral("domainTableView"));
        }
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(qmtest::waitUntil([&] { return table->isVisible(); }));
        ASSERT_EQ(table->model()->rowCount(), 1);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, hostOfFirstRow(table));
        if (test.doubleClick) {
            // A double click is sent after the single click, as a user's two presses would arrive.
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, hostOfFirstRow(table));
        }
        settle();
        EXPECT_EQ(access.access().openedURLs, test.opened);
        if (test.editing) {
            EXPECT_TRUE(qmtest::waitUntil(popoverShown));
        } else {
            EXPECT_FALSE(popoverShown());
        }
        if (test.inForm) {
            // Cancelling closes the form so the next case starts from the pane.
            formChild<QPushButton>("cancelButton")->click();
            settle();
            ASSERT_FALSE(m_hub->crAdd());
        }
    }
}

TEST_F(RuleFormTest, UntickingTheRegexInThePopoverShowsTheFormatTheRuleIsSavedWith)
{
    showPage();
    openAdd(BlockerAction::blockContent);
    form().filterFormatAction();
    ASSERT_TRUE(qmtest::waitUntil([&] { return form().findChild<qm::Popover*>() != nullptr; }));
    auto* format = form().findChild<qm::Popover*>()->findChild<qm::CRFilterDetailViewController*>();
    ASSERT_NE(format, nullptr);
    auto* popup = format->filterURLPopupButton();
    // Item 1 of the format pop-up selects starts-with; activated is emitted by hand as
    // setCurrentIndex does not emit it.
    popup->setCurrentIndex(1);
    emit popup->activated(1);
    EXPECT_EQ(form().filterInfo(), qm::FilterInfo::startsWith);

    format->regularExpressionButton()->click();
    EXPECT_TRUE(form().filterRegularExpression());
    format->regularExpressionButton()->click();
    EXPECT_FALSE(form().filterRegularExpression());
    // Ticking and unticking the regex returns the pop-up to the format the form holds, not to a
    // default.
    EXPECT_EQ(popup->currentIndex(), 1) << "starts with, as the form holds it";
    EXPECT_EQ(form().filterInfo(), qm::FilterInfo::startsWith);

    form().findChild<qm::Popover*>()->close();
    type(formChild<QLineEdit>("urlFilterTextField"), "ads");
    save();
    const auto saved = list().model()->rule(0);
    ASSERT_TRUE(saved);
    // "ads" saved as starts-with without regex is stored as "^ads".
    EXPECT_EQ(saved->filter(), "^ads");
    EXPECT_EQ(saved->filterInfo(), qm::FilterInfo::startsWith);
}

TEST_F(RuleFormTest, TheBlockerGuardHoldsForTheActiveProfileOnly)
{
    showPage();
    // The blocker is off for the rest of the test; the observer counts each blocker alert posted.
    m_hub->setBlockerEnabled(false);
    int alerts = 0;
    auto observation = platform::defaultCenter().addObserver(
        std::string(qm::notifications::kBlockerAlert), nullptr, [&](const auto&) { ++alerts; });

    m_hub->setSelectedProfileActive(true);
    openAdd(BlockerAction::blockContent);
    // With the profile active, create posts one alert, keeps the form open and writes nothing.
    formChild<QPushButton>("createButton")->click();
    settle();
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(m_hub->crAdd());
    EXPECT_EQ(m_hub->dataWrapperUses(), 0);

    m_hub->setSelectedProfileActive(false);
    // With the profile inactive the same save goes through with no further alert.
    save();
    EXPECT_EQ(alerts, 1);
    EXPECT_FALSE(m_hub->crAdd());
    EXPECT_EQ(list().model()->rules().size(), 1u);
}

TEST_F(RuleFormTest, FaultsShowUnderTheirFieldAndStoreNothing)
{
    showPage();
    openAdd(BlockerAction::hideContent);
    // "dïv" has a non-ASCII letter, so it goes through the setText path in type.
    type(formChild<QLineEdit>("selectorTextField"), "dïv");
    formChild<QPushButton>("createButton")->click();
    settle();
    EXPECT_EQ(form().shownErrorSection(), qm::FormSection::selector);
    EXPECT_TRUE(formChild<QLabel>("selectorErrorTextField")->isVisibleTo(&form()));
    EXPECT_EQ(formChild<QLabel>("selectorErrorTextField")->text(),
              "The selector can't have non-ASCII characters.");
    // The error shown disables create until the field changes.
    EXPECT_FALSE(formChild<QPushButton>("createButton")->isEnabled());

    // Correcting the field clears the error and re-enables create, still with nothing written.
    type(formChild<QLineEdit>("selectorTextField"), "div");
    EXPECT_EQ(form().shownErrorSection(), qm::FormSection::none);
    EXPECT_TRUE(formChild<QPushButton>("createButton")->isEnabled());
    EXPECT_EQ(m_hub->dataWrapperUses(), 0);
}

TEST_F(RuleFormTest, ARegexTheBrowserRejectsIsRefused)
{
    showPage();
    openAdd(BlockerAction::blockContent);
    // The regex format is turned on directly so "ads{2}" is saved as a regex, which the browser
    // check refuses.
    form().formatRegularExpressionChanged(true);
    type(formChild<QLineEdit>("urlFilterTextField"), "ads{2}");
    save();
    EXPECT_TRUE(m_hub->crAdd());
    // The form stays open with the error under the URL filter, nothing is stored and the list
    // stays empty.
    EXPECT_EQ(form().shownErrorSection(), qm::FormSection::urlFilter);
    EXPECT_EQ(formChild<QLabel>("urlFilterErrorTextField")->text(),
              "The browser can't use this rule.");
    EXPECT_EQ(m_hub->dataWrapperUses(), 0);
    EXPECT_TRUE(list().model()->isEmpty());
}

TEST_F(RuleFormTest, WithoutTheBrowserTheSaveGoesThroughLogged)
{
    const qmtest::TempDir empty;
    // QUILLMERE_LIBEXEC points at an empty directory so the browser host is not found.
    const qmtest::ScopedEnvironment libexec("QUILLMERE_LIBEXEC", empty.path().string());
    platform::LogCapture log;
    showPage();
    openAdd(BlockerAction::blockContent);
    type(formChild<QLineEdit>("urlFilterTextField"), "ads");
    save();
    EXPECT_FALSE(m_hub->crAdd());
    // The save still completes with one listed rule, and the log says the browser did not check
    // it.
    EXPECT_EQ(list().model()->rules().size(), 1u);
    const auto messages = log.messages();
    EXPECT_TRUE(std::ranges::any_of(messages, [](const std::string& message) {
        return message.starts_with("The custom rule was not checked by the browser");
    }));
}

} // namespace
