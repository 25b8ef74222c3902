// A process made to exit (as Qt's display plugin does when the display goes
// away) while a reload holds the rule queue still ends.

#include "RuleControllerFixture.h"
#include "support/ChildTestProcess.h"

#include <cstdlib>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

namespace {

TEST(RuleControllerExitTest, AnExitWhileAReloadHoldsTheRuleQueueEndsTheProcess)
{
    qmtest::ChildTestProcess child("RuleControllerAtExit.DISABLED_ExitsWhileAReloadHoldsTheQueue");
    ASSERT_TRUE(child.started());

    EXPECT_TRUE(child.endsWithin(std::chrono::seconds(60)));
}

// Runs only as the child of AnExitWhileAReloadHoldsTheRuleQueueEndsTheProcess.
TEST(RuleControllerAtExit, DISABLED_ExitsWhileAReloadHoldsTheQueue)
{
    const qmtest::TestRuleSettings settings;
    auto& controller = qm::RuleController::sharedInstance(settings);
    // As a reload waiting for the browser's answer, which the main loop brings.
    std::promise<std::shared_ptr<platform::HoldableSerialQueue::Hold>> held;
    controller.ruleQueue().async([&] { held.set_value(controller.ruleQueue().hold()); });
    const auto hold = held.get_future().get();
    // exit() skips the clean-up of this process's temporary folders.
    for (const char* variable : {"QUILLMERE_HOME", "QUILLMERE_CLOUD_DIR"}) {
        std::error_code ignored;
        std::filesystem::remove_all(std::getenv(variable), ignored);
    }

    std::exit(EXIT_FAILURE);
}

} // namespace
