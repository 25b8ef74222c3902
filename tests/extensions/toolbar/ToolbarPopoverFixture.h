#pragma once

#include "ToolbarTestSupport.h"
#include "extensions/toolbar/PopoverStates.h"
#include "extensions/toolbar/SafariExtensionViewController.h"
#include "extensions/toolbar/VisualPicks.h"

#include <QString>
#include <memory>

#include <gtest/gtest.h>

namespace qm {
class ExtensionButton;
}

namespace qmtest {

// A popover controller hosted by a FakeSafariHost through the extension's
// handler, over the shared store's status row as the test stored it.
class ToolbarPopoverTest : public testing::Test {
protected:
    ToolbarPopoverTest();
    ~ToolbarPopoverTest() override;

    // A new controller (main thread) and a host for it with the script, its
    // handlers judging picks with the checker.
    void start(FakeSafariHost::Script script = {},
               qm::RuleChecker ruleChecker = qm::browserRuleChecker());
    // The button's screen rectangle the host opens the popover under.
    static Json buttonRectangle();
    // Opens the popover as the browser does (closing it first when it is
    // open), and waits until it settled.
    void open();
    // Lets the browser's answers and the main queue's work run out: every
    // chain of page queries started before it has ended.
    void settle();

    static QString title(const qm::ExtensionButton* button);
    const qm::PopoverOutlets& outlets() const { return m_controller->outlets(); }

    std::shared_ptr<qm::SafariExtensionViewController> m_controller;
    std::unique_ptr<FakeSafariHost> m_host; // after the controller: it goes first
};

} // namespace qmtest
