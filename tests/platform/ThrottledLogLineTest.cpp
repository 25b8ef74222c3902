#include "platform/ThrottledLogLine.h"

#include "platform/DelayedDispatch.h"
#include "support/Polling.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

class ThrottledLogLineTest : public testing::Test {
protected:
    // The lines of the test's log (other tests' floods may end meanwhile).
    Lines lines() const
    {
        Lines found;
        for (const auto& entry : m_capture.entries()) {
            if (entry.category == kCategory) {
                found.push_back(entry.message);
            }
        }
        return found;
    }
    // Whether the lines come to be the ones logged.
    bool logged(const Lines& expected) const
    {
        return qmtest::pollUntil([&] { return lines() == expected; });
    }

    // Ends the second the last line began, once it waits on the clock.
    void endTheSecond()
    {
        ASSERT_TRUE(qmtest::pollUntil([this] { return m_clock.waitingCount() == 1; }));
        m_clock.advance(1);
    }

    static constexpr const char* kCategory = "throttled-test";

    platform::ManualDispatchClock m_clock;
    platform::LogCapture m_capture;
    const platform::Logger m_log{kCategory};
};

// One line at once, then one a second with the count held back meanwhile,
// the end of the flood included; after a quiet second the next occurrence
// is logged again.
TEST_F(ThrottledLogLineTest, AFloodIsOneLineASecondAndItsEndIsToldWithItsCount)
{
    platform::ThrottledLogLine line(m_log, "dropped a peer");
    for (int index = 0; index < 5; ++index) {
        line.note();
    }
    EXPECT_EQ(lines(), Lines{"dropped a peer"});

    ASSERT_NO_FATAL_FAILURE(endTheSecond());
    ASSERT_TRUE(logged({"dropped a peer", "dropped a peer (4 since the last line)"}));
    line.note();
    line.note();
    ASSERT_NO_FATAL_FAILURE(endTheSecond());
    ASSERT_TRUE(logged({"dropped a peer", "dropped a peer (4 since the last line)",
                        "dropped a peer (2 since the last line)"}));

    ASSERT_NO_FATAL_FAILURE(endTheSecond());
    line.note();
    EXPECT_TRUE(logged({"dropped a peer", "dropped a peer (4 since the last line)",
                        "dropped a peer (2 since the last line)", "dropped a peer"}));
}

TEST_F(ThrottledLogLineTest, WhatIsHeldBackWhenItGoesIsLogged)
{
    auto line = std::make_unique<platform::ThrottledLogLine>(m_log, "dropped a datagram");
    for (int index = 0; index < 3; ++index) {
        line->note();
    }
    line.reset();
    EXPECT_EQ(lines(), (Lines{"dropped a datagram", "dropped a datagram (2 since the last line)"}));
}

} // namespace
