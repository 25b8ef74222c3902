// The window and its editor worked on while a screen reader reads them over
// the accessibility bus: the reader asks for children by the indexes it saw
// before (its cache lags behind the program), and every answer must come from
// a live object.

#include "AtSpiReader.h"
#include "WindowTestSupport.h"
#include "app/controls/ControlAccessibility.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDomainAddViewController.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/CRSplitViewController.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/window/DetailViewController.h"
#include "model/CustomRule.h"
#include "platform/Clock.h"
#include "support/Stored.h"
#include "support/qt/AccessibilityWalker.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qmtest::waitUntil;

// A scroll area asked for a child past its last (a reader's index from
// before a scroll bar went) answers none, with the program's accessibility
// installed.
TEST(AccessibilityScrollAreaTest, NoChildPastTheLast)
{
    qm::installControlAccessibility();
    for (const bool bars : {false, true}) {
        QScrollArea area;
        auto* content = new QWidget;
        content->setMinimumSize(bars ? QSize(900, 900) : QSize(10, 10));
        area.setWidget(content);
        area.resize(200, 200);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&area);
        ASSERT_NE(node, nullptr);
        const int count = node->childCount();
        EXPECT_EQ(count, bars ? 3 : 1);
        for (int index = 0; index < count; ++index) {
            EXPECT_NE(node->child(index), nullptr) << index;
        }
        for (const int index : {-1, count, count + 1, count + 100}) {
            EXPECT_EQ(node->child(index), nullptr) << (bars ? "bars, " : "") << index;
        }
    }
}

class AccessibilityUnderReaderTest : public qmtest::WindowTest {
protected:
    AccessibilityUnderReaderTest()
    {
        startHub();
        openWindow(&qm::makeCustomRulesPage);
        window().showWindow();
        detail().showCRView();
        window().window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window().window()));
    }

    qm::CRViewController& page() { return *window().window()->findChild<qm::CRViewController*>(); }
    qm::CRListViewController& list() { return *page().listViewController(); }
    qm::CRAddViewController& form()
    {
        return *page().splitViewController()->containerViewController()->crAddViewController();
    }

    // The program's turn: what is posted now and what that posts.
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            platform::mainQueue().pump();
        }
    }

    static void type(QLineEdit& field, const QString& text)
    {
        field.setText(text);
        emit field.textEdited(text);
    }

    // Opens the form for a new rule of the kind, fills it in and adds it or
    // cancels it.
    void newRule(int round, bool add)
    {
        static const BlockerAction kinds[] = {
            BlockerAction::blockContent, BlockerAction::hideContent, BlockerAction::blockWebsites};
        list().showAddView(nullptr, qm::RuleFormMode::newRule,
                           static_cast<std::int64_t>(kinds[round % std::size(kinds)]));
        settle();
        auto* name = form().findChild<QLineEdit*>("ruleNameTextField");
        auto* filter = form().findChild<QLineEdit*>("urlFilterTextField");
        ASSERT_TRUE(name && filter);
        // Typed as by an input method: Qt's bridge holds each key for the
        // screen readers' answer, which this reader does not give.
        type(*name, QStringLiteral("Made %1").arg(round));
        if (filter->isVisible()) {
            type(*filter, QStringLiteral("ads%1").arg(round));
        }
        settle();
        auto* create = form().findChild<QPushButton*>("createButton");
        if (add && create->isEnabled()) {
            create->click();
            ASSERT_TRUE(waitUntil([&] { return !form().saving(); }));
        }
        // Not added (or refused while the browser's blocker is not known to
        // be on): cancelled.
        if (!waitUntil([&] { return !form().isVisible(); }, std::chrono::seconds(add ? 5 : 0))) {
            form().findChild<QPushButton*>("cancelButton")->click();
        }
        ASSERT_TRUE(waitUntil([&] { return !form().isVisible(); }));
        settle();
    }

    int m_rules = 0;
    std::atomic<std::int64_t> m_seconds = 1'700'000'000;
    platform::ScopedClockOverride m_clock{[this] { return static_cast<double>(++m_seconds); }};
};

// Rules added, edited, searched and deleted, the form opened and closed, rows
// with and without scroll bars in the detail pane, the window small and
// large, a few hundred times under the reader: the program lives on.
TEST_F(AccessibilityUnderReaderTest, TheEditorWorkedOnWhileTheReaderReadsIt)
{
    storeSelectedProfileRules("stored", m_rules, 12, 0);
    storeSelectedProfileRules("stored", m_rules, 1, 40);
    platform::defaultCenter().post("profileChanged");
    ASSERT_TRUE(waitUntil([&] { return list().model()->rowCount() == 13; }));

    qmtest::AtSpiReader reader;
    ASSERT_TRUE(waitUntil([&] { return reader.reading() || !reader.failure().empty(); },
                          std::chrono::seconds(60)))
        << reader.failure();

    auto* main = window().window();
    const QSize sizes[] = {QSize(700, 420), QSize(1100, 900)};
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 7 == 0) {
            main->resize(sizes[(round / 7) % 2]);
        }
        // A rule with many websites and one without: the pane's scroll bar
        // comes and goes.
        const int rows = list().model()->rowCount();
        if (rows > 0) {
            list().tableView()->selectRow(round % rows);
            settle();
            list().tableView()->selectRow(0);
            settle();
        }
        switch (round % 5) {
        case 0:
        case 3:
            ASSERT_NO_FATAL_FAILURE(newRule(round, round % 10 == 0));
            break;
        case 1:
            if (auto* edit = page().findChild<QPushButton*>("editButton");
                edit && edit->isVisible() && edit->isEnabled()) {
                edit->click();
                settle();
                form().findChild<QPushButton*>("cancelButton")->click();
                ASSERT_TRUE(waitUntil([&] { return !form().isVisible(); }));
            }
            break;
        case 2:
            list().searchField()->setText(QStringLiteral("Rule 1"));
            list().searchFieldAction();
            ASSERT_TRUE(waitUntil([&] { return interfaceState().crSearch(); }));
            settle();
            // The field emptied and left ends the search.
            list().searchField()->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(waitUntil([&] { return list().searchField()->hasFocus(); }));
            list().searchField()->clear();
            list().tableView()->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(waitUntil([&] { return !interfaceState().crSearch(); }));
            break;
        case 4:
            if (rows > 3) {
                list().deleteCustomRule(rows - 1);
            }
            break;
        }
        settle();
    }
    EXPECT_TRUE(reader.failure().empty()) << reader.failure();
    EXPECT_GT(reader.nodesRead(), 100u);
}

// Each change is told to a reader on the item it changes: the rule saved in
// edit mode as the focus on its row, a rule turned off as its row's new
// description, the list's message as the list's description while it stands
// in for the rows, and the website popover's refusal announced and given to
// its field as its description while shown.
TEST_F(AccessibilityUnderReaderTest, EachChangeIsToldOnTheItemItChanges)
{
    qmtest::AccessibilityWalker walker;
    ASSERT_TRUE(walker.active());
    // A profile the browser does not apply: its rules change without asking.
    selectOtherProfile();
    storeSelectedProfileRules("stored", m_rules, 2, 1);
    platform::defaultCenter().post("profileChanged");
    ASSERT_TRUE(waitUntil([&] { return list().model()->rowCount() == 2; }));
    auto* table = list().tableView();
    using Told = std::pair<int, std::string>;

    // Saved in edit mode.
    table->selectRow(1);
    table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    page().findChild<QPushButton*>("editButton")->click();
    settle();
    type(*form().findChild<QLineEdit*>("ruleNameTextField"), QStringLiteral("Renamed"));
    auto* save = form().findChild<QPushButton*>("createButton");
    ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }));
    save->click();
    ASSERT_TRUE(waitUntil([&] { return !form().saving() && !form().isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    settle();
    EXPECT_EQ(walker.focusTold(), table);
    EXPECT_EQ(walker.focusChildTold(), table->currentIndex().row());
    EXPECT_EQ(table->currentIndex().data().toString(), "Renamed");

    // Turned off from its context menu.
    const int row = table->currentIndex().row();
    // As its context menu's item, on the row the menu opened on.
    table->withClickedRow(row, [&] { list().performCommand(qm::ListCommand::disable); });
    ASSERT_TRUE(waitUntil([&] { return list().model()->rule(row)->active() == 0; }));
    settle();
    const auto described = walker.descriptionsTold(table);
    ASSERT_FALSE(described.empty());
    EXPECT_EQ(
        described.back(),
        Told(row,
             table->currentIndex().data(Qt::AccessibleDescriptionRole).toString().toStdString()));
    EXPECT_NE(described.back().second.find("Disabled"), std::string::npos);

    // The last rule deleted.
    while (list().model()->rowCount() > 0) {
        const int before = list().model()->rowCount();
        list().deleteCustomRule(0);
        ASSERT_TRUE(waitUntil([&] { return list().model()->rowCount() < before; }));
    }
    ASSERT_TRUE(waitUntil([&] { return list().messageLabel()->isVisible(); }));
    settle();
    ASSERT_FALSE(walker.descriptionsTold(table).empty());
    EXPECT_EQ(walker.descriptionsTold(table).back(), Told(-1, "No Custom Rules"));

    // The website popover's refusals, until the next keystroke.
    list().showAddView(nullptr, qm::RuleFormMode::newRule,
                       static_cast<std::int64_t>(BlockerAction::blockContent));
    settle();
    form().domainAdded("listed.com");
    form().domainAdded("*listed.com");
    form().findChild<QToolButton*>("addDomainButton")->click();
    ASSERT_TRUE(waitUntil([&] {
        return form().findChild<qm::CRDomainAddViewController*>() &&
               form().findChild<qm::CRDomainAddViewController*>()->isVisible();
    }));
    auto* field = form().findChild<qm::CRDomainAddViewController*>()->domainTextField();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    for (const char* message : {"The domain name is invalid.", "The domain name exists."}) {
        SCOPED_TRACE(message);
        field->selectAll();
        QTest::keyClicks(field, message == std::string("The domain name is invalid.")
                                    ? QStringLiteral("word")
                                    : QStringLiteral("listed.com"));
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        ASSERT_FALSE(walker.alerts().empty());
        EXPECT_EQ(walker.alerts().back(), message);
        EXPECT_EQ(field->accessibleDescription(), message);
        ASSERT_FALSE(walker.descriptionsTold(field).empty());
        EXPECT_EQ(walker.descriptionsTold(field).back(), Told(-1, message));

        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Backspace);
        settle();
        EXPECT_EQ(field->accessibleDescription(), "");
        EXPECT_EQ(walker.descriptionsTold(field).back(), Told(-1, ""));
    }
    form().findChild<QPushButton*>("cancelButton")->click();
}

} // namespace
