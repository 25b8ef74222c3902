// The browser's answers about the content blocker and the toolbar extension,
// from the browser stand-in.

#include "compiler/BrowserExtensionStatus.h"

#include "CompilerTestSupport.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/Subprocess.h"
#include "platform/System.h"
#include "support/NotificationRecorder.h"
#include "support/TempDir.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

using platform::Bundle;
using qm::BrowserExtensionStatus;

// The fixture's recorder and the tests key on these string copies of the two notification names.
const std::string kBlockerStatus(BrowserExtensionStatus::kBlockerStatusNotification);
const std::string kStatusUpdate(BrowserExtensionStatus::kStatusUpdateNotification);

// Each test gets its own home, a system override with default facts, and a recorder for both
// notification names.
class BrowserExtensionStatusTest : public testing::Test {
protected:
    // What the notifications name as their object.
    const void* sender() const { return &m_home; }

    // The home's address doubles as the notification object, so each fixture has a sender distinct
    // from any other.
    qmtest::ScopedHome m_home;
    platform::ScopedSystemOverride m_system{platform::SystemFacts{}};
    platform::MainQueue& m_main = platform::mainQueue();
    // It is built with the fixture, so waitForCount and count see what the status posts during the
    // whole test.
    qmtest::NotificationRecorder m_recorder{{kBlockerStatus, kStatusUpdate}};
};

TEST_F(BrowserExtensionStatusTest, BothCountAsEnabledUntilTheBrowserAnswers)
{
    // No extension is switched off and update has not run, so both flags report their starting
    // value.
    const BrowserExtensionStatus status(sender());
    EXPECT_TRUE(status.blockerEnabled());
    EXPECT_TRUE(status.extensionEnabled());
}

TEST_F(BrowserExtensionStatusTest, AToolbarChangeAloneIsToldOnTheMainQueue)
{
    BrowserExtensionStatus status(sender());
    qmtest::switchExtensionOff(Bundle::kToolbarIdentifier);

    status.update();
    // The blocker-status notification arrives although the blocker did not change. The pump then
    // runs whatever is still queued on the main queue before the flags are read.
    ASSERT_TRUE(m_recorder.waitForCount(kBlockerStatus, 1));
    ASSERT_TRUE(m_recorder.waitForCount(kStatusUpdate, 1));
    m_main.pump();

    EXPECT_FALSE(status.extensionEnabled());
    EXPECT_TRUE(status.blockerEnabled());
    EXPECT_EQ(m_recorder.count(kStatusUpdate), 1u) << "the unchanged blocker tells nothing new";
    const auto update = m_recorder.last(kStatusUpdate);
    EXPECT_EQ(update->object, sender());
    EXPECT_TRUE(update->onMainThread);
    EXPECT_EQ(m_recorder.last(kBlockerStatus)->object, sender());
}

TEST_F(BrowserExtensionStatusTest, WithoutTheContentBlockerManagerOnlyTheToolbarIsAsked)
{
    platform::ScopedSystemOverride oldSafari{platform::SystemFacts{.safariServicesLevel = 1}};
    BrowserExtensionStatus status(sender());
    qmtest::switchExtensionOff(Bundle::kContentBlockerIdentifier);
    qmtest::switchExtensionOff(Bundle::kToolbarIdentifier);

    status.update();
    ASSERT_TRUE(m_recorder.waitForCount(kStatusUpdate, 1));
    EXPECT_FALSE(status.extensionEnabled());
    EXPECT_TRUE(status.blockerEnabled());
    EXPECT_EQ(m_recorder.count(kBlockerStatus), 0u);
}

// The answers come on the browser's threads, also after the status is gone.
TEST_F(BrowserExtensionStatusTest, AnswersAfterTheStatusIsGoneHarmNothing)
{
    qmtest::switchExtensionOff(Bundle::kContentBlockerIdentifier);
    qmtest::switchExtensionOff(Bundle::kToolbarIdentifier);
    auto status = std::make_unique<BrowserExtensionStatus>(sender());

    // The status is destroyed right after update, before its answers can be awaited.
    status->update();
    status.reset();

    // The answers still post after the status is gone: one blocker status and two status updates.
    EXPECT_TRUE(m_recorder.waitForCount(kBlockerStatus, 1));
    EXPECT_TRUE(m_recorder.waitForCount(kStatusUpdate, 2));
}

} // namespace
