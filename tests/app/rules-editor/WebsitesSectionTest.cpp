// The rule form's website table: its list, what is removed, its menu and its
// keys.

#include "app/rules-editor/WebsitesSection.h"

#include "EditorTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::string>;

class WebsitesSectionTest : public qmtest::EditorTest {
protected:
    // Every test starts from these three entries, one of them starred.
    WebsitesSectionTest() { m_section.setEntries({"a.com", "*b.com", "c.com"}); }

    // Clears any earlier selection, then selects column 0 of each given row; the current index is
    // left as it was.
    void select(std::initializer_list<int> rows)
    {
        auto* table = m_section.tableView();
        table->clearSelection();
        for (const int row : rows) {
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select);
        }
    }

    // The base fixture is built before the members, so m_hub is ready when the section is
    // constructed.
    qm::WebsitesSection m_section{*m_hub};
};

TEST_F(WebsitesSectionTest, RemovalTakesTheSelectedRowsElseTheCurrentOne)
{
    // insertAtTop puts the new entry at row 0 and shifts the others down.
    m_section.insertAtTop({"new.com"});
    EXPECT_EQ(m_section.entries(), (Entries{"new.com", "a.com", "*b.com", "c.com"}));
    m_section.replaceEntry(0, "*new.com");
    // Row 9 is out of range, so this replacement changes nothing, as the next check shows.
    m_section.replaceEntry(9, "outside.com");
    EXPECT_EQ(m_section.entries(), (Entries{"*new.com", "a.com", "*b.com", "c.com"}));

    select({1, 3});
    // Rows 1 and 3 are removed together, leaving the rows that were not selected.
    m_section.removeSelected();
    EXPECT_EQ(m_section.entries(), (Entries{"*new.com", "*b.com"}));

    auto* table = m_section.tableView();
    // Setting the current index with NoUpdate selects nothing, so removal falls back to the
    // current row that rowToEdit reports.
    table->selectionModel()->setCurrentIndex(table->model()->index(1, 0),
                                             QItemSelectionModel::NoUpdate);
    EXPECT_EQ(m_section.rowToEdit(), 1);
    m_section.removeSelected();
    EXPECT_EQ(m_section.entries(), Entries{"*new.com"});
    // The model's row count matches entries() after removal.
    EXPECT_EQ(table->model()->rowCount(), 1);
}

TEST_F(WebsitesSectionTest, TheMenuNamesItsDeleteByTheSelection)
{
    // The menu is found by object name and has two actions: edit at index 0 and delete at index 1.
    auto* menu = m_section.findChild<QMenu*>(QStringLiteral("domainMenu"));
    ASSERT_NE(menu, nullptr);
    QSignalSpy shown(&m_section, &qm::WebsitesSection::menuShown);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);

    select({0, 2});
    // Emitting aboutToShow directly runs the menu's update without opening it.
    emit menu->aboutToShow();
    EXPECT_EQ(actions[1]->text(), "Delete Domains");
    // With two rows selected, edit is disabled and delete takes its plural name.
    EXPECT_FALSE(actions[0]->isEnabled());

    select({2});
    emit menu->aboutToShow();
    EXPECT_EQ(actions[1]->text(), "Delete Domain");
    EXPECT_TRUE(actions[0]->isEnabled());
    // menuShown fires once for each aboutToShow.
    EXPECT_EQ(shown.count(), 2);
}

// Opened by the keyboard, the menu starts at its first enabled item (Edit
// Domain, or Delete Domains when several are selected); by the pointer at none.
TEST_F(WebsitesSectionTest, TheMenuOpensOnTheCurrentRowFromThePointerOrTheKeyboard)
{
    auto* menu = m_section.findChild<QMenu*>(QStringLiteral("domainMenu"));
    ASSERT_NE(menu, nullptr);
    auto* edit = menu->findChild<QAction*>(QStringLiteral("editDomain"));
    auto* remove = menu->findChild<QAction*>(QStringLiteral("deleteDomain"));
    ASSERT_TRUE(edit && remove);
    auto* table = m_section.tableView();
    // The section is sized and shown so visualRect gives real points and key clicks reach the
    // table.
    m_section.resize(400, 300);
    m_section.show();
    // -2 is never a row index, so it tells "menu never opened" apart from an invalid current index
    // of -1.
    int currentWhileOpen = -2;
    QAction* activeWhileOpen = nullptr;
    // While the menu opens, this records the current row. The close is deferred to the next
    // event-loop pass, after the menu has chosen its active action, so opening returns and the
    // next case can run.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
        currentWhileOpen = table->currentIndex().row();
        QTimer::singleShot(0, menu, [&] {
            activeWhileOpen = menu->activeAction();
            menu->close();
        });
    });
    const QPoint onRow2 = table->visualRect(table->model()->index(2, 0)).center();
    const QPoint onRow0 = table->visualRect(table->model()->index(0, 0)).center();
    // Sends a context-menu event to the viewport with its screen position, the way a real event
    // arrives.
    const auto contextEvent = [table](QContextMenuEvent::Reason reason, QPoint point) {
        QContextMenuEvent event(reason, point, table->viewport()->mapToGlobal(point));
        QApplication::sendEvent(table->viewport(), &event);
    };
    const auto shiftF10 = [&] { QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier); };
    const struct {
        const char* way;
        std::initializer_list<int> selected;
        std::function<void()> ask;
        int row;
        QAction* active;
    } cases[] = {
        {"pointer", {}, [&] { contextEvent(QContextMenuEvent::Mouse, onRow2); }, 2, nullptr},
        {"Shift+F10", {}, shiftF10, 1, edit},
        // The Menu key, as the platform hands it on: at the pointer's place.
        {"Menu key", {}, [&] { contextEvent(QContextMenuEvent::Keyboard, onRow0); }, 1, edit},
        {"Shift+F10 on two selected", {1, 2}, shiftF10, 1, remove},
    };
    for (const auto& c : cases) {
        // Each case starts with row 1 current, so a change of current row shows up in
        // currentWhileOpen.
        table->setCurrentIndex(table->model()->index(1, 0));
        select(c.selected);
        currentWhileOpen = -2;
        activeWhileOpen = nullptr;
        c.ask();
        EXPECT_EQ(currentWhileOpen, c.row) << c.way;
        EXPECT_EQ(activeWhileOpen, c.active) << c.way;
    }
}

TEST_F(WebsitesSectionTest, DeleteInTheTableAsksForRemovalOnlyWithASelection)
{
    QSignalSpy removals(&m_section, &qm::WebsitesSection::removeKeyPressed);
    auto* remove = m_section.findChild<QToolButton*>(QStringLiteral("removeDomainButton"));
    // With remove disabled and no selection, Delete emits nothing.
    m_section.setRemoveEnabled(false);
    QTest::keyClick(m_section.tableView(), Qt::Key_Delete);
    EXPECT_EQ(removals.count(), 0);

    select({1});
    // Selecting a row enables the remove button again.
    EXPECT_TRUE(remove->isEnabled());
    // Delete and Backspace each count as one removal request.
    for (const auto key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        QTest::keyClick(m_section.tableView(), key);
    }
    EXPECT_EQ(removals.count(), 2);
    EXPECT_EQ(m_section.entries().size(), 3u) << "the form removes them";
}

} // namespace
