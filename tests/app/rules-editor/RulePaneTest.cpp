// The detail pane's own controls on a shown page.

#include "EditorTestSupport.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/CRDetailViewControllerDelegate.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/RuleKind.h"
#include "app/rules-editor/RuleListView.h"
#include "support/Stored.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;

// The application's layout direction for its lifetime.
class ScopedLayoutDirection {
public:
    // m_previous is filled by its default member initializer before this body runs, so the
    // direction in force before the change is saved first and only then replaced.
    explicit ScopedLayoutDirection(Qt::LayoutDirection direction)
    {
        QGuiApplication::setLayoutDirection(direction);
    }
    // Copying is deleted so that exactly one destructor puts the saved direction back.
    ScopedLayoutDirection(const ScopedLayoutDirection&) = delete;
    ScopedLayoutDirection& operator=(const ScopedLayoutDirection&) = delete;
    // Runs when the scope ends, even when an ASSERT leaves the test early, so the next loop
    // iteration or test starts from the direction that was in force before.
    ~ScopedLayoutDirection() { QGuiApplication::setLayoutDirection(m_previous); }

private:
    // Read once, at construction, from whatever direction the application had at that moment.
    Qt::LayoutDirection m_previous = QGuiApplication::layoutDirection();
};

// The first and last columns of the widget's picture where something is
// drawn over its background (the colour of its top-left pixel).
std::pair<int, int> inkedColumns(QWidget& widget)
{
    // grab renders the widget at its current size, so the picture holds only what the widget
    // itself draws.
    const QImage picture = widget.grab().toImage();
    // Any pixel that differs from this corner counts as ink, so a widget whose top-left pixel is
    // itself drawn on would give a wrong background.
    const QRgb background = picture.pixel(0, 0);
    // Starting from first equal to the width and last equal to -1 means a blank picture returns
    // (width, -1), and callers detect that by a negative last.
    int first = picture.width();
    int last = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The comparison is exact with no tolerance, so faint anti-aliased edges count as ink
            // too.
            if (picture.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

// Fixture for the detail pane. It reaches each controller through the shown page, so showPage must
// run before any accessor is used.
class RulePaneTest : public qmtest::EditorTest {
protected:
    qm::CRContainerViewController& container()
    {
        // The container is looked up through the page's split view controller on every call rather
        // than being cached.
        return *m_page->splitViewController()->containerViewController();
    }
    // The pane is whatever detail controller the container holds at the time of the call.
    qm::CRDetailViewController& pane() { return *container().crDetailViewController(); }

    // Whether the text stands at the widget's leading edge, a Latin text in
    // either direction.
    static bool standsAtTheLeadingEdge(QWidget& widget)
    {
        // Example: in right to left, a widget 200 wide passes when its last inked column is at
        // least 188. In left to right, it passes when its first inked column is at most 12. A
        // blank widget fails, because its last column is -1.
        const auto [first, last] = inkedColumns(widget);
        constexpr int kMargin = 12;
        return last >= 0 &&
               (widget.isRightToLeft() ? last >= widget.width() - kMargin : first <= kMargin);
    }
};

TEST_F(RulePaneTest, ThePagesThatHoldTheHubHaveItAsTheirAppController)
{
    // The page must be shown before the pages are gathered, because the pane and the form are
    // reached through it.
    showPage();
    qm::PageHub* const hub = m_hub.get();
    // Five pages are checked through their common base, and each object name is printed to
    // identify the one that fails.
    const qm::MainViewController* pages[] = {m_page.get(), &list(), &container(), &pane(), &form()};
    for (const auto* page : pages) {
        EXPECT_EQ(page->appController(), hub) << page->objectName().toStdString();
    }
}

TEST_F(RulePaneTest, TheAddMenuOpensAboveThePlusButtonOnItsLeadingEdge)
{
    // One rule is stored so the pane has content, and the add button is asserted to be enabled
    // before it is clicked.
    addRules(kProfileID, {{"r0", "Rule"}});
    showPage();
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        // The direction is scoped to one loop iteration, so the right-to-left pass ends by
        // restoring the earlier direction.
        const ScopedLayoutDirection layout(direction);
        // Settling after the direction change lets the layout update before any geometry is read.
        settle();
        QToolButton& button = *pane().addButton();
        QMenu& menu = *pane().addMenu();
        ASSERT_TRUE(button.isEnabled());

        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_TRUE(qmtest::waitUntil([&] { return menu.isVisible(); }));
        const QRect shown = menu.geometry();
        // The button's rectangle in global coordinates, the same frame as the popup menu's
        // geometry.
        const QRect anchor(button.mapToGlobal(QPoint(0, 0)), button.size());
        // QRect::bottom() is top + height - 1, so bottom + 1 equal to the button's top means the
        // menu touches the button with no gap and no overlap.
        EXPECT_EQ(shown.bottom() + 1, anchor.top());
        // The menu is aligned on the leading edge: left edges match in left to right, right edges
        // match in right to left.
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(shown.left(), anchor.left());
        } else {
            EXPECT_EQ(shown.right(), anchor.right());
        }
        EXPECT_EQ(menu.actions().size(), 8);
        // The menu is closed so the next direction's click opens it again instead of finding it
        // already open.
        menu.close();
    }
}

// The actions the pane asked for, in order.
class RecordingPaneDelegate final : public qm::CRDetailViewControllerDelegate {
public:
    // Each requested action is appended, so the vector keeps the order in which the menu items
    // fired.
    void addCustomRuleDetailAction(BlockerAction action) override { asked.push_back(action); }
    std::vector<BlockerAction> asked;
};

TEST_F(RulePaneTest, EachAddMenuItemAsksForTheRuleKindItsTitleNames)
{
    addRules(kProfileID, {{"r0", "Rule"}});
    showPage();
    RecordingPaneDelegate delegate;
    pane().setDelegate(&delegate);
    const QList<QAction*> items = pane().addMenu()->actions();
    for (QAction* item : items) {
        // trigger() fires each item as if it had been chosen, without the menu being opened.
        item->trigger();
    }
    pane().setDelegate(nullptr);

    // One request per item, which lets the titles be compared by index in the next loop.
    ASSERT_EQ(delegate.asked.size(), static_cast<std::size_t>(items.size()));
    std::set<BlockerAction> kinds;
    for (std::size_t i = 0; i < delegate.asked.size(); ++i) {
        EXPECT_EQ(qm::ruleKindTitle(delegate.asked[i]), items[static_cast<int>(i)]->text());
        kinds.insert(delegate.asked[i]);
    }
    // The set drops duplicates, so a size of eight means that no kind was requested twice.
    EXPECT_EQ(kinds.size(), 8u) << "every kind once";
}

// Every outlet of the themed view holds a widget inside it.
template <typename View>
void expectEveryOutletHanded(View& view, std::initializer_list<QPointer<QWidget> View::*> outlets)
{
    // Each outlet is a pointer to a QPointer member. QPointer becomes null when its widget is
    // destroyed, so a deleted widget fails here just as an unassigned one does.
    for (const auto outlet : outlets) {
        const QWidget* handed = view.*outlet;
        // Because ASSERT returns from the function that contains it, the first null outlet ends
        // this helper and the outlets after it go unchecked.
        ASSERT_NE(handed, nullptr);
        // isAncestorOf checks that the widget lies inside this view's own tree of children, not
        // somewhere else in the window.
        EXPECT_TRUE(view.isAncestorOf(handed)) << handed->objectName().toStdString();
    }
}

TEST_F(RulePaneTest, ThePaneAndTheFormHandTheirViewsEveryTextTheyColour)
{
    addRules(kProfileID, {{"r0", "Rule"}});
    showPage();
    using Detail = qm::CRDetailView;
    // findChild searches every level of children and returns the first CRDetailView it finds.
    auto* detailView = pane().findChild<Detail*>();
    ASSERT_NE(detailView, nullptr);
    expectEveryOutletHanded<Detail>(*detailView, {&Detail::nameTextField,
                                                  &Detail::urlFilterNameTextField,
                                                  &Detail::selectorNameTextField,
                                                  &Detail::resourceNameTextField,
                                                  &Detail::loadNameTextField,
                                                  &Detail::domainNameTextField,
                                                  &Detail::domainNameHeaderTextField,
                                                  &Detail::domainSubdomainHeaderTextField,
                                                  &Detail::domainFilterNameTextField,
                                                  &Detail::urlFilterTextField,
                                                  &Detail::urlFilterSelectionTextField,
                                                  &Detail::urlFilterInfoTextField,
                                                  &Detail::selectorTextField,
                                                  &Detail::resourceSelectionTextField,
                                                  &Detail::resourceTextField,
                                                  &Detail::loadSelectionTextField,
                                                  &Detail::loadTextField,
                                                  &Detail::domainFilterTextField,
                                                  &Detail::domainTableBox,
                                                  &Detail::messageLabel});

    using Form = qm::CRAddView;
    // The form view is searched for in the same way, under the form page.
    auto* formView = form().findChild<Form*>();
    ASSERT_NE(formView, nullptr);
    expectEveryOutletHanded<Form>(
        *formView,
        {&Form::ruleNameNameTextField, &Form::urlFilterNameTextField, &Form::selectorNameTextField,
         &Form::resourceNameTextField, &Form::loadNameTextField, &Form::domainNameTextField,
         &Form::domainNameHeaderTextField, &Form::domainSubdomainHeaderTextField,
         &Form::domainFilterNameTextField, &Form::urlFilterErrorTextField,
         &Form::selectorErrorTextField, &Form::ruleNameTextField, &Form::urlFilterTextField,
         &Form::selectorTextField, &Form::domainTableBox, &Form::nameTextLine,
         &Form::filterTextLine, &Form::selectorTextLine});
    // The two type sections each hand their own caption.
    EXPECT_NE(formView->resourceNameTextField, formView->loadNameTextField);
}

// Opened by the keyboard, the add menu starts at its first item, so a screen
// reader tells it at once, as in a menu of the menu bar; by the mouse, at none.
TEST_F(RulePaneTest, TheAddMenuOpenedByTheKeyboardStartsAtItsFirstItem)
{
    addRules(kProfileID, {{"r0", "Rule"}});
    showPage();
    // The window is activated and awaited so that key presses reach the focused button.
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    QToolButton& button = *pane().addButton();
    QMenu& menu = *pane().addMenu();
    // Each case pairs a way of opening the menu with the item expected to be active: the first
    // item for the keyboard, none for the mouse.
    const struct {
        const char* way;
        std::function<void()> open;
        QAction* active;
    } cases[] = {
        {"the space bar",
         [&] {
             // Tab focus gives the button focus the way keyboard navigation would, before the
             // space bar presses it.
             button.setFocus(Qt::TabFocusReason);
             QTest::keyClick(&button, Qt::Key_Space);
         },
         menu.actions().front()},
        {"the mouse", [&] { QTest::mouseClick(&button, Qt::LeftButton); }, nullptr},
    };
    for (const auto& c : cases) {
        c.open();
        // The menu opens asynchronously, so its visibility is polled rather than read at once.
        ASSERT_TRUE(qmtest::waitUntil([&] { return menu.isVisible(); })) << c.way;
        EXPECT_EQ(menu.activeAction(), c.active) << c.way;
        menu.close();
        // The loop waits for the menu to be hidden, so the next case opens it from a closed state.
        ASSERT_TRUE(qmtest::waitUntil([&] { return !menu.isVisible(); })) << c.way;
    }
}

TEST_F(RulePaneTest, TheExamplesButtonComesBackOnlyWhenTheImportAddedNothing)
{
    // The default profile, without rules.
    auto profile = std::make_shared<qm::BlockerProfile>();
    // The profile carries the default profile's ID and has no rules, which is the state in which
    // the examples button shows.
    profile->setBlockerProfileID(std::string(qm::BlockerProfile::kDefaultProfileID));
    m_hub->setSelectedProfile(profile);
    const auto files = std::make_shared<qmtest::FakeFileDataHandler>();
    // The factory returns the same fake every time. The test can therefore set the next outcome
    // and read the recorded profile IDs across all three clicks.
    m_hub->setFileDataHandlerFactory([files] { return files; });
    showPage();
    QPushButton& button = *pane().addExamplesButton();
    // The button is visible before any import is tried.
    ASSERT_TRUE(button.isVisible());

    // A failed or cancelled import leaves the button enabled, and only a successful import
    // disables it.
    for (const auto& [end, enabledAfter] :
         {std::pair{qm::FileOperationEnd::failed("The file could not be imported."), true},
          std::pair{qm::FileOperationEnd::cancelled(), true},
          std::pair{qm::FileOperationEnd::succeeded(), false}}) {
        SCOPED_TRACE(static_cast<int>(end.outcome));
        // Set before the click, so the fake reports this outcome for the import the click starts.
        files->examplesEnd = end;
        button.click();
        settle();
        EXPECT_EQ(button.isEnabled(), enabledAfter);
        // The button is enabled again because clicking a disabled button does nothing, and the
        // next case would then never reach the handler.
        button.setEnabled(true);
    }
    // Three entries, each the default ID, show that every outcome reached the handler for the
    // selected profile.
    EXPECT_EQ(files->examplesProfileIDs,
              std::vector<std::string>(3, std::string(qm::BlockerProfile::kDefaultProfileID)));
}

TEST_F(RulePaneTest, ALatinFilterStandsAtTheLeadingEdgeInEitherDirection)
{
    // A rule with a filter text, so the pane shows both a name and a filter.
    addRules(kProfileID, {{"r0", "Rule", qm::BlockerAction::blockContent, "pixel.example.com"}});
    showPage();
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        const ScopedLayoutDirection layout(direction);
        // configureView runs again after the direction change so the pane's texts are laid out for
        // the new direction.
        pane().configureView();
        settle();
        QLabel& shown = *pane().urlFilterTextField();
        ASSERT_EQ(shown.text(), "pixel.example.com");
        EXPECT_TRUE(standsAtTheLeadingEdge(shown));
        EXPECT_TRUE(standsAtTheLeadingEdge(*pane().nameTextField()));

        // Editing opens the form, and the hub's crAdd flag confirms that the form is shown.
        pane().editCustomRule();
        settle();
        ASSERT_TRUE(m_hub->crAdd());
        EXPECT_TRUE(standsAtTheLeadingEdge(*formChild<QLineEdit>("urlFilterTextField")));
        // Cancelling closes the form, so the next direction starts back on the pane.
        formChild<QPushButton>("cancelButton")->click();
        settle();
    }
}

// The widget's rectangle in the pane's coordinates.
QRect inPane(const QWidget& widget, const QWidget& pane)
{
    // mapTo expects pane to be an ancestor of widget, so both rectangles share the pane's origin.
    return {widget.mapTo(&pane, QPoint(0, 0)), widget.size()};
}

TEST_F(RulePaneTest, ARulesNameWebsitesAndTableFollowOneAnotherWithoutGaps)
{
    // Three actions, each stored with the same three websites, so every case shows the websites
    // caption and table.
    const struct {
        BlockerAction action;
        const char* shown;
    } cases[] = {
        {BlockerAction::blockWebsites, "a website rule"},
        {BlockerAction::allowWebsites, "an allow rule"},
        {BlockerAction::hideContent, "a content rule"},
    };
    std::vector<qm::CustomRulePtr> rules;
    for (const auto& c : cases) {
        // Each rule is created for its action, given a display name, and given a comma-separated
        // list of three website entries.
        auto rule =
            std::make_shared<qm::CustomRule>(qm::CustomRule::createNew(c.action, kProfileID));
        rule->setAction(c.action);
        rule->setRuleName(c.shown);
        rule->setDomains("*tracker.example,ads.example,xn--bcher-kva.example");
        rules.push_back(std::move(rule));
    }
    // All three rules are stored in one call before the page is shown.
    EXPECT_STORED(m_stores.wrapper().addCustomRulesDetails(rules));
    showPage();
    const QWidget& shown = pane();
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const ScopedLayoutDirection layout(direction);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.shown) +
                         (direction == Qt::LeftToRight ? ", left to right" : ", right to left"));
            // The row is looked up by name because the list's order need not match the order in
            // which the rules were stored.
            const auto& listed = list().customRules();
            const auto row = std::find_if(listed.begin(), listed.end(), [&](const auto& rule) {
                return rule->ruleName() == c.shown;
            });
            ASSERT_NE(row, listed.end());
            // The row's index is its distance from the start of the list's rules.
            list().tableView()->selectRow(static_cast<int>(row - listed.begin()));
            settle();
            // Confirms the pane now shows the selected rule before any layout is measured.
            ASSERT_EQ(pane().nameTextField()->text().toStdString(), c.shown);

            const auto* name = pane().nameTextField();
            const auto* caption = shown.findChild<QLabel*>("domainNameTextField");
            const auto* box = shown.findChild<QWidget*>("domainTableBox");
            // Both the caption and the table must be visible, or the gap checks below would
            // measure hidden widgets.
            ASSERT_TRUE(caption && box && caption->isVisible() && box->isVisible());
            // Each text is as high as its lines, and the next part follows
            // it at the pane's spacing.
            for (const auto* label : shown.findChildren<QLabel*>()) {
                // The table's headings take the height of a row.
                if (label->isVisible() && label->wordWrap() && !label->text().isEmpty()) {
                    // A wrapped label must be exactly as tall as its text needs at its current
                    // width, with no leftover space.
                    EXPECT_EQ(label->height(), label->heightForWidth(label->width()))
                        << label->objectName().toStdString();
                }
            }
            const QRect nameRect = inPane(*name, shown);
            const QRect captionRect = inPane(*caption, shown);
            const QRect boxRect = inPane(*box, shown);
            // The name-to-caption gap is checked only for rules other than the content rule. The
            // caption-to-table gap is checked for all three.
            if (c.action != BlockerAction::hideContent) {
                EXPECT_LE(captionRect.top() - nameRect.bottom(), 20)
                    << "from the name to \"Websites\"";
            }
            EXPECT_LE(boxRect.top() - captionRect.bottom(), 8) << "from \"Websites\" to the table";
            EXPECT_EQ(pane().domainTableView()->height(), 3 * 25);
        }
    }
}

TEST_F(RulePaneTest, TheFormsSectionsShowThePagesBackground)
{
    addRules(kProfileID, {{"r0", "Rule"}});
    showPage();
    pane().editCustomRule();
    settle();
    // The scroll area's inner widget holds the form's sections.
    const QWidget& sections = *form().findChild<QScrollArea*>("formScrollView")->widget();
    // The sections' right margin holds nothing of their own.
    const QPoint margin =
        sections.mapTo(m_page.get(), QPoint(sections.width() - 2, sections.height() / 2));
    const QImage picture = m_page->grab().toImage();
    // The grabbed image is in device pixels. With a ratio of 2, the logical point (100, 50) is
    // read at pixel (200, 100).
    const qreal ratio = picture.devicePixelRatio();
    // The page's pixel at (2, 2) serves as the page background the margin must match.
    EXPECT_EQ(QColor(picture.pixel((QPointF(margin) * ratio).toPoint())),
              QColor(picture.pixel(2, 2)));
}

} // namespace
