/*
 * Sets up a popover test fixture. The constructor writes a default shared-data row, and each test
 * can overwrite it. start builds a new controller and a FakeSafariHost whose handler factory
 * captures that controller and the rule checker. open and settle drive the host's show and close
 * hooks, then pump events until the controller and its popover agree. Teardown runs in a fixed
 * order: host, popover dismissal, events, controller, events.
 */
#include "ToolbarPopoverFixture.h"

#include "extensions/toolbar/ExtensionButton.h"
#include "extensions/toolbar/ExtensionPopover.h"
#include "extensions/toolbar/SafariExtensionHandler.h"
#include "platform/safari/SFSafariApplication.h"
#include "support/CompletionRecorder.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QLabel>

namespace qmtest {
namespace {

// A chain of page queries takes at most this many round trips.
constexpr int kQueryRounds = 8;

} // namespace

ToolbarPopoverTest::ToolbarPopoverTest()
{
    // Each test starts from a default status row, so a row stored by an earlier test cannot carry
    // over; tests that need a status store it after this runs.
    storeSharedData(qm::SWSharedData());
}

ToolbarPopoverTest::~ToolbarPopoverTest()
{
    // The host is dropped before the controller, matching the field order noted in the header;
    // events are processed after the dismissal and again after the reset so work they queue runs
    // here.
    m_host.reset();
    if (m_controller) {
        m_controller->popover().dismiss();
    }
    QApplication::processEvents();
    m_controller.reset();
    QApplication::processEvents();
}

void ToolbarPopoverTest::start(FakeSafariHost::Script script, qm::RuleChecker ruleChecker)
{
    // The old host goes before m_controller is replaced, so teardown keeps the
    // host-before-controller order here too.
    m_host.reset();
    m_controller = qm::SafariExtensionViewController::make();
    m_host = std::make_unique<FakeSafariHost>(
        [controller = m_controller, ruleChecker = std::move(ruleChecker)] {
            return std::make_unique<qm::SafariExtensionHandler>(controller, ruleChecker);
        },
        std::move(script));
}

Json ToolbarPopoverTest::buttonRectangle()
{
    return Json{{"x", 500}, {"y", 20}, {"width", 36}, {"height", 28}};
}

void ToolbarPopoverTest::open()
{
    if (m_controller->popoverVisible()) {
        // Closed first, so that the opening shows.
        m_host->popoverDidClose();
        // Both the controller's flag and the popover widget must read hidden before it is shown
        // again.
        ASSERT_TRUE(waitUntil([&] {
            return !m_controller->popoverVisible() && !m_controller->popover().isVisible();
        }));
    }
    m_host->popoverWillShow(1, buttonRectangle());
    ASSERT_TRUE(waitUntil(
        [&] { return m_controller->popoverVisible() && m_controller->popover().isVisible(); }));
    // Settling after the popover becomes visible lets the page queries started by opening finish
    // before a test inspects the outlets.
    settle();
}

void ToolbarPopoverTest::settle()
{
    // Each round runs queued events, then blocks on one active-window query, so a chain in which
    // each answer starts the next query ends within kQueryRounds rounds.
    for (int round = 0; round < kQueryRounds; ++round) {
        QApplication::processEvents();
        CompletionRecorder<std::optional<platform::SFSafariWindow>> answered;
        platform::SFSafariApplication::getActiveWindowWithCompletionHandler(answered.handler());
        // If the completion is never called, the assertion fails and returns from settle.
        ASSERT_TRUE(answered.waitForCall());
    }
    QApplication::processEvents();
}

QString ToolbarPopoverTest::title(const qm::ExtensionButton* button)
{
    return button->nameTextField()->text();
}

} // namespace qmtest
