// The detail pane's own controls on a shown page.

#include "EditorTestSupport.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <functional>

#include <gtest/gtest.h>

namespace {

// The application's layout direction for its lifetime.
class ScopedLayoutDirection {
public:
    explicit ScopedLayoutDirection(Qt::LayoutDirection direction)
    {
        QGuiApplication::setLayoutDirection(direction);
    }
    ScopedLayoutDirection(const ScopedLayoutDirection&) = delete;
    ScopedLayoutDirection& operator=(const ScopedLayoutDirection&) = delete;
    ~ScopedLayoutDirection() { QGuiApplication::setLayoutDirection(m_previous); }

private:
    Qt::LayoutDirection m_previous = QGuiApplication::layoutDirection();
};

// The first and last columns of the widget's picture where something is
// drawn over its background (the colour of its top-left pixel).
std::pair<int, int> inkedColumns(QWidget& widget)
{
    const QImage picture = widget.grab().toImage();
    const QRgb background = picture.pixel(0, 0);
    int first = picture.width();
    int last = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

class RulePaneTest : public qmtest::EditorTest {
protected:
    qm::CRContainerViewController& container()
    {
        return *m_page->splitViewController()->containerViewController();
    }
    qm::CRDetailViewController& pane() { return *container().crDetailViewController(); }

    // Whether the text stands at the widget's leading edge, a Latin text in
    // either direction.
    static bool standsAtTheLeadingEdge(QWidget& widget)
    {
        const auto [first, last] = inkedColumns(widget);
        constexpr int kMargin = 12;
        return last >= 0 &&
               (widget.isRightToLeft() ? last >= widget.width() - kMargin : first <= kMargin);
    }
};

TEST_F(RulePaneTest, TheAddMenuOpensAboveThePlusButtonOnItsLeadingEdge)
{
    addRules(kProfileID, {{"r0", "Rule"}});
    showPage();
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        const ScopedLayoutDirection layout(direction);
        settle();
        QToolButton& button = *pane().addButton();
        QMenu& menu = *pane().addMenu();
        ASSERT_TRUE(button.isEnabled());

        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_TRUE(qmtest::waitUntil([&] { return menu.isVisible(); }));
        const QRect shown = menu.geometry();
        const QRect anchor(button.mapToGlobal(QPoint(0, 0)), button.size());
        EXPECT_EQ(shown.bottom() + 1, anchor.top());
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(shown.left(), anchor.left());
        } else {
            EXPECT_EQ(shown.right(), anchor.right());
        }
        EXPECT_EQ(menu.actions().size(), 8);
        menu.close();
    }
}

// Opened by the keyboard, the add menu starts at its first item, so a screen
// reader tells it at once, as in a menu of the menu bar; by the mouse, at none.
TEST_F(RulePaneTest, TheAddMenuOpenedByTheKeyboardStartsAtItsFirstItem)
{
    addRules(kProfileID, {{"r0", "Rule"}});
    showPage();
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    QToolButton& button = *pane().addButton();
    QMenu& menu = *pane().addMenu();
    const struct {
        const char* way;
        std::function<void()> open;
        QAction* active;
    } cases[] = {
        {"the space bar",
         [&] {
             button.setFocus(Qt::TabFocusReason);
             QTest::keyClick(&button, Qt::Key_Space);
         },
         menu.actions().front()},
        {"the mouse", [&] { QTest::mouseClick(&button, Qt::LeftButton); }, nullptr},
    };
    for (const auto& c : cases) {
        c.open();
        ASSERT_TRUE(qmtest::waitUntil([&] { return menu.isVisible(); })) << c.way;
        EXPECT_EQ(menu.activeAction(), c.active) << c.way;
        menu.close();
        ASSERT_TRUE(qmtest::waitUntil([&] { return !menu.isVisible(); })) << c.way;
    }
}

TEST_F(RulePaneTest, TheExamplesButtonComesBackOnlyWhenTheImportAddedNothing)
{
    // The default profile, without rules.
    auto profile = std::make_shared<qm::BlockerProfile>();
    profile->setBlockerProfileID(std::string(qm::BlockerProfile::kDefaultProfileID));
    m_hub->setSelectedProfile(profile);
    const auto files = std::make_shared<qmtest::FakeFileDataHandler>();
    m_hub->setFileDataHandlerFactory([files] { return files; });
    showPage();
    QPushButton& button = *pane().addExamplesButton();
    ASSERT_TRUE(button.isVisible());

    for (const auto& [end, enabledAfter] :
         {std::pair{qm::FileOperationEnd::failed("The file could not be imported."), true},
          std::pair{qm::FileOperationEnd::cancelled(), true},
          std::pair{qm::FileOperationEnd::succeeded(), false}}) {
        SCOPED_TRACE(static_cast<int>(end.outcome));
        files->examplesEnd = end;
        button.click();
        settle();
        EXPECT_EQ(button.isEnabled(), enabledAfter);
        button.setEnabled(true);
    }
    EXPECT_EQ(files->examplesProfileIDs,
              std::vector<std::string>(3, std::string(qm::BlockerProfile::kDefaultProfileID)));
}

TEST_F(RulePaneTest, ALatinFilterStandsAtTheLeadingEdgeInEitherDirection)
{
    addRules(kProfileID, {{"r0", "Rule", qm::BlockerAction::blockContent, "pixel.example.com"}});
    showPage();
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        const ScopedLayoutDirection layout(direction);
        pane().configureView();
        settle();
        QLabel& shown = *pane().field("urlFilterTextField");
        ASSERT_EQ(shown.text(), "pixel.example.com");
        EXPECT_TRUE(standsAtTheLeadingEdge(shown));
        EXPECT_TRUE(standsAtTheLeadingEdge(*pane().nameTextField()));

        pane().editCustomRule();
        settle();
        ASSERT_TRUE(m_hub->crAdd());
        EXPECT_TRUE(standsAtTheLeadingEdge(*formChild<QLineEdit>("urlFilterTextField")));
        formChild<QPushButton>("cancelButton")->click();
        settle();
    }
}

TEST_F(RulePaneTest, TheFormsSectionsShowThePagesBackground)
{
    addRules(kProfileID, {{"r0", "Rule"}});
    showPage();
    pane().editCustomRule();
    settle();
    const QWidget& sections = *form().findChild<QScrollArea*>("formScrollView")->widget();
    // The sections' right margin holds nothing of their own.
    const QPoint margin =
        sections.mapTo(m_page.get(), QPoint(sections.width() - 2, sections.height() / 2));
    const QImage picture = m_page->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    EXPECT_EQ(QColor(picture.pixel((QPointF(margin) * ratio).toPoint())),
              QColor(picture.pixel(2, 2)));
}

} // namespace
