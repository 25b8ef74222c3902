/*
 * Tests the popover that picks a filter's format and the popover that adds a website. In the
 * format popup, the fourth item, "Matches the filter", can be chosen only while the
 * regular-expression box is ticked. While the box is ticked, the popup itself is disabled and
 * shows that item; unticking the box brings back the item for the saved format. A recording
 * delegate turns each report into a string, so a whole sequence of delegate calls can be compared
 * in order. The last test checks that deleting the website popover while its field has focus
 * leaves the application with no focus widget.
 */
#include "app/rules-editor/CRDomainAddViewController.h"
#include "app/rules-editor/CRFilterDetailViewController.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::FilterInfo;

// Index of "Matches the filter" in the format popup. The cases below put contains at 0, starts
// with at 1 and ends with at 2.
constexpr int kMatchesItem = 3;

// What the popover reported, in order.
class RecordingFormat final : public qm::CRFilterDetailViewControllerDelegate {
public:
    void urlInfoChanged(FilterInfo filterInfo) override
    {
        // Reports the raw value of the format. In the choice test, picking items 1, 2, 0 and 3
        // reports 2, 3, 1 and 1.
        reports.push_back("format " + std::to_string(qm::rawValue(filterInfo)));
    }
    void formatRegularExpressionChanged(bool value) override
    {
        reports.push_back(std::string("regular expression ") + (value ? "on" : "off"));
    }
    void formatCaseSensitiveChanged(bool value) override
    {
        reports.push_back(std::string("case ") + (value ? "on" : "off"));
    }

    std::vector<std::string> reports;
};

// The popover as the form sets it up before it is shown.
std::unique_ptr<qm::CRFilterDetailViewController> popoverWith(FilterInfo filterInfo,
                                                              bool regularExpression)
{
    auto popover = std::make_unique<qm::CRFilterDetailViewController>();
    // The format is set before the regular-expression flag. With the flag on, the popup is
    // expected to show the matches item whatever format was set.
    popover->setFilterInfo(filterInfo);
    popover->setRegularExpression(regularExpression);
    popover->setCaseSensitive(false);
    return popover;
}

bool matchesItemEnabled(const qm::CRFilterDetailViewController& popover)
{
    // Assumes the popup's model is a QStandardItemModel, because qobject_cast gives null for any
    // other model type.
    const auto* model = qobject_cast<QStandardItemModel*>(popover.filterURLPopupButton()->model());
    return model->item(kMatchesItem)->isEnabled();
}

TEST(FilterFormatPopoverTest, ItOpensOnTheFormatAndOffersMatchesTheFilterOnlyToARegex)
{
    const struct {
        const char* name;
        FilterInfo filterInfo;
        bool regularExpression;
        int shownItem;
    } cases[] = {
        {"contains", FilterInfo::contains, false, 0},
        {"starts with", FilterInfo::startsWith, false, 1},
        {"ends with", FilterInfo::endsWith, false, 2},
        {"a regular expression", FilterInfo::startsWith, true, kMatchesItem},
    };
    // Each case builds its own popover. In the regular-expression case, the saved starts-with
    // format stays hidden behind the matches item.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = popoverWith(c.filterInfo, c.regularExpression);
        const auto& popover = *shown;
        auto* popup = popover.filterURLPopupButton();
        EXPECT_EQ(popup->currentIndex(), c.shownItem);
        EXPECT_EQ(popup->itemText(kMatchesItem), "Matches the filter");
        // The popup can be used only without a regular expression, and the matches item only with
        // one, so these two states are opposite in every case.
        EXPECT_EQ(popup->isEnabled(), !c.regularExpression);
        EXPECT_EQ(matchesItemEnabled(popover), c.regularExpression);
        EXPECT_EQ(popover.regularExpressionButton()->isChecked(), c.regularExpression);
    }
}

TEST(FilterFormatPopoverTest, UntickingTheRegexShowsTheFormatAgainAndReportsOnlyTheFlag)
{
    const struct {
        FilterInfo filterInfo;
        int shownItem;
    } cases[] = {
        {FilterInfo::contains, 0},
        {FilterInfo::startsWith, 1},
        {FilterInfo::endsWith, 2},
        // Saved as contains.
        {FilterInfo::anyURL, 0},
    };
    // Every case starts with the flag on. anyURL has no item of its own in the popup, so item 0 is
    // expected when the flag is unticked.
    for (const auto& c : cases) {
        SCOPED_TRACE(qm::rawValue(c.filterInfo));
        const auto shown = popoverWith(c.filterInfo, true);
        auto& popover = *shown;
        RecordingFormat form;
        popover.setDelegate(&form);
        auto* popup = popover.filterURLPopupButton();

        // The first click unticks the box and brings back the saved format's item. The second
        // click ticks it again and returns to the matches item. Only the flag changes are
        // reported.
        popover.regularExpressionButton()->click();
        EXPECT_FALSE(popover.regularExpressionButton()->isChecked());
        EXPECT_EQ(popup->currentIndex(), c.shownItem);
        EXPECT_TRUE(popup->isEnabled());
        EXPECT_FALSE(matchesItemEnabled(popover));

        popover.regularExpressionButton()->click();
        EXPECT_EQ(popup->currentIndex(), kMatchesItem);
        EXPECT_FALSE(popup->isEnabled());
        EXPECT_TRUE(matchesItemEnabled(popover));

        // The form's format is not changed by the popup's moves.
        EXPECT_EQ(form.reports,
                  (std::vector<std::string>{"regular expression off", "regular expression on"}));
    }
}

TEST(FilterFormatPopoverTest, EachChoiceAndFlagIsReportedAtOnce)
{
    const auto shown = popoverWith(FilterInfo::contains, false);
    auto& popover = *shown;
    RecordingFormat form;
    popover.setDelegate(&form);
    auto* popup = popover.filterURLPopupButton();

    // setCurrentIndex does not emit activated, which is the signal for a user's choice. Emitting
    // it by hand after each move makes the popover report the move as it would report a click.
    for (const int item : {1, 2, 0, kMatchesItem}) {
        popup->setCurrentIndex(item);
        emit popup->activated(item);
    }
    // Two clicks turn case sensitivity on and then off, and each click is reported as it happens.
    popover.caseSensitiveButton()->click();
    popover.caseSensitiveButton()->click();

    // "Matches the filter" counts as contains.
    EXPECT_EQ(form.reports, (std::vector<std::string>{"format 2", "format 3", "format 1",
                                                      "format 1", "case on", "case off"}));
}

// The website popover goes while its field has the focus (its window
// closed): the focus its children's end moves reaches it no more.
TEST(WebsitePopoverTest, ItGoesWithTheFocusInItsField)
{
    QWidget window;
    // The popover is a child of the window. The window must be active before its field can take
    // keyboard focus, and focus arrives through the event loop, so both are waited for.
    auto* popover = new qm::CRDomainAddViewController(false, &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    popover->domainTextField()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(qmtest::waitUntil([&] { return popover->domainTextField()->hasFocus(); }));
    // Deleting the popover while its field holds focus is expected to leave no focus widget at
    // all, neither the window nor a destroyed child.
    delete popover;
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

} // namespace
