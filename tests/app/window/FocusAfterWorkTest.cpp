// Work that runs behind a disabled control of the custom-rule page gives the
// focus back where it was: Delete then reaches that control, never the
// profile list, where it would offer to delete the profile.

#include "WindowTestSupport.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/CRSplitViewController.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/RulesClipboard.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileTableView.h"
#include "app/window/ProfileViewController.h"
#include "app/window/WindowNotifications.h"
#include "model/BlockerProfile.h"
#include "model/CustomRulePasteboard.h"
#include "model/ExportFile.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qmtest::waitUntil;

// The alert text that shows Delete reached the profile deletion path; every case checks that no
// shown alert carries it.
const std::string kProfileDeletion = "Are you sure you want to delete the profile?";

// Counts the Delete keys that reach a widget.
class DeleteKeySpy final : public QObject {
public:
    // Counts only keys that arrive after installation.
    explicit DeleteKeySpy(QWidget& widget) { widget.installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            ++m_count;
        }
        // Returning false passes the key on to the widget, so the spy never changes what Delete
        // does there.
        return false;
    }

private:
    int m_count = 0;
};

// The page on a profile that the sidebar would delete on Delete (neither the
// default nor the active one), with rules, in the active window.
class FocusAfterWorkTest : public qmtest::WindowTest {
protected:
    FocusAfterWorkTest()
    {
        startHub();
        // The profile ID is kept so the sidebar row can be found and so each case can check the
        // profile is still stored.
        m_profileID = *selectOtherProfile()->blockerProfileID();
        std::vector<qm::CustomRulePtr> rules;
        // Three rules named "one", "two" and "three" on that profile, stored before the window
        // opens, so the rule list loads them as three rows.
        for (const char* name : {"one", "two", "three"}) {
            auto rule = std::make_shared<qm::CustomRule>(
                qm::CustomRule::createNew(BlockerAction::blockContent, m_profileID));
            rule->setRuleName(name);
            rule->setFilter(name);
            rules.push_back(rule);
        }
        EXPECT_STORED(hub().dataWrapper().addCustomRulesDetails(rules));
        openWindow(&qm::makeCustomRulesPage);
        detail().showCRView();
        auto& sidebar = *window().sidebar();
        // Makes the profile the sidebar's current row, so a Delete that reached the sidebar would
        // aim at it.
        sidebar.tableView()->setCurrentIndex(
            sidebar.model()->index(sidebar.model()->rowOf(m_profileID)));
        // Focus widgets only change in the active window, so the tests wait for activation before
        // arranging any focus.
        window().window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window().window()));
        // Waits for the three stored rules to appear before any case runs.
        EXPECT_TRUE(waitUntil([this] { return list().customRules().size() == 3; }));
    }

    qm::CRViewController* page() { return window().window()->findChild<qm::CRViewController*>(); }
    qm::CRListViewController& list() { return *page()->listViewController(); }
    qm::CRContainerViewController& container()
    {
        return *page()->splitViewController()->containerViewController();
    }
    qm::CRAddViewController& form() { return *container().crAddViewController(); }
    // Looks the table up by object name; the test asserts it exists before the cases use it.
    QWidget* table() { return list().findChild<QWidget*>("tableView"); }
    template <typename Widget> Widget* formChild(const char* name)
    {
        return form().findChild<Widget*>(QString::fromLatin1(name));
    }
    // True once the list shows exactly this many rows, neither the list nor the sidebar is active,
    // and the table is enabled again. After deleting two of three rules, for example,
    // listSettled(1) waits for all three conditions.
    bool listSettled(std::size_t rules)
    {
        return waitUntil([&] {
            return list().customRules().size() == rules && !list().isActive() &&
                   !window().sidebar()->isActive() && table()->isEnabled();
        });
    }
    void focusOn(QWidget* widget)
    {
        // ASSERT_TRUE inside a void helper returns only from the helper; the calling test goes on
        // after a failure.
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([widget] { return QApplication::focusWidget() == widget; }))
            << widget->objectName().toStdString();
    }
    void selectRows(const QList<int>& rows)
    {
        auto* view = list().tableView();
        QItemSelection selection;
        for (const int row : rows) {
            // Each row becomes a one-cell range at column 0, and ClearAndSelect drops any earlier
            // selection, so exactly these rows are selected.
            selection.select(view->model()->index(row, 0), view->model()->index(row, 0));
        }
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    // A file of one custom rule.
    std::filesystem::path rulesFile()
    {
        // Builds one active hideContent rule, serializes it with ExportFile::customRulesFile, and
        // writes the bytes in binary mode to Rules.quillmere in the temporary directory. It
        // returns that path for the open-file notification.
        auto rule = std::make_shared<qm::CustomRule>();
        rule->setAction(BlockerAction::hideContent);
        rule->setRuleName("Imported");
        rule->setFilter("ads");
        rule->setSelector(".banner");
        rule->setActive(1);
        const auto bytes = qm::ExportFile::customRulesFile({rule});
        const auto file = m_files.path() / "Rules.quillmere";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    std::string m_profileID;
    // The rules the list showed before the work.
    std::size_t m_rulesBefore = 0;
    // Holds the written rules file for the fixture's lifetime.
    qmtest::TempDir m_files;
};

TEST_F(FocusAfterWorkTest,
       WorkBehindADisabledControlGivesTheFocusBackAndDeleteNeverReachesTheProfileList)
{
    // Most arrangements focus the table, so it must exist.
    ASSERT_TRUE(table());
    // Each case runs on the same window in order, and may rely on the state the previous case left
    // behind.
    const struct {
        const char* name;
        // Puts the focus where the person has it; returns that widget.
        std::function<QWidget*()> arrange;
        std::function<void()> work;
        std::function<bool()> ended;
        // Where the focus is after the work; the arranged widget when none.
        const char* focusAfter = nullptr;
    } cases[] = {
        {"paste",
         [&] {
             auto rule = std::make_shared<qm::CustomRule>();
             rule->setRuleID("pasted");
             rule->setRuleName("Pasted");
             rule->setAction(BlockerAction::blockContent);
             rule->setFilter("ads");
             // Dereferences the optional that customRulesPasteboardData returns.
             const auto payload = *qm::customRulesPasteboardData({rule});
             // Puts the serialized rule on the clipboard. The case then ends when the list has one
             // more row and the clipboard no longer reports custom rules.
             qm::putCustomRulesOnClipboard(QByteArray(reinterpret_cast<const char*>(payload.data()),
                                                      static_cast<qsizetype>(payload.size())));
             focusOn(table());
             return table();
         },
         [&] { list().performCommand(qm::ListCommand::paste); },
         [&] { return listSettled(m_rulesBefore + 1) && !qm::clipboardHasCustomRules(); }},
        {"delete of several rules",
         [&] {
             // Rows 0 and 1 of the list, so the case ends two rules down.
             selectRows({0, 1});
             focusOn(table());
             return table();
         },
         [&] { list().deleteSelectedRule(); }, [&] { return listSettled(m_rulesBefore - 2); }},
        {"a rule the browser refuses",
         [&] {
             list().showAddView(nullptr, qm::RuleFormMode::newRule,
                                static_cast<std::int64_t>(BlockerAction::blockContent));
             // Turns on the regular-expression format before typing the filter. The case expects
             // the form to show its URL filter error, with the focus landing on urlFilterTextField
             // rather than back on the button.
             form().formatRegularExpressionChanged(true);
             QTest::keyClicks(formChild<QLineEdit>("urlFilterTextField"), "ads{2}");
             auto* add = formChild<QPushButton>("createButton");
             focusOn(add);
             return add;
         },
         [&] { formChild<QPushButton>("createButton")->click(); },
         [&] {
             return waitUntil(
                 [&] { return form().shownErrorSection() == qm::FormSection::urlFilter; });
         },
         "urlFilterTextField"},
        {"the examples",
         [&] {
             // The form opened by the previous case is still shown. This closes it first and waits
             // for crAdd to clear and the table to be enabled.
             formChild<QPushButton>("cancelButton")->click();
             EXPECT_TRUE(
                 waitUntil([&] { return !interfaceState().crAdd() && table()->isEnabled(); }));
             focusOn(table());
             return table();
         },
         [&] { container().crDetailViewController()->addExamples(); },
         [&] {
             // The number of examples is not fixed here, so this first waits for the list to grow,
             // then for it to settle at whatever count it reached.
             return waitUntil([&] { return list().customRules().size() > m_rulesBefore; }) &&
                    listSettled(list().customRules().size());
         }},
        {"an import of custom rules",
         [&] {
             focusOn(table());
             return table();
         },
         [&] {
             // Confirmed by the alerts' first button.
             platform::defaultCenter().post(std::string(qm::notifications::kOpenFile), nullptr,
                                            {{"url", rulesFile().string()}});
         },
         [&] { return listSettled(m_rulesBefore + 1); }},
    };
    // One spy covers every case and its count is never reset, so each case's expectation of zero
    // also holds for all earlier cases.
    DeleteKeySpy profileList(*window().sidebar()->tableView());
    for (const auto& c : cases) {
        QWidget* before = c.arrange();
        ASSERT_NE(before, nullptr) << c.name;
        // Taken after arrange(), because arranging the examples case closes the form and may
        // change the list.
        m_rulesBefore = list().customRules().size();
        c.work();
        ASSERT_TRUE(c.ended()) << c.name;
        // Flushes queued work so the focus check below sees where the work left it.
        ASSERT_TRUE(waitForMainQueue());

        // Uses the named form child when the case gives one, otherwise the widget arrange()
        // focused.
        QWidget* expected =
            c.focusAfter ? form().findChild<QWidget*>(QString::fromLatin1(c.focusAfter)) : before;
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == expected; }))
            << c.name << ": the focus is on "
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("nothing"));

        // Delete goes where the focus is: there it may delete rules, never
        // the profile.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : window().window(),
                        Qt::Key_Delete);
        // Lets any deletion or alert that Delete started happen before the checks.
        ASSERT_TRUE(waitForMainQueue());
        EXPECT_EQ(profileList.count(), 0) << c.name;
        // m_alerts holds every alert shown so far, so an earlier case's deletion prompt would fail
        // later cases too.
        for (const auto& alert : m_alerts->shown()) {
            EXPECT_NE(alert.messageText, kProfileDeletion) << c.name;
        }
        ASSERT_TRUE(storedProfile(m_profileID)) << c.name;
        // Both views must be idle before the next case arranges its focus.
        ASSERT_TRUE(waitUntil([&] {
            return !list().isActive() && !window().sidebar()->isActive();
        })) << c.name;
    }
}

} // namespace
