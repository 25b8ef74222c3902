/*
 * These tests read the enabled state of the content blocker and the toolbar extension through the
 * platform managers' asynchronous state calls, and change it by running the host program with
 * disable or enable. Each reader hands a CompletionRecorder's handler to the manager and then
 * reduces the recorded answer with isEnabled. The tests cover three cases: both extensions start
 * enabled and each switch changes only its own identifier; an unknown identifier is refused with
 * error 1 and exit code 1; a state file that does not parse reads as everything enabled and does
 * not stop the next switch.
 */
#include "BrowserHostFixture.h"
#include "platform/safari/SFContentBlockerManager.h"
#include "platform/safari/SFSafariExtensionManager.h"
#include "support/CompletionRecorder.h"

#include <fstream>

#include <gtest/gtest.h>

namespace {

using platform::Error;

class ExtensionStateTest : public qmtest::BrowserHostFixture {
protected:
    std::optional<bool> contentBlockerEnabled()
    {
        qmtest::CompletionRecorder<std::optional<platform::SFContentBlockerState>,
                                   std::optional<Error>>
            answer;
        platform::SFContentBlockerManager::getStateOfContentBlockerWithIdentifier(
            qmtest::kContentBlocker, answer.handler());
        return isEnabled(answer);
    }

    std::optional<bool> toolbarExtensionEnabled()
    {
        qmtest::CompletionRecorder<std::optional<platform::SFSafariExtensionState>,
                                   std::optional<Error>>
            answer;
        platform::SFSafariExtensionManager::getStateOfSafariExtensionWithIdentifier(
            qmtest::kToolbarExtension, answer.handler());
        return isEnabled(answer);
    }

private:
    // Waits for the completion and expects exactly one call with no error. It returns the state's
    // isEnabled flag, or nullopt when no state came, so comparing that with true or false fails
    // the expectation instead of dereferencing an empty state.
    template <typename Recorder> static std::optional<bool> isEnabled(const Recorder& answer)
    {
        EXPECT_TRUE(answer.waitForCall());
        EXPECT_EQ(answer.callCount(), 1);
        const auto [state, error] = answer.arguments();
        EXPECT_EQ(error, std::nullopt);
        return state ? std::optional(state->isEnabled) : std::nullopt;
    }
};

TEST_F(ExtensionStateTest, ExtensionsAreEnabledUntilDisabled)
{
    EXPECT_EQ(contentBlockerEnabled(), true);
    EXPECT_EQ(toolbarExtensionEnabled(), true);

    // ASSERT rather than EXPECT: every later expectation assumes that the switch took effect.
    ASSERT_EQ(runHost({"disable", qmtest::kContentBlocker}).output, "OK\n");
    EXPECT_EQ(contentBlockerEnabled(), false);
    EXPECT_EQ(toolbarExtensionEnabled(), true);

    // The toolbar extension goes off while the content blocker comes back on, which shows that the
    // two identifiers keep separate states.
    ASSERT_EQ(runHost({"disable", qmtest::kToolbarExtension}).output, "OK\n");
    ASSERT_EQ(runHost({"enable", qmtest::kContentBlocker}).output, "OK\n");
    EXPECT_EQ(contentBlockerEnabled(), true);
    EXPECT_EQ(toolbarExtensionEnabled(), false);
}

TEST_F(ExtensionStateTest, UnknownExtensionCannotBeSwitched)
{
    const auto run = runHost({"disable", "com.example.unknown"});
    EXPECT_EQ(run.output,
              "ERROR 1 No extension with the identifier \"com.example.unknown\" is installed.\n");
    EXPECT_EQ(run.code, 1);
}

TEST_F(ExtensionStateTest, UnreadableStateFileCountsAsAllEnabled)
{
    std::filesystem::create_directories(m_home.path() / "browser");
    // The temporary stream is destroyed at the end of this statement, so the malformed text is
    // flushed to the file before the first query reads it.
    std::ofstream(m_home.path() / "browser" / "extension-states.json") << "{not json";
    EXPECT_EQ(contentBlockerEnabled(), true);
    // A switch made over the unreadable file still succeeds, and the state it records is read back
    // on the next line.
    ASSERT_EQ(runHost({"disable", qmtest::kContentBlocker}).output, "OK\n");
    EXPECT_EQ(contentBlockerEnabled(), false);
}

} // namespace
