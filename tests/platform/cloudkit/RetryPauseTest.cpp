#include "platform/cloudkit/RetryPause.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// Each pause twice the one before, never longer than the longest; an answer
// starts over with the first.
TEST(RetryPauseTest, PausesDoubleUpToTheLongestAndStartOverAfterAnAnswer)
{
    struct Case {
        const char* what;
        double first;
        double longest;
        std::vector<double> pauses;
    };
    const Case cases[] = {
        {"the server's recheck and the push registration", 1, 30, {1, 2, 4, 8, 16, 30, 30, 30}},
        {"the doorbell", 0.25, 30, {0.25, 0.5, 1, 2, 4, 8, 16, 30, 30}},
        {"a longest that is no double of the first", 3, 10, {3, 6, 10, 10}},
        {"the first is the longest", 5, 5, {5, 5, 5}},
    };
    for (const auto& c : cases) {
        platform::ck::RetryPause pause(c.first, c.longest);
        std::vector<double> pauses;
        for (std::size_t index = 0; index < c.pauses.size(); ++index) {
            pauses.push_back(pause.next());
        }
        EXPECT_EQ(pauses, c.pauses) << c.what;
        pause.reset();
        EXPECT_EQ(pause.next(), c.first) << c.what;
    }
}

} // namespace
