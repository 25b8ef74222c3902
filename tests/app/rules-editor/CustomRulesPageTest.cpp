/*
 * Drives the custom rules page through the EditorTest fixture. Hovering the title opens a popover
 * that counts only the selected profile's rules. A second hover reuses the open popover, and each
 * popover closes on its own timer. The tests also cover the message strip that follows the
 * message-alert notification, the fades when animations are on, the wider columns while any window
 * is full screen, and switching between the detail pane and the rule form.
 */
#include "EditorTestSupport.h"
#include "app/controls/ControlAnimations.h"
#include "app/controls/CustomColor.h"
#include "app/controls/Popover.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRTotalViewController.h"
#include "app/rules-editor/EditorNotifications.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>

#include <gtest/gtest.h>

namespace {

// Animations on for its lifetime.
class ScopedAnimations {
public:
    ScopedAnimations() { qm::setControlAnimationsEnabled(true); }
    // The destructor switches animations off rather than restoring an earlier state, so the other
    // tests rely on animations being off.
    ~ScopedAnimations() { qm::setControlAnimationsEnabled(false); }
};

class CustomRulesPageTest : public qmtest::EditorTest {
protected:
    void hoverTitle()
    {
        // The enter event is sent straight to the title field, so no real mouse movement is
        // needed. settle() then lets the popover open.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(m_page->titleTextField(), &enter);
        settle();
    }
    qm::CRContainerViewController& container()
    {
        return *m_page->splitViewController()->containerViewController();
    }
};

TEST_F(CustomRulesPageTest, TheTitleCountsTheSelectedProfilesRules)
{
    // Three rules in the other profile must never show up in the count.
    addNumberedRules(kOtherProfileID, 3, "o");
    showPage();
    const struct {
        int added;
        const char* text;
    } cases[] = {{0, "No Custom Rules"}, {1, "1 Custom Rule"}, {1, "2 Custom Rules"}};
    int made = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        for (int index = 0; index < test.added; ++index) {
            addRules(kProfileID, {{"r" + std::to_string(made++), "Rule"}});
        }
        hoverTitle();
        ASSERT_NE(m_page->totalPopover(), nullptr);
        const auto* total = m_page->totalPopover()->findChild<qm::CRTotalViewController*>();
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(total->resultTextField()->text(), test.text);
        // After a close and a settle, totalPopover() reports null, so the next hover has to open a
        // fresh popover.
        m_page->totalPopover()->close();
        settle();
        EXPECT_EQ(m_page->totalPopover(), nullptr);
    }
}

TEST_F(CustomRulesPageTest, ASecondHoverOpensNothingAndEachCountClosesAfterItsTwoSeconds)
{
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds dismissal(qm::CRTotalViewController::kDismissMilliseconds);
    addNumberedRules(kProfileID, 1);
    showPage();
    const auto firstHovered = Clock::now();
    hoverTitle();
    // Held in a QPointer so it turns null once the popover is deleted, whether the popover is
    // closed by hand or by its timer.
    const QPointer<qm::Popover> first = m_page->totalPopover();
    ASSERT_NE(first, nullptr);
    hoverTitle();
    EXPECT_EQ(m_page->totalPopover(), first);
    EXPECT_EQ(m_page->findChildren<qm::Popover*>().size(), 1);

    // Closed early (a click outside) while its timer runs, then another one:
    // the first one's timer goes with it and never touches the second,
    // which closes after its own two seconds (a timer fires late on a busy
    // machine, never more than Qt's 5 % early).
    ASSERT_TRUE(
        qmtest::waitUntil([&] { return Clock::now() - firstHovered >= dismissal * 2 / 5; }));
    // If the first popover is already gone, there is nothing to close.
    if (first) {
        first->close();
    }
    settle();
    const auto secondHovered = Clock::now();
    hoverTitle();
    const QPointer<qm::Popover> second = m_page->totalPopover();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(qmtest::waitUntil([&] { return second.isNull(); }));
    // 95/100 allows Qt's timer to fire up to 5 % early. With a 2000 ms dismissal the second
    // popover must last at least 1900 ms, measured from its own hover.
    EXPECT_GE(Clock::now() - secondHovered, dismissal * 95 / 100);
}

TEST_F(CustomRulesPageTest, TheMessageStripFollowsMessageAlert)
{
    showPage();
    EXPECT_FALSE(m_page->messageView()->isVisible());
    // Before any alert the strip is hidden, holds the placeholder text "Message." and has the
    // current red background.
    EXPECT_EQ(m_page->messageTextField()->text(), "Message.");
    EXPECT_EQ(m_page->messageView()->layer().backgroundColor, qm::CustomColor::currentRedColor());

    platform::defaultCenter().post(std::string(qm::notifications::kMessageAlert), nullptr,
                                   {{"show", true}, {"message", "Saving failed."}});
    EXPECT_TRUE(m_page->messageView()->isVisible());
    EXPECT_EQ(m_page->messageTextField()->text(), "Saving failed.");

    platform::defaultCenter().post(std::string(qm::notifications::kMessageAlert), nullptr,
                                   {{"show", false}});
    EXPECT_FALSE(m_page->messageView()->isVisible());

    // A show with no message key clears the text to empty rather than keeping "Saving failed.".
    platform::defaultCenter().post(std::string(qm::notifications::kMessageAlert), nullptr,
                                   {{"show", true}});
    EXPECT_TRUE(m_page->messageView()->isVisible());
    EXPECT_EQ(m_page->messageTextField()->text(), "");
}

TEST_F(CustomRulesPageTest, TheStripFadesInAndOut)
{
    showPage();
    const ScopedAnimations animations;
    m_page->showMessageAlert(true, "Shown");
    EXPECT_TRUE(m_page->messageView()->isVisible());
    // While fading in, the strip carries an opacity effect, and the effect is removed once the
    // fade ends.
    EXPECT_NE(qobject_cast<QGraphicsOpacityEffect*>(m_page->messageView()->graphicsEffect()),
              nullptr);
    EXPECT_TRUE(
        qmtest::waitUntil([&] { return m_page->messageView()->graphicsEffect() == nullptr; }));
    m_page->hideMessageAlert();
    // hideMessageAlert leaves the strip visible until its fade-out finishes.
    EXPECT_TRUE(m_page->messageView()->isVisible()) << "still fading";
    EXPECT_TRUE(qmtest::waitUntil([&] { return !m_page->messageView()->isVisible(); }));
}

TEST_F(CustomRulesPageTest, FullScreenWidensBothColumns)
{
    addNumberedRules(kProfileID, 2);
    showPage();
    // Normal widths are 220 for the list and 460 for the container. In full screen both grow by
    // 80, to 300 and 540.
    EXPECT_EQ(list().widthConstraint(), 220);
    EXPECT_EQ(container().widthConstraint(), 460);

    // Any window of the application.
    QWidget other;
    other.show();
    other.showFullScreen();
    settle();
    EXPECT_EQ(list().widthConstraint(), 300);
    EXPECT_EQ(list().width(), 300);
    EXPECT_EQ(container().widthConstraint(), 540);
    // Only a lower bound is checked for the container's width, since it can take more room than
    // its constraint.
    EXPECT_GE(container().width(), 540);

    other.showNormal();
    settle();
    EXPECT_EQ(list().widthConstraint(), 220);
    EXPECT_EQ(list().width(), 220);
    EXPECT_EQ(container().widthConstraint(), 460);
}

TEST_F(CustomRulesPageTest, TheFormFadesInAndThePaneReturnsAtOnceWhenAsked)
{
    addNumberedRules(kProfileID, 2);
    showPage();
    auto& pane = *container().crDetailViewController();
    auto& form = *container().crAddViewController();
    EXPECT_TRUE(pane.isVisible());

    const ScopedAnimations animations;
    // Opening the form hides the detail pane at once, while the form fades in.
    list().showAddView(nullptr, qm::RuleFormMode::newRule, 1);
    EXPECT_FALSE(pane.isVisible());
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.graphicsEffect(), nullptr) << "fading in";

    // false asks for the pane without a fade, so it has no graphics effect and the form is hidden.
    list().showDetailView(list().customRules().front(), false);
    EXPECT_TRUE(pane.isVisible());
    EXPECT_EQ(pane.graphicsEffect(), nullptr) << "at once";
    EXPECT_FALSE(form.isVisible());

    list().showAddView(list().customRules().front(), qm::RuleFormMode::editRule, 0);
    // true asks for the pane to fade in, so it gets an effect this time.
    list().showDetailView(list().customRules().front(), true);
    EXPECT_NE(pane.graphicsEffect(), nullptr) << "fading in when asked";
    EXPECT_FALSE(form.isVisible());
}

} // namespace
